// The built zelkar capturing in its worker process: every fixture gives the same records, in the
// same order, in both logs, and the same BMP file as the capture run in this process; a worker is
// started ahead of the first request, locked down, and holds no descriptor but its socket; each
// request is decoded by a fresh worker, and the one before it is gone by then; no child that stops
// or dies holds the helper up, and a worker holds no capability.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capture/CreateThumbnail.h"
#include "capture/worker/CaptureWorker.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/tools/support/WaitUntil.h"
#include "tests/tools/support/ZelkarHelper.h"

namespace zelkar::test {
namespace {

std::vector<LogRecord> RecordsFrom(const std::string& path, std::size_t first) {
    const auto records = ReadLogRecords(path);
    return std::vector<LogRecord>(records.begin() + static_cast<std::ptrdiff_t>(first),
                                  records.end());
}

// The videos of the fixtures folder (the pictures beside some of them are no videos, but they
// are requests all the same), a missing file and a text file.
std::vector<std::string> RequestedVideos(const std::string& textFile) {
    std::vector<std::string> videos;
    for (const std::string& name : NamesIn(ZELKAR_FIXTURE_VIDEOS)) {
        if (name[0] != '.') {
            videos.push_back(FixtureVideo(name));
        }
    }
    videos.push_back(std::string(ZELKAR_FIXTURE_VIDEOS) + "/missing.mp4");
    videos.push_back(textFile);
    return videos;
}

std::string StatusLine(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return line;
        }
    }
    return {};
}

// The helper's one worker once it has locked itself down; 0 when none did within the patience.
pid_t LockedDownWorkerOf(pid_t helper) {
    pid_t worker = 0;
    WaitUntil([&] {
        const std::vector<pid_t> workers = CaptureWorkersOf(helper);
        worker = workers.size() == 1 && StatusLine(workers[0], "Seccomp") == "Seccomp:\t2"
                     ? workers[0]
                     : 0;
        return worker != 0;
    });
    return worker;
}

// The helper's workers' template; 0 when it has none within the patience.
pid_t TemplateOf(pid_t helper) {
    pid_t found = 0;
    WaitUntil([&] {
        const std::vector<pid_t> workers = CaptureWorkersOf(helper);
        for (const pid_t pid : CaptureProcessesOf(helper)) {
            if (std::find(workers.begin(), workers.end(), pid) == workers.end()) {
                found = pid;
            }
        }
        return found != 0;
    });
    return found;
}

// True when the process `pid` has ended and been reaped (a zombie still takes signals).
bool IsGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

class ZelkarWorker : public CaptureLogTest {
protected:
    void SetUp() override {
        CaptureLogTest::SetUp();
        StartHelper({});
    }

    void StartHelper(const std::map<std::string, std::optional<std::string>>& environment) {
        HelperOptions options{m_data.Path(), {}, {}, false, {}};
        options.environment = environment;
        m_helper = std::make_unique<ZelkarHelper>(options);
        ASSERT_TRUE(m_helper->Started()) << m_helper->Process().Stderr();
    }

    // Requests `video` of the helper and expects the file the capture in this process writes.
    void ExpectServedAsHere(const std::string& video) {
        const std::string here = m_out / "here.bmp";
        const std::string there = m_out / "there.bmp";
        std::filesystem::remove(there);
        CreateThumbnail(video.c_str(), here.c_str());
        const ProgramResult result = m_helper->Request({"--timeout", "45", video, there});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ReadFileBytes(there), ReadFileBytes(here));
    }

    // `victim`, a capture process the test stopped or killed, is gone (reaped), and one
    // locked-down worker waits alone, other than it, which serves the next request; then the
    // helper ends on a quit message.
    void ExpectAtRestWithout(pid_t victim) {
        const pid_t helper = m_helper->Process().Pid();
        EXPECT_TRUE(WaitUntil([&] { return IsGone(victim); })) << "still there or a zombie";
        EXPECT_TRUE(WaitUntil([&] { return CaptureProcessesOf(helper).size() == 1u; }));
        const pid_t resting = LockedDownWorkerOf(helper);
        EXPECT_NE(resting, 0);
        EXPECT_NE(resting, victim);
        ExpectServedAsHere(FixtureVideo("seconds_60.mp4"));
        EXPECT_EQ(m_helper->Quit(), 0);
    }

    TempDir m_data;
    std::unique_ptr<ZelkarHelper> m_helper;
};

TEST_F(ZelkarWorker, EveryRequestGivesTheRecordsAndTheFileOfTheCaptureInThisProcess) {
    const std::string textFile = m_out / "notes.mp4";
    WriteFileText(textFile, "not a video\n");
    int n = 0;
    for (const std::string& video : RequestedVideos(textFile)) {
        SCOPED_TRACE(video);
        const std::string here = m_out / ("here" + std::to_string(n) + ".bmp");
        const std::string there = m_out / ("there" + std::to_string(n++) + ".bmp");
        const std::size_t infoHere = InfoRecords().size();
        const std::size_t errorsHere = ErrorRecords().size();
        CreateThumbnail(video.c_str(), here.c_str());

        const std::size_t infoThere = ReadLogRecords(m_helper->InfoLogPath()).size();
        const std::size_t errorsThere = ReadLogRecords(m_helper->ErrorLogPath()).size();
        const ProgramResult result = m_helper->Request({video, there});
        EXPECT_EQ(result.exitCode, 0) << result.err;

        const auto info = InfoRecords();
        const auto errors = ErrorRecords();
        EXPECT_EQ(RecordsFrom(m_helper->InfoLogPath(), infoThere),
                  std::vector<LogRecord>(info.begin() + static_cast<std::ptrdiff_t>(infoHere),
                                         info.end()));
        EXPECT_EQ(RecordsFrom(m_helper->ErrorLogPath(), errorsThere),
                  std::vector<LogRecord>(errors.begin() + static_cast<std::ptrdiff_t>(errorsHere),
                                         errors.end()));
        EXPECT_EQ(ReadFileBytes(there), ReadFileBytes(here));
    }
    // FFmpeg's own messages still reach the helper's standard error, from the worker.
    EXPECT_NE(m_helper->Process().Stderr().find("[png @ "), std::string::npos);
}

// 1 MiB of JPEG markers, 262,144 packets that each fail with two messages of FFmpeg's: the error
// log gets the first 100 failures and one record that counts the rest, standard error the first
// few messages and one line that counts the rest, and the request ends at the end of the input.
TEST_F(ZelkarWorker, AFileThatFailsInEveryPacketLeavesShortLogsAndFewMessages) {
    const ProgramResult result =
        m_helper->Request({FixtureVideo("junk.mjpeg"), m_out / "junk.bmp"});
    EXPECT_EQ(result.exitCode, 0) << result.err;

    const auto errors = ReadLogRecords(m_helper->ErrorLogPath());
    ASSERT_EQ(errors.size(), 101u);
    EXPECT_EQ(errors[99].line, 241);
    EXPECT_EQ(errors[100].line, 249);
    EXPECT_EQ(errors[100].message.find("avcodec_decode_video2 convert fail! 262044 more failures"),
              0u)
        << errors[100].message;
    EXPECT_LT(std::filesystem::file_size(m_helper->ErrorLogPath()), 20u * 1024u);

    const std::string stderrText = m_helper->Process().Stderr();
    std::size_t ffmpegLines = 0;
    for (std::size_t at = stderrText.find("[mjpeg @ "); at != std::string::npos;
         at = stderrText.find("[mjpeg @ ", at + 1)) {
        ++ffmpegLines;
    }
    EXPECT_LE(ffmpegLines, 100u);
    int iUnsent = 0;
    const std::size_t count = stderrText.find("zelkar: ");
    ASSERT_NE(count, std::string::npos) << stderrText.substr(0, 2000);
    EXPECT_EQ(std::sscanf(stderrText.c_str() + count,
                          "zelkar: %d more FFmpeg messages of this request not shown", &iUnsent),
              1);
    EXPECT_GT(iUnsent, 500000);
}

// The workers of the helper at the moment the capture of the next request has begun (its first
// record is in the information log, beyond `recordsBefore`); empty when none began within the
// patience.
std::vector<pid_t> WorkersWhenCaptureBegins(const std::string& infoLog, pid_t helper,
                                            std::size_t recordsBefore) {
    std::vector<pid_t> workers;
    WaitUntil([&] {
        const auto records = ReadLogRecords(infoLog);
        if (records.size() <= recordsBefore ||
            records[recordsBefore].message != "VideoThreadMain start") {
            return false;
        }
        workers = CaptureWorkersOf(helper);
        return true;
    });
    return workers;
}

TEST_F(ZelkarWorker, EachRequestIsDecodedByAFreshLockedDownWorkerStartedAhead) {
    const pid_t helper = m_helper->Process().Pid();
    const pid_t first = LockedDownWorkerOf(helper);
    ASSERT_NE(first, 0) << "no worker ready before the first request";
    EXPECT_EQ(StatusLine(first, "NoNewPrivs"), "NoNewPrivs:\t1");
    const std::string fds = "/proc/" + std::to_string(first) + "/fd";
    EXPECT_EQ(NamesIn(fds), (std::set<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(std::filesystem::read_symlink(fds + "/0"), "/dev/null");
    EXPECT_EQ(std::filesystem::read_symlink(fds + "/1"), "/dev/null");
    EXPECT_EQ(std::filesystem::read_symlink(fds + "/3").string().rfind("socket:", 0), 0u);

    const std::string output = m_out / "one.bmp";
    ASSERT_EQ(m_helper->Request({FixtureVideo("seconds_10.mp4"), output}).exitCode, 0);
    // The worker that served it is ended and reaped; the one started meanwhile waits, locked down.
    const pid_t second = LockedDownWorkerOf(helper);
    ASSERT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_NE(::kill(first, 0), 0) << "the first request's worker is still there";

    // Two requests back to back: while the second of them is decoded, the worker of the first is
    // gone, and the one decoding it is neither of the workers before.
    ASSERT_EQ(m_helper->Request({FixtureVideo("seconds_60.mp4"), output}).exitCode, 0);
    const std::size_t recordsBefore = ReadLogRecords(m_helper->InfoLogPath()).size();
    std::vector<pid_t> decoding;
    std::thread watcher([&] {
        decoding = WorkersWhenCaptureBegins(m_helper->InfoLogPath(), helper, recordsBefore);
    });
    const ProgramResult result =
        m_helper->Request({FixtureVideo("hevc_2160p_4.mp4"), m_out / "two.bmp"});
    watcher.join();
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_FALSE(decoding.empty()) << "the last capture was not seen beginning";
    for (const pid_t worker : decoding) {
        EXPECT_NE(worker, first);
        EXPECT_NE(worker, second);
    }
}

TEST_F(ZelkarWorker, AtRestOneWorkerWaitsAloneAndTheNextRequestsAreServedAlike) {
    StartHelper({{"ZELKAR_WORKER_REST_MS", "500"}});
    const pid_t helper = m_helper->Process().Pid();
    const std::string video = FixtureVideo("hevc_2160p_4.mp4");
    std::vector<std::vector<LogRecord>> records;
    std::vector<std::vector<std::uint8_t>> files;
    for (int request = 0; request < 3; ++request) {
        SCOPED_TRACE(request);
        const std::size_t infoBefore = ReadLogRecords(m_helper->InfoLogPath()).size();
        const std::size_t errorsBefore = ReadLogRecords(m_helper->ErrorLogPath()).size();
        const std::string output = m_out / ("rested" + std::to_string(request) + ".bmp");
        ASSERT_EQ(m_helper->Request({video, output}).exitCode, 0);
        std::vector<LogRecord> logged = RecordsFrom(m_helper->InfoLogPath(), infoBefore);
        const std::vector<LogRecord> errors = RecordsFrom(m_helper->ErrorLogPath(), errorsBefore);
        logged.insert(logged.end(), errors.begin(), errors.end());
        records.push_back(logged);
        files.push_back(ReadFileBytes(output));
        // After the quiet spell one locked-down worker waits alone, without the template; the
        // request after it starts the template again, which makes the worker after that.
        EXPECT_TRUE(WaitUntil([&] { return CaptureProcessesOf(helper).size() == 1u; }));
        EXPECT_NE(LockedDownWorkerOf(helper), 0);
    }
    EXPECT_FALSE(records[0].empty());
    EXPECT_EQ(records[1], records[0]);
    EXPECT_EQ(files[1], files[0]);
    EXPECT_EQ(records[2], records[0]);
    EXPECT_EQ(files[2], files[0]);
}

// Run by root (as the tests may be), the helper starts its workers with every capability: the
// worker gives them all up before it sees a video, so that its system call filter is not the only
// wall.
TEST_F(ZelkarWorker, AWorkerHoldsNoCapabilityWhoeverStartedIt) {
    const pid_t worker = LockedDownWorkerOf(m_helper->Process().Pid());
    ASSERT_NE(worker, 0);
    std::vector<std::string> sets = {"CapInh", "CapPrm", "CapEff", "CapAmb"};
    if (::geteuid() == 0) {
        sets.push_back("CapBnd");  // only a process that holds CAP_SETPCAP can empty it
    }
    for (const std::string& set : sets) {
        EXPECT_EQ(StatusLine(worker, set), set + ":\t0000000000000000");
    }
}

// A template stopped while the helper asks it for the next request's worker: the ask is given up
// after a while, the template ended and started anew from the program, and the request in hand
// is served. The same for that template, stopped in its turn once it has served; and a quit
// message or a termination signal that comes meanwhile ends the helper after the request.
TEST_F(ZelkarWorker, AStoppedTemplateHoldsUpNeitherTheRequestNorTheHelpersEnd) {
    const std::string video = FixtureVideo("seconds_60.mp4");
    const std::string here = m_out / "here.bmp";
    CreateThumbnail(video.c_str(), here.c_str());
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "--quit");
        StartHelper({});
        const pid_t helper = m_helper->Process().Pid();
        const pid_t copied = TemplateOf(helper);  // a copy of the helper
        ASSERT_NE(copied, 0);
        ASSERT_EQ(::kill(copied, SIGSTOP), 0);
        ExpectServedAsHere(video);

        const pid_t worker = LockedDownWorkerOf(helper);
        const pid_t started = TemplateOf(helper);  // started from the program
        ASSERT_NE(worker, 0);
        ASSERT_NE(started, 0);
        ASSERT_EQ(::kill(started, SIGSTOP), 0);
        const std::string there = m_out / (bySignal ? "signal.bmp" : "quit.bmp");
        ProgramResult served;
        std::thread requester([&] {
            served = m_helper->Request({"--timeout", "45", video, there});
        });
        // The worker has the request (its video, descriptor 4): the helper asks the template for
        // the next request's worker now.
        const std::string fds = "/proc/" + std::to_string(worker) + "/fd";
        EXPECT_TRUE(WaitUntil([&] { return NamesIn(fds).count("4") == 1; }));
        if (bySignal) {
            m_helper->Process().Signal(SIGTERM);
        } else {
            EXPECT_EQ(m_helper->Request({"--quit"}).exitCode, 0);
        }
        EXPECT_EQ(m_helper->Process().WaitExit(kPatience), 0) << m_helper->Process().Stderr();
        requester.join();
        EXPECT_EQ(served.exitCode, 0) << served.err;
        EXPECT_EQ(ReadFileBytes(there), ReadFileBytes(here));
        for (const pid_t stopped : {copied, started}) {
            ::kill(stopped, SIGKILL);  // should the test have failed, they are left to no one
        }
    }
}

// A template stopped before the helper comes to rest: the rest ends it as one that does not
// answer, and still leaves one worker waiting alone.
TEST_F(ZelkarWorker, AStoppedTemplateHoldsUpNoRest) {
    StartHelper({{"ZELKAR_WORKER_REST_MS", "3000"}});
    ExpectServedAsHere(FixtureVideo("seconds_10.mp4"));
    const pid_t stopped = TemplateOf(m_helper->Process().Pid());
    ASSERT_NE(stopped, 0);
    ASSERT_EQ(::kill(stopped, SIGSTOP), 0);
    ExpectAtRestWithout(stopped);
    ::kill(stopped, SIGKILL);
}

// The worker that waits alone at rest, killed: reaped at once, and replaced by another that waits
// alone.
TEST_F(ZelkarWorker, AWorkerKilledAtRestIsReapedAndReplacedAtOnce) {
    StartHelper({{"ZELKAR_WORKER_REST_MS", "300"}});
    const pid_t helper = m_helper->Process().Pid();
    ExpectServedAsHere(FixtureVideo("seconds_10.mp4"));
    ASSERT_TRUE(WaitUntil([&] { return CaptureProcessesOf(helper).size() == 1u; }));
    const pid_t resting = LockedDownWorkerOf(helper);
    ASSERT_NE(resting, 0);
    // Past the first second, in which a worker that ends counts as one that failed to set
    // itself up (which the next request records), not as one that ended while it waited.
    std::this_thread::sleep_for(capture::kShortestReadyLife + std::chrono::milliseconds(200));
    ASSERT_EQ(::kill(resting, SIGKILL), 0);
    ExpectAtRestWithout(resting);
}

}  // namespace
}  // namespace zelkar::test
