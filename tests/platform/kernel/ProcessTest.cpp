/*
 * Checks how an argument list becomes one command line. Arguments are joined by spaces and quoted
 * only when empty or holding a space or tab; backslashes are left as they are. The second test
 * sees the same rule through a real probe's GetCommandLineA, and the last checks that SetErrorMode
 * returns the mode it replaces.
 */
#include "platform/kernel/process.h"

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"

namespace {

TEST(ProcessTest, CommandLineQuotesEmptyAndSpacedArguments) {
    using zelkar::platform::CommandLineOf;
    struct Case {
        std::vector<std::string> arguments;
        const char* line;
    };
    const Case cases[] = {
        {{"/bin/zelkar"}, "/bin/zelkar"},
        {{"/opt/my app/zelkar", "a", "b c"}, "\"/opt/my app/zelkar\" a \"b c\""},
        {{"p", "", "x"}, "p \"\" x"},
        {{"p", "tab\there", "back\\slash"}, "p \"tab\there\" back\\slash"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandLineOf(c.arguments), c.line);
    }
}

TEST(ProcessTest, CommandLineOfARealProcess) {
    zelkar::test::ChildProcess probe(ZELKAR_KERNEL_PROBE, {"cmdline", "two words", "", "x"});
    EXPECT_EQ(probe.ReadLine(), std::string(ZELKAR_KERNEL_PROBE) + " cmdline \"two words\" \"\" x");
    EXPECT_EQ(probe.Wait(), 0);
}

TEST(ProcessTest, ErrorModeReturnsThePreviousMode) {
    const UINT first = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // Setting the first value back returns the flags set just before it, and GetErrorMode then
    // reports the restored value.
    EXPECT_EQ(SetErrorMode(first), SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    EXPECT_EQ(GetErrorMode(), first);
}

}  // namespace
