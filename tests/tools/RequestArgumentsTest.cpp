/*
 * Checks ParseRequestArguments against every command form it must accept and a list it must
 * refuse, and checks that RequestUsage names every option and exit code. A parse gives either a
 * command, with its kind, operands and optional window, command id and timeout, or no command and
 * a non-empty reason.
 */
#include "tools/RequestArguments.h"

#include <gtest/gtest.h>

namespace zelkar::tools {
namespace {

using Kind = RequestCommandKind;

// One accepted argument list and the command it must yield. The timeout defaults to empty, so
// cases without a time limit give only five values.
struct GoodCase {
    std::vector<std::string> args;
    Kind kind;
    std::vector<std::string> operands;
    std::optional<std::uintptr_t> window;
    std::optional<std::uint32_t> commandId;
    std::optional<double> timeout = {};
};

// Numbers are read as hexadecimal after 0x and as decimal otherwise, so 61536 gives the same id as
// 0xF060. The word after --text is its operand even when it looks like an option. --window and
// --timeout may come in either order, but only before the command.
TEST(RequestArguments, AcceptsEveryCommandInItsShape) {
    const GoodCase cases[] = {
        {{"in.mp4", "out.bmp"}, Kind::Request, {"in.mp4", "out.bmp"}, {}, {}},
        {{"a b.mp4", "c d.bmp"}, Kind::Request, {"a b.mp4", "c d.bmp"}, {}, {}},
        {{"--help"}, Kind::Help, {}, {}, {}},
        {{"--text", "a*b"}, Kind::Text, {"a*b"}, {}, {}},
        {{"--text", ""}, Kind::Text, {""}, {}, {}},
        {{"--text", "--quit"}, Kind::Text, {"--quit"}, {}, {}},
        {{"--quit"}, Kind::Quit, {}, {}, {}},
        {{"--running"}, Kind::Running, {}, {}, {}},
        {{"--list"}, Kind::List, {}, {}, {}},
        {{"--menu"}, Kind::Menu, {}, {}, {}},
        {{"--syscommand", "0x0010"}, Kind::SysCommand, {"0x0010"}, {}, 0x10u},
        {{"--syscommand", "61536"}, Kind::SysCommand, {"61536"}, {}, 0xF060u},
        {{"--post-syscommand", "0x1F"}, Kind::PostSysCommand, {"0x1F"}, {}, 0x1Fu},
        {{"--close"}, Kind::Close, {}, {}, {}},
        {{"--text-of", "About Zelkar"}, Kind::TextOf, {"About Zelkar"}, {}, {}},
        {{"--dismiss", "zelkar"}, Kind::Dismiss, {"zelkar"}, {}, {}},
        {{"--window", "0x1234", "--quit"}, Kind::Quit, {}, 0x1234u, {}},
        {{"--window", "77", "v", "o"}, Kind::Request, {"v", "o"}, 77u, {}},
        {{"--timeout", "5", "v", "o"}, Kind::Request, {"v", "o"}, {}, {}, 5.0},
        {{"--timeout", "0.25", "--quit"}, Kind::Quit, {}, {}, {}, 0.25},
        {{"--window", "9", "--timeout", "2", "--close"}, Kind::Close, {}, 9u, {}, 2.0},
        {{"--timeout", "2", "--window", "9", "--close"}, Kind::Close, {}, 9u, {}, 2.0},
        {{"--text", "--timeout"}, Kind::Text, {"--timeout"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ParsedArguments parsed = ParseRequestArguments(c.args);
        ASSERT_TRUE(parsed.command.has_value()) << parsed.error;
        EXPECT_EQ(parsed.command->kind, c.kind);
        EXPECT_EQ(parsed.command->operands, c.operands);
        EXPECT_EQ(parsed.command->window, c.window);
        EXPECT_EQ(parsed.command->commandId, c.commandId);
        EXPECT_EQ(parsed.command->timeoutSeconds, c.timeout);
    }
}

// Among the refusals are: a missing, extra or unknown argument; a command id that is negative,
// wider than 32 bits or followed by other characters; a timeout that is zero, negative, written
// with an exponent, infinite, not a number or followed by a unit; an option given twice; and a
// timeout after the command.
TEST(RequestArguments, RefusesWrongArgumentsWithAReason) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"only-video.mp4"},
        {"in.mp4", "out.bmp", "extra"},
        {"--bogus"},
        {"--text"},
        {"--text", "a", "b"},
        {"--quit", "now"},
        {"--syscommand"},
        {"--syscommand", "about"},
        {"--syscommand", "-1"},
        {"--syscommand", "0x1FFFFFFFF"},
        {"--syscommand", "16x"},
        {"--window"},
        {"--window", "0"},
        {"--window", "zelkar"},
        {"--window", "0x10"},
        {"--text-of"},
        {"--dismiss"},
        {"--timeout"},
        {"--timeout", "5"},
        {"--timeout", "0", "--quit"},
        {"--timeout", "-1", "--quit"},
        {"--timeout", "soon", "--quit"},
        {"--timeout", "1e3", "--quit"},
        {"--timeout", "inf", "--quit"},
        {"--timeout", "nan", "--quit"},
        {"--timeout", "1s", "--quit"},
        {"--timeout", "1", "--timeout", "2", "--quit"},
        {"--window", "9", "--window", "9", "--quit"},
        {"--quit", "--timeout", "1"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ParsedArguments parsed = ParseRequestArguments(args);
        EXPECT_FALSE(parsed.command.has_value());
        EXPECT_FALSE(parsed.error.empty());
    }
}

// Each word must appear somewhere in the usage text. The exit-code entries are matched with two
// spaces between the number and its meaning.
TEST(RequestArguments, UsageDocumentsEveryCommandAndExitCode) {
    const std::string usage = RequestUsage();
    for (const char* word :
         {"VIDEO OUTPUT", "--text", "--quit", "--running", "--list", "--menu", "--syscommand",
          "--post-syscommand", "--close", "--text-of", "--dismiss", "--window", "--help", "0  done",
          "1  the request", "2  no helper", "3  the window", "--timeout", "4  no answer"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
}

}  // namespace
}  // namespace zelkar::tools
