/*
 * Tests SplitString and TokenizeCommandText with tables of inputs and the pieces they should give.
 * Further tests check that both functions append to what an array already holds, and that a
 * code-page 932 lead byte keeps its trail byte from being trimmed. The last test runs
 * TokenizeProbe as a child process to see its real command line split. Entries turns a
 * CStringArray into a vector, so that a whole result is compared in one EXPECT_EQ.
 */
#include "app/Tokenizers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using EntryList = std::vector<std::string>;

EntryList Entries(const CStringArray& array) {
    EntryList entries;
    for (INT_PTR i = 0; i < array.GetSize(); ++i) {
        entries.push_back(array[i].Str());
    }
    return entries;
}

TEST(SplitStringTest, Table) {
    struct Case {
        const char* text;
        const char* delimiter;
        EntryList pieces;
    };
    // Empty pieces are dropped, so leading, trailing and doubled delimiters give nothing. Spaces
    // around a piece are kept, and an empty delimiter leaves the text whole.
    const Case cases[] = {
        {"", "*", {}},
        {"***", "*", {}},
        {"/v/a.avi", "*", {"/v/a.avi"}},
        {"/v/a.avi*/t/a.bmp", "*", {"/v/a.avi", "/t/a.bmp"}},
        {"*/v/a.avi**/t/a.bmp*", "*", {"/v/a.avi", "/t/a.bmp"}},
        {"a*b*c", "*", {"a", "b", "c"}},
        {" a * b ", "*", {" a ", " b "}},
        {"a*b", "", {"a*b"}},
        {"a*b|c", "|*", {"a*b", "c"}},  // only the first byte of the delimiter counts
        {"C:\\v\\a.avi*\xE3\x81\x82.bmp", "*", {"C:\\v\\a.avi", "\xE3\x81\x82.bmp"}},
    };
    for (const auto& c : cases) {
        CStringArray pieces;
        SplitString(c.text, c.delimiter, pieces);
        EXPECT_EQ(Entries(pieces), c.pieces) << "text [" << c.text << "]";
    }
}

TEST(TokenizeCommandTextTest, Table) {
    struct Case {
        const char* line;
        EntryList tokens;
    };
    // Tokens lose spaces and tabs at their ends: a blank quoted token becomes empty, and so does a
    // lone tab between spaces, while a tab between letters stays. A closing quote ends a token,
    // but an opening quote continues the word before it. An unclosed quote runs to the end of the
    // line. A backslash does not escape a quote.
    const Case cases[] = {
        {"", {}},
        {"    ", {}},
        {"\"C:\\Program Files\\Zelkar\\zelkar.exe\"", {"C:\\Program Files\\Zelkar\\zelkar.exe"}},
        {"\"C:\\My App\\z.exe\" one two", {"C:\\My App\\z.exe", "one", "two"}},
        {"z \"\" x", {"z", "", "x"}},
        {"z \"  \t \" x", {"z", "", "x"}},
        {"z \t x", {"z", "", "x"}},
        {"one\ttwo", {"one\ttwo"}},
        {"\tone\t two\t", {"one", "two"}},
        {"word\"two words\"", {"wordtwo words"}},
        {"\"quoted\"after", {"quoted", "after"}},
        {"\"one\"\"two\"", {"one", "two"}},
        {"z \"open to the end  ", {"z", "open to the end"}},
        {"z open\"rest of it ", {"z", "openrest of it"}},
        {"\\\"two words\\\"", {"\\two words\\"}},
        {"a  b   c", {"a", "b", "c"}},
        {"\xE3\x81\x82 \"\xE3\x81\x82 b\"", {"\xE3\x81\x82", "\xE3\x81\x82 b"}},
    };
    for (const auto& c : cases) {
        CStringArray tokens;
        TokenizeCommandText(c.line, tokens);
        EXPECT_EQ(Entries(tokens), c.tokens) << "line [" << c.line << "]";
    }
}

TEST(TokenizersTest, AppendToWhatTheArrayHolds) {
    CStringArray array;
    array.Add("kept");
    SplitString("a*b", "*", array);
    TokenizeCommandText("c \"d\"", array);
    EXPECT_EQ(Entries(array), (EntryList{"kept", "a", "b", "c", "d"}));
}

TEST(TokenizersTest, TrimmingStepsOverDoubleByteCharacters) {
    // ScopedEnv sets the code page for this test only and restores the variable afterwards.
    zelkar::test::ScopedEnv codePage("ZELKAR_ANSI_CODEPAGE", "932");
    CStringArray tokens;
    // In code page 932 the lead byte 0x81 takes the tab after it as its second byte.
    TokenizeCommandText("\"x\x81\t\"", tokens);
    EXPECT_EQ(Entries(tokens), (EntryList{"x\x81\t"}));
}

TEST(TokenizersTest, CommandLineOfARealProcess) {
    // The arguments include an empty one and one holding a tab, which the real command line must
    // carry through. The probe's own path is the first of five tokens.
    zelkar::test::ChildProcess probe(ZELKAR_TOKENIZE_PROBE, {"two words", "", "x\ty", "last"});
    std::vector<std::string> lines;
    // Every token the probe prints is bracketed, so its output has no empty line of its own, and
    // an empty line marks the end.
    for (std::string line = probe.ReadLine(); !line.empty(); line = probe.ReadLine()) {
        lines.push_back(line);
    }
    EXPECT_EQ(probe.Wait(), 0);
    EXPECT_EQ(lines, (EntryList{"5", "[" ZELKAR_TOKENIZE_PROBE "]", "[two words]", "[]", "[x\ty]",
                                "[last]"}));
}

}  // namespace
