/*
 * Checks that RequestTextOf takes a COPYDATASTRUCT's text only up to its first zero byte and never
 * past its size, and gives empty text for null data, size 0 or a null block. All the cases point
 * into one buffer, so reading too far would pick up the bytes that follow.
 */
#include "app/RequestText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RequestText, IsTheBlockUpToItsFirstZeroByteAndNeverBeyondItsSize) {
    // Each block is followed in memory by more text, which must never be taken.
    const std::string memory = std::string("abc*def") + '\0' + "ghi" + "xyz" + '\0';
    struct Case {
        const char* what;
        const char* data;
        DWORD size;
        std::string text;
    };
    const Case cases[] = {
        {"ended by its zero byte", memory.data(), 8, "abc*def"},
        {"size beyond the zero byte", memory.data(), static_cast<DWORD>(memory.size()), "abc*def"},
        {"no zero byte: up to its end", memory.data(), 5, "abc*d"},
        {"no zero byte, the next bytes readable", memory.data() + 8, 3, "ghi"},
        {"size 0", memory.data(), 0, ""},
        {"a zero byte first", memory.data() + 7, 4, ""},
        {"null data", nullptr, 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const COPYDATASTRUCT block{0, c.size, const_cast<char*>(c.data)};
        EXPECT_EQ(std::string(RequestTextOf(&block)), c.text);
    }
    EXPECT_EQ(std::string(RequestTextOf(nullptr)), "");
}

}  // namespace
