/*
 * These tests cover the string array and the two string-keyed maps. The array must keep insertion
 * order and raise CInvalidArgException on indexes outside it. The maps must replace on a duplicate
 * key, compare keys byte for byte, and keep counts through SetAt, RemoveKey and RemoveAll.
 */
#include "platform/mfc/Collections.h"

#include <gtest/gtest.h>

#include "platform/mfc/Exceptions.h"

namespace {

// Returns true only when the operation throws a CInvalidArgException pointer, which it deletes;
// any other exception passes through.
template <typename Operation>
bool RaisesInvalidArgument(Operation operation) {
    try {
        operation();
    } catch (CInvalidArgException* e) {
        e->Delete();
        return true;
    }
    return false;
}

TEST(CStringArrayTest, KeepsOrderAndChecksIndexes) {
    CStringArray array;
    EXPECT_TRUE(array.IsEmpty());
    // Add returns the new element's index, and an empty string is stored like any other.
    EXPECT_EQ(array.Add("a"), 0);
    EXPECT_EQ(array.Add(""), 1);
    EXPECT_EQ(array.Add("c"), 2);
    // InsertAt(1) shifts "" to 2 and "c" to 3, so SetAt(2) replaces the empty string, giving a, b,
    // x, c.
    array.InsertAt(1, "b");
    array.SetAt(2, "x");
    ASSERT_EQ(array.GetSize(), 4);
    const char* expected[] = {"a", "b", "x", "c"};
    for (INT_PTR i = 0; i < array.GetSize(); ++i) {
        EXPECT_EQ(array[i], CString(expected[i]));
    }
    // Removing two elements from index 0 leaves x and c, so the upper bound is 1.
    array.RemoveAt(0, 2);
    EXPECT_EQ(array.GetAt(0), CString("x"));
    EXPECT_EQ(array.GetUpperBound(), 1);
    EXPECT_TRUE(RaisesInvalidArgument([&] { array.GetAt(2); }));
    EXPECT_TRUE(RaisesInvalidArgument([&] { array.GetAt(-1); }));
    // Index 1 is valid, but two elements from there would run past the end of the two left.
    EXPECT_TRUE(RaisesInvalidArgument([&] { array.RemoveAt(1, 2); }));
    array.RemoveAll();
    EXPECT_EQ(array.GetCount(), 0);
}

TEST(CMapTest, StringAndPointerMaps) {
    // The constructor argument is the block size that GetBlockSize reports.
    CMapStringToString strings(10);
    CMapStringToPtr pointers(10);
    EXPECT_EQ(strings.GetBlockSize(), 10);
    EXPECT_EQ(pointers.GetBlockSize(), 10);
    EXPECT_TRUE(strings.IsEmpty());
    int target = 0;
    for (int i = 0; i < 100; ++i) {  // more entries than one block holds
        const CString key(std::to_string(i));
        strings.SetAt(key, "v" + key);
        // operator[] creates the entry. Even keys map to &target and odd keys to the address after
        // it, so key "3" gives &target + 1; these pointers are only compared.
        pointers[key] = &target + (i % 2);
    }
    // SetAt on an existing key replaces its value, so the count stays at 100.
    strings.SetAt("7", "seven");  // replaces
    EXPECT_EQ(strings.GetCount(), 100);
    CString value("unchanged");
    EXPECT_TRUE(strings.Lookup("7", value));
    EXPECT_EQ(value, CString("seven"));
    EXPECT_TRUE(strings.Lookup("42", value));
    EXPECT_EQ(value, CString("v42"));
    // A failed Lookup leaves the out value as it was.
    EXPECT_FALSE(strings.Lookup("Seven", value));  // keys compare byte for byte
    EXPECT_EQ(value, CString("v42"));
    void* pointer = nullptr;
    EXPECT_TRUE(pointers.Lookup("3", pointer));
    EXPECT_EQ(pointer, &target + 1);
    // RemoveKey reports whether the key was there, so a second removal returns false.
    EXPECT_TRUE(pointers.RemoveKey("3"));
    EXPECT_FALSE(pointers.RemoveKey("3"));
    EXPECT_EQ(pointers.GetCount(), 99);
    strings.RemoveAll();
    EXPECT_TRUE(strings.IsEmpty());
}

}  // namespace
