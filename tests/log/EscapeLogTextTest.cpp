#include "log/EscapeLogText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Reads escaped text back: "\x" and two hexadecimal digits give one byte, all else stands for
// itself.
std::string Unescape(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) != 0 &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3])) != 0) {
            bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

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
        ASSERT_EQ(Unescape(logged), text) << logged;
    }
}

}  // namespace
