/*
 * Tests AnsiToUtf8 and Utf8ToAnsi with the ANSI code page set to 1252 through ZELKAR_ANSI_CODEPAGE
 * for each test. It covers round trips of plain, accented, multi-byte and embedded-NUL text, the
 * NUL after the reported length, empty input, a length shorter than the source, and '?' for what
 * cannot be converted.
 */
#include "textfile/KelCodeConvert.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDir.h"

namespace {

using zelkar::test::ScopedEnv;

TEST(KelCodeConvertTest, BetweenAnsiAndUtf8) {
    // ScopedEnv restores the previous value when the test ends, so later tests see the environment
    // as it was.
    ScopedEnv codePage("ZELKAR_ANSI_CODEPAGE", "1252");
    struct Case {
        std::string ansi;
        std::string utf8;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80 5", "\xE2\x82\xAC 5"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},  // a NUL inside passes as a byte
    };
    for (const auto& c : cases) {
        int length = -1;
        auto utf8 = AnsiToUtf8(c.ansi.data(), static_cast<int>(c.ansi.size()), length);
        EXPECT_EQ(std::string(utf8.get(), static_cast<std::size_t>(length)), c.utf8);
        // The buffer holds one more byte past `length`, a NUL, even when the text has a NUL
        // inside.
        EXPECT_EQ(utf8[static_cast<std::size_t>(length)], '\0');
        auto ansi = Utf8ToAnsi(c.utf8.data(), static_cast<int>(c.utf8.size()), length);
        EXPECT_EQ(std::string(ansi.get(), static_cast<std::size_t>(length)), c.ansi);
    }
}

TEST(KelCodeConvertTest, ExactLengthEmptyInputAndSubstitutes) {
    ScopedEnv codePage("ZELKAR_ANSI_CODEPAGE", "1252");
    int length = -1;
    auto empty = AnsiToUtf8("", 0, length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(empty[0], '\0');
    auto part = AnsiToUtf8("abcdef", 2, length);  // the source need not end there
    EXPECT_STREQ(part.get(), "ab");
    // Five bytes: a three-byte sequence, '|', and a byte that can never start UTF-8. Each
    // unconvertible piece becomes one '?'.
    auto lacking = Utf8ToAnsi("\xE3\x81\x82|\xFF", 5, length);  // not in 1252; invalid
    EXPECT_STREQ(lacking.get(), "?|?");
}

}  // namespace
