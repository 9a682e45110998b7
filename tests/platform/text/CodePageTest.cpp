/*
 * Tests the code page layer: how GetACP picks the ANSI code page, lead-byte checks, and
 * conversions both ways through MultiByteToWideChar and WideCharToMultiByte. The conversions are
 * checked with their substitution, buffer-size and error rules. ToWide and ToBytes use the
 * two-call pattern: a first call with a null buffer returns the needed count, and a second call
 * fills a buffer of exactly that size. ScopedEnv sets one environment variable at a time, so every
 * case chooses its own code page.
 */
#include "platform/text/codepage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

#include "platform/kernel/last_error.h"
#include "tests/support/TempDir.h"

namespace {

using zelkar::test::ScopedEnv;

std::u16string ToWide(UINT codePage, const std::string& text) {
    const int units =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    // The filling call must write exactly the count that the sizing call reported.
    EXPECT_EQ(MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                                  wide.data(), units),
              units);
    return wide;
}

std::string ToBytes(UINT codePage, const std::u16string& wide, BOOL* usedDefault = nullptr) {
    const int bytes = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    EXPECT_EQ(WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                  text.data(), bytes, nullptr, usedDefault),
              bytes);
    return text;
}

TEST(CodePageTest, AnsiCodePageFromSettingOrLocale) {
    struct Case {
        const char* setting;
        const char* locale;
        UINT codePage;
    };
    // A numeric setting wins over the locale, and a non-numeric one is ignored. Without a setting,
    // the codeset after the dot decides, and an @ modifier does not change it. "C" or an empty
    // locale gives 65001, CP_UTF8.
    const Case cases[] = {
        {"1252", "C.UTF-8", 1252},
        {"932", "", 932},
        {"", "ja_JP.SJIS", 932},
        {"", "de_DE.ISO-8859-1@euro", 28591},
        {"", "en_US.UTF-8", 65001},
        {"", "C", 65001},
        {"not a number", "ru_RU.CP1251", 1251},
        {"", "", 65001},
    };
    for (const auto& c : cases) {
        ScopedEnv setting("ZELKAR_ANSI_CODEPAGE", c.setting);
        ScopedEnv all("LC_ALL", c.locale);
        // LC_CTYPE and LANG are emptied so that LC_ALL alone speaks for the locale in each case.
        ScopedEnv type("LC_CTYPE", "");
        ScopedEnv lang("LANG", "");
        EXPECT_EQ(GetACP(), c.codePage) << c.setting << " / " << c.locale;
    }
}

TEST(CodePageTest, LeadBytesOfDoubleByteCodePages) {
    // Lead-byte ranges differ per double-byte page. The single-byte page 1252 and 65001 report no
    // lead bytes at all.
    const std::tuple<UINT, BYTE, BOOL> cases[] = {
        {932, 0x81, TRUE},  {932, 0x9F, TRUE},   {932, 0xA0, FALSE},   {932, 0xE0, TRUE},
        {932, 0xFC, TRUE},  {932, 0xFD, FALSE},  {932, 0x41, FALSE},   {936, 0xFE, TRUE},
        {949, 0x80, FALSE}, {1252, 0x81, FALSE}, {65001, 0xE3, FALSE},
    };
    for (const auto& [codePage, byte, lead] : cases) {
        EXPECT_EQ(IsDBCSLeadByteEx(codePage, byte), lead) << codePage << " " << int(byte);
    }
    // IsDBCSLeadByte takes no page and uses the ANSI code page, which is set to 932 here.
    ScopedEnv setting("ZELKAR_ANSI_CODEPAGE", "932");
    EXPECT_TRUE(IsDBCSLeadByte(0x82));
}

TEST(CodePageTest, ToUtf16) {
    EXPECT_EQ(ToWide(1252, "a\xE9\x80"), u"a\u00E9\u20AC");
    EXPECT_EQ(ToWide(CP_UTF8, "a\xC3\xA9\xE3\x81\x82"), u"a\u00E9\u3042");
    EXPECT_EQ(ToWide(932, "\x82\xA0x"), u"\u3042x");
    EXPECT_EQ(ToWide(CP_UTF8, "\xF0\x9F\x98\x80"), u"\U0001F600");  // a surrogate pair
    // An invalid byte becomes one U+FFFD, and decoding resumes with the next byte, so the "b"
    // survives.
    EXPECT_EQ(ToWide(CP_UTF8,
                     "a\xFF"
                     "b"),
              u"a\uFFFDb");
    EXPECT_EQ(ToWide(CP_UTF8, "a\xC3"), u"a\uFFFD");  // cut off at the end
    ScopedEnv setting("ZELKAR_ANSI_CODEPAGE", "1252");
    // CP_ACP follows the setting, so it decodes as 1252 here.
    EXPECT_EQ(ToWide(CP_ACP, "\xE9"), u"\u00E9");
}

TEST(CodePageTest, FromUtf16) {
    BOOL usedDefault = TRUE;
    EXPECT_EQ(ToBytes(CP_UTF8, u"a\u00E9\u3042", &usedDefault), "a\xC3\xA9\xE3\x81\x82");
    EXPECT_FALSE(usedDefault);
    // A character with no mapping in 1252 becomes '?' and sets usedDefault. The other characters
    // still convert.
    EXPECT_EQ(ToBytes(1252, u"\u00E9\u20AC\u3042!", &usedDefault), "\xE9\x80?!");
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(ToBytes(932, u"\u3042"), "\x82\xA0");
    // A lone high surrogate is written as U+FFFD, which takes the three bytes EF BF BD in UTF-8.
    EXPECT_EQ(ToBytes(CP_UTF8, std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(ToBytes(1252, u"\U0001F600."), "?.");  // one substitute for the whole pair
}

TEST(CodePageTest, TerminatedInputAndBufferRules) {
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3);  // with the NUL
    WCHAR small[2];
    SetLastError(0);
    // Three units do not fit in two, so the call returns 0 and sets ERROR_INSUFFICIENT_BUFFER
    // instead of writing a partial result.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, small, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // A zero input length is an error, not an empty result.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    const WCHAR wide[] = u"xy";
    char narrow[3];
    // With length -1 the NUL is converted too, so "xy" needs 3 bytes and a 2-byte buffer fails.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow, 3, nullptr, nullptr), 3);
    EXPECT_STREQ(narrow, "xy");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(99999, 0, "a", 1, nullptr, 0), 0);  // no such code page
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
