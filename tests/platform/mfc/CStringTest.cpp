/*
 * These tests check the byte string class. Format and AppendFormat must grow to any length. Left,
 * Mid and Right must clamp counts and starts that fall outside the string. Find, Compare and Trim
 * are checked at the byte level, with TrimRight depending on the ANSI code page. The remaining
 * tests cover direct buffer access, appending, and bounds-checked indexing.
 */
#include "platform/mfc/CString.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/mfc/Exceptions.h"
#include "tests/support/TempDir.h"

namespace {

using zelkar::test::ScopedEnv;

// The 200000-byte argument is far larger than any fixed buffer, so Format must size its output
// from the text itself; the result is 200000 plus 5 bytes, for "<", "|", the two digits of 42, and
// ">".
TEST(CStringTest, FormatGrowsPastAnyFixedBuffer) {
    const std::string longText(200000, 'x');
    CString text;
    text.Format("<%s|%d>", longText.c_str(), 42);
    EXPECT_EQ(text.GetLength(), 200000 + 5);
    EXPECT_EQ(text.Right(4), CString("|42>"));
    // AppendFormat adds to the end instead of replacing, so the last four bytes become "0007" from
    // "%04d" with 7.
    text.AppendFormat("%04d", 7);
    EXPECT_EQ(text.Right(4), CString("0007"));
}

TEST(CStringTest, PiecesAreClampedToTheString) {
    const CString text("abcdef");
    struct Case {
        CString got;
        const char* expected;
    };
    // Out-of-range arguments are clamped instead of rejected: Mid(-3, 2) starts at 0 and gives
    // "ab", Mid(5, 9) keeps the one byte left, and a negative count gives an empty string.
    const Case cases[] = {
        {text.Left(2), "ab"},       {text.Left(-1), ""},    {text.Left(99), "abcdef"},
        {text.Mid(2), "cdef"},      {text.Mid(2, 2), "cd"}, {text.Mid(-3, 2), "ab"},
        {text.Mid(5, 9), "f"},      {text.Mid(9), ""},      {text.Right(2), "ef"},
        {text.Right(99), "abcdef"}, {text.Right(-1), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, CString(c.expected));
    }
}

TEST(CStringTest, FindAndCompare) {
    const CString text("a*b*c");
    EXPECT_EQ(text.Find('*'), 1);
    // The second argument is the index the search starts from: from 2 the next '*' is at 3, and
    // from 4 there is none, so the result is -1.
    EXPECT_EQ(text.Find('*', 2), 3);
    EXPECT_EQ(text.Find('*', 4), -1);
    EXPECT_EQ(text.Find("b*"), 2);
    EXPECT_EQ(text.Find("zz"), -1);
    EXPECT_EQ(text.ReverseFind('*'), 3);
    EXPECT_LT(CString("abc").Compare("abd"), 0);
    EXPECT_GT(CString("abd").Compare("abc"), 0);
    // CompareNoCase ignores case where Compare does not, as the next line checks.
    EXPECT_EQ(CString("ABC").CompareNoCase("abc"), 0);
    EXPECT_NE(CString("ABC").Compare("abc"), 0);
    // The equality operators accept a plain C string on either side.
    EXPECT_TRUE("abc" == CString("abc"));
    EXPECT_TRUE(CString("abc") != "abd");
}

TEST(CStringTest, TrimRemovesOnlyTheWhiteSpaceBytes) {
    // The six ASCII white-space bytes are stripped from both ends, but the space between x and y
    // stays.
    CString text("\t\n\v\f\r x y \t\r\n");
    text.Trim();
    EXPECT_EQ(text, CString("x y"));
    CString high("\xA0x\xA0");  // bytes from 0x80 up are never white space
    high.Trim();
    EXPECT_EQ(high, CString("\xA0x\xA0"));
    // A string made only of white space trims to empty.
    CString blank(" \t ");
    blank.Trim();
    EXPECT_TRUE(blank.IsEmpty());
}

TEST(CStringTest, TrimRightKeepsTheSecondByteOfADoubleByteCharacter) {
    {
        // Under code page 932, 0x81 and 0x82 are lead bytes, so the byte after each belongs to the
        // same character. In "\x82\xA0  " only the two final spaces go.
        ScopedEnv codePage("ZELKAR_ANSI_CODEPAGE", "932");
        CString text("x\x81 ");  // lead byte 0x81 takes the space as its second byte
        text.TrimRight();
        EXPECT_EQ(text, CString("x\x81 "));
        CString spaced("\x82\xA0  ");
        spaced.TrimRight();
        EXPECT_EQ(spaced, CString("\x82\xA0"));
    }
    // Code page 1252 has no lead bytes, so here the trailing space is trimmed.
    ScopedEnv codePage("ZELKAR_ANSI_CODEPAGE", "1252");
    CString text("x\x81 ");
    text.TrimRight();
    EXPECT_EQ(text, CString("x\x81"));
}

TEST(CStringTest, BufferAccessAndAppending) {
    CString text("ab");
    // GetBuffer(10) gives room for 10 bytes plus the terminator, hence the 11 passed to snprintf.
    // ReleaseBuffer() without a length takes the length from that terminator.
    char* buffer = text.GetBuffer(10);
    std::snprintf(buffer, 11, "%s", "hello");
    text.ReleaseBuffer();
    EXPECT_EQ(text, CString("hello"));
    text.GetBuffer(0)[0] = 'j';
    // An explicit length cuts "jello" to "jel", whatever follows in the buffer.
    text.ReleaseBuffer(3);
    EXPECT_EQ(text, CString("jel"));
    text += "ly";
    text += '!';
    text += CString("?");
    EXPECT_EQ(text, CString("jelly!?"));
    EXPECT_STREQ(static_cast<LPCSTR>(text), "jelly!?");
    EXPECT_EQ(CString("a") + "b" + CString("c") + 'd', CString("abcd"));
}

TEST(CStringTest, IndexOutsideTheStringRaisesInvalidArgument) {
    // GetAt checks its index. One past the end throws a heap-allocated CInvalidArgException by
    // pointer, which the catcher must Delete.
    const CString text("ab");
    EXPECT_EQ(text.GetAt(1), 'b');
    try {
        text.GetAt(2);
        FAIL() << "no exception";
    } catch (CInvalidArgException* e) {
        e->Delete();
    }
}

}  // namespace
