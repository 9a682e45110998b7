// zelkar-request against the built zelkar: what each command does and the exit codes it gives.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/FileBytes.h"
#include "tests/support/LogRecords.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/WaitUntil.h"
#include "tests/tools/support/ZelkarHelper.h"

namespace zelkar::test {
namespace {

const std::string kVideo = std::string(ZELKAR_FIXTURE_VIDEOS) + "/seconds_10.mp4";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(RequestToolAlone, WithoutAHelperOrWithWrongArgumentsItExitsTwo) {
    TempDir files;
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{kVideo, files / "out.bmp"}, "no Zelkar helper is running"},
        {{"--quit"}, "no Zelkar helper is running"},
        {{"--window", "0x7fff00000001", "--quit"}, "no window 0x7fff00000001"},
        {{"--dismiss", "About Zelkar"}, "no window titled \"About Zelkar\""},
        {{kVideo}, "Try 'zelkar-request --help'"},
        {{"--frobnicate"}, "unknown option: --frobnicate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProgramResult result = RunRequestTool(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(Contains(result.err, c.says)) << result.err;
    }
    EXPECT_FALSE(std::filesystem::exists(files / "out.bmp"));

    const ProgramResult help = RunRequestTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(Contains(help.out, "Exit codes:")) << help.out;
}

class RequestTool : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_helper.Started()); }

    TempDir m_data;
    TempDir m_files;
    ZelkarHelper m_helper{HelperOptions{m_data.Path(), {}, {}, false, {}}};
};

TEST_F(RequestTool, ExitsZeroWhenTheOutputWasWrittenDuringTheRequest) {
    const std::string output = m_files / "thumb.bmp";
    for (const char* round : {"new file", "existing file rewritten"}) {
        SCOPED_TRACE(round);
        const ProgramResult result = RunRequestTool({kVideo, output});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const auto pixel = BmpCentrePixel(output);
        ASSERT_TRUE(pixel.has_value());
        EXPECT_FALSE(pixel->IsBlack());
    }

    // A relative output path is taken from the tool's folder, not the helper's.
    SpawnOptions inFiles;
    inFiles.arguments = {kVideo, "relative.bmp"};
    inFiles.workingFolder = m_files.Path();
    EXPECT_EQ(RunProgram(RequestToolPath(), inFiles).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(m_files / "relative.bmp"));
}

TEST_F(RequestTool, ExitsOneAndPointsToTheErrorLogWhenNoFileWasWritten) {
    const std::string output = m_files / "no-such-folder/thumb.bmp";
    const ProgramResult result = m_helper.Request({kVideo, output});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(Contains(result.err, m_helper.ErrorLogPath())) << result.err;
    EXPECT_TRUE(Contains(ReadFileText(m_helper.ErrorLogPath()), "File Open Fail 3 " + output));
}

TEST(RequestToolAndTheDataFolder, PointsToTheErrorLogTheHelperWritesWhateverXdgDataHomeHolds) {
    // The helper ignores an XDG_DATA_HOME that is unset, empty or not absolute and logs under
    // $HOME/.local/share; the tool, with the same environment, must name that same file.
    TempDir files;
    const char* const values[] = {nullptr, "", "relative/data"};
    for (const char* value : values) {
        SCOPED_TRACE(value != nullptr ? std::string("\"") + value + "\"" : "unset");
        TempDir home;
        HelperOptions options{home.Path(), {}, {}, false, {}, {}};
        options.environment["HOME"] = home.Path();
        options.environment["XDG_DATA_HOME"] =
            value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        ZelkarHelper helper(options);
        ASSERT_TRUE(helper.Started()) << helper.Process().Stderr();

        const ProgramResult result = helper.Request({kVideo, files / "no-such-folder/thumb.bmp"});
        EXPECT_EQ(result.exitCode, 1);
        const std::string errorLog = home / ".local/share/Parvela/errimg.log";
        EXPECT_TRUE(Contains(result.err, "the error log says why: " + errorLog + "\n"))
            << result.err;
        EXPECT_TRUE(Contains(ReadFileText(errorLog), "File Open Fail")) << errorLog;
        EXPECT_EQ(helper.Quit(), 0);
    }
}

TEST_F(RequestTool, RefusesPathsThatWouldNotSurviveTheRequestText) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {m_files / "a*b.mp4", m_files / "out.bmp"}, {kVideo, ""}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ProgramResult result = RunRequestTool(args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(Contains(result.err, "separator")) << result.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_files.Path()));
}

TEST_F(RequestTool, AnOutputThatLeadsIntoProcIsNotSent) {
    // In the helper such a name would mean the helper's own file: its standard error, its
    // working folder. The tool says so and exits as for an output not written; the helper sees
    // nothing.
    std::filesystem::create_symlink("/dev/stderr", m_files / "stderr.bmp");
    const std::string helperStderr = m_helper.Process().Stderr();
    const std::vector<std::string> outputs = {
        "/dev/stdout",
        "/dev/stderr",
        "/dev/stdin",
        "/dev/fd/1",
        "/proc/self/fd/2",
        "/proc/self/cwd/new.bmp",
        "/proc/thread-self/fd/2",
        m_files / "stderr.bmp",
    };
    const auto expectRefused = [&](const ProgramResult& result) {
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(Contains(result.err, "leads into /proc")) << result.err;
        EXPECT_TRUE(ReadLogRecords(m_helper.ErrorLogPath()).empty());
        EXPECT_EQ(m_helper.Process().Stderr(), helperStderr);
    };
    for (const std::string& output : outputs) {
        SCOPED_TRACE(output);
        expectRefused(m_helper.Request({kVideo, output}));
    }

    // A relative name is the tool's own: "stderr" in /dev.
    SpawnOptions inDev;
    inDev.arguments = {"--window", m_helper.WindowText(), kVideo, "stderr"};
    inDev.workingFolder = "/dev";
    expectRefused(RunProgram(RequestToolPath(), inDev));
    EXPECT_EQ(NamesIn(m_files.Path()), std::set<std::string>{"stderr.bmp"});
}

TEST_F(RequestTool, ListsFindsAndReadsTheHelpersWindow) {
    const ProgramResult running = RunRequestTool({"--running"});
    EXPECT_EQ(running.exitCode, 0);
    EXPECT_EQ(running.out, m_helper.WindowText() + "\n");

    const ProgramResult list = RunRequestTool({"--list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_TRUE(Contains(list.out, m_helper.WindowText() + "\t" +
                                       std::to_string(m_helper.Process().Pid()) +
                                       "\t#32770\tZelkarWnd\t0\t0,0,0,0\n"))
        << list.out;

    const ProgramResult menu = RunRequestTool({"--menu"});
    EXPECT_EQ(menu.exitCode, 0);
    EXPECT_TRUE(menu.out.ends_with("separator\n0x0010\t&About Zelkar...\n")) << menu.out;

    const ProgramResult texts = RunRequestTool({"--text-of", "ZelkarWnd"});
    EXPECT_EQ(texts.exitCode, 0);
    EXPECT_EQ(texts.out, "ZelkarWnd\n");
}

TEST_F(RequestTool, QuitEndsTheHelperAndThenThereIsNoneToReach) {
    EXPECT_EQ(RunRequestTool({"--quit"}).exitCode, 0);
    EXPECT_EQ(m_helper.Process().WaitExit(kPatience), 0);
    const ProgramResult after = m_helper.Request({"--quit"});
    EXPECT_EQ(after.exitCode, 2);
    EXPECT_TRUE(Contains(after.err, "no window " + m_helper.WindowText())) << after.err;
}

TEST(RequestToolAndAHelperThatDies, ExitsThreeWhenTheRequestIsNeverAnswered) {
    TempDir data;
    ZelkarHelper helper({data.Path(), {}, {}, true, {}});
    ASSERT_TRUE(helper.Started());
    // A malformed request holds its sender while the box is open; the helper then dies.
    auto sender = StartRequestTool({"--window", helper.WindowText(), "--text", "no separator"});
    ASSERT_TRUE(WaitUntil([&] { return !helper.OtherWindows().empty(); }));
    helper.Process().Signal(SIGKILL);
    EXPECT_EQ(sender->WaitExit(kPatience), 3);
    EXPECT_TRUE(Contains(sender->Stderr(), "did not answer")) << sender->Stderr();
}

// With --timeout the tool gives up on a request that is not answered in time, with an exit code
// of its own; the helper is not harmed and serves on. A request answered in time is unchanged.
TEST(RequestToolWithATimeLimit, ExitsFourWhenNoAnswerCameInTime) {
    TempDir data;
    ZelkarHelper helper({data.Path(), {}, {}, true, {}});
    ASSERT_TRUE(helper.Started());
    // A malformed request holds its sender while the box is open, until the box is ended.
    const ProgramResult held = helper.Request({"--timeout", "0.5", "--text", "no separator"});
    EXPECT_EQ(held.exitCode, 4);
    EXPECT_TRUE(Contains(held.err, "no answer within 0.5 s")) << held.err;
    ASSERT_TRUE(WaitUntil([&] { return !helper.OtherWindows().empty(); }));
    EXPECT_EQ(helper.Request({"--dismiss", helper.OtherWindows().front().title}).exitCode, 0);

    const std::string output = data / "in-time.bmp";
    EXPECT_EQ(helper.Request({"--timeout", "60", kVideo, output}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(output));
    EXPECT_EQ(helper.Quit(), 0);
}

}  // namespace
}  // namespace zelkar::test
