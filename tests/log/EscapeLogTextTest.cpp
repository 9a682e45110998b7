#include "log/EscapeLogText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/LogRecords.h"

namespace {

using zelkar::test::ReadBackLoggedText;

TEST(EscapeLogTextTest, ControlBytesAndBackslashesThatReadAsEscapes) {
    struct Case {
        std::string text;
        std::string logged;
    };
    const Case cases[] = {
        // Paths without control bytes are logged as they are, backslashes and all.
        {"/videos/clip one.mp4", "/videos/clip one.mp4"},
        {"C:\\dir\\file.avi", "C:\\dir\\file.avi"},
        {"C:\\xvid\\X41\\x4", "C:\\xvid\\X41\\x4"},
        {"\xC3\xA9t\xE9\x80\xFF.mp4", "\xC3\xA9t\xE9\x80\xFF.mp4"},  // bytes above 0x7F
        {"", ""},
        // Control bytes.
        {"/none\n20991231 235959:Func=Forged::Record Line=1 x",
         "/none\\x0A20991231 235959:Func=Forged::Record Line=1 x"},
        {"a\rb\tc\x01\x1F\x7F" "d", "a\\x0Db\\x09c\\x01\\x1F\\x7Fd"},
        // A backslash that would read as an escape, and only that one.
        {"a\\x0Ab", "a\\x5Cx0Ab"},
        {"D:\\x264\\ab\\xfe", "D:\\x5Cx264\\ab\\x5Cxfe"},
        {"\\\\x41", "\\\\x5Cx41"},
        {"\\x0\n", "\\x0\\x0A"},  // "x0" and a line feed: no escape in the text itself
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeLogText(c.text.c_str()), CString(c.logged)) << c.text;
    }
    EXPECT_EQ(EscapeLogText(nullptr), CString("(null)"));
}

TEST(EscapeLogTextTest, EveryShortTextReadsBackAsItWasAndStaysOnOneLine) {
    // Every text of up to five bytes from the bytes that make escapes or need them.
    const std::string alphabet = "\\xA0g\n\x7F";
    std::vector<std::string> texts{""};
    for (std::size_t begin = 0, length = 0; length < 5; ++length) {
        const std::size_t end = texts.size();
        for (std::size_t i = begin; i < end; ++i) {
            for (const char ch : alphabet) {
                texts.push_back(texts[i] + ch);
            }
        }
        begin = end;
    }
    for (const std::string& text : texts) {
        const std::string logged = EscapeLogText(text.c_str()).Str();
        for (const char ch : logged) {
            ASSERT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << logged;
        }
        ASSERT_EQ(ReadBackLoggedText(logged), text) << logged;
    }
}

// Text of any length gives at most kLoggedTextLimit bytes and the mark: cut after the last whole
// byte that fits, so an escape is never split, and what is kept reads back as the text's start.
TEST(EscapeLogTextTest, LongTextIsCutOnAWholeEscapeAndMarked) {
    constexpr std::size_t kLimit = kLoggedTextLimit;
    const std::string mark = kLoggedTextCutMark;
    const std::string plain(kLimit, 'p');
    struct Case {
        std::string name;
        std::string text;
        std::string logged;
    };
    const Case cases[] = {
        {"plain text of exactly the limit", plain, plain},
        {"one byte more", plain + "q", plain + mark},
        {"a 120 KiB path", std::string(120 * 1024, 'v'), std::string(kLimit, 'v') + mark},
        {"line feeds whose escapes fill the limit", std::string(kLimit / 4, '\n'),
         [] {
             std::string escapes;
             for (std::size_t i = 0; i < kLimit / 4; ++i) {
                 escapes += "\\x0A";
             }
             return escapes;
         }()},
        {"an escape that would end past the limit", plain.substr(2) + "\n", plain.substr(2) + mark},
        {"a backslash whose escape would end past the limit", plain.substr(1) + "\\x41",
         plain.substr(1) + mark},
        {"the last escape that fits", plain.substr(4) + "\n\n", plain.substr(4) + "\\x0A" + mark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string logged = EscapeLogText(c.text.c_str()).Str();
        EXPECT_EQ(logged, c.logged);
        EXPECT_LE(logged.size(), kLongestLoggedText);
    }

    // 16 MiB of line feeds: 64 MiB escaped whole, a bounded text cut.
    const std::string huge(16 << 20, '\n');
    const std::string logged = EscapeLogText(huge.c_str()).Str();
    ASSERT_EQ(logged.size(), kLimit + mark.size());
    EXPECT_EQ(logged.substr(kLimit), mark);
    EXPECT_EQ(ReadBackLoggedText(logged.substr(0, kLimit)), std::string(kLimit / 4, '\n'));
}

}  // namespace
