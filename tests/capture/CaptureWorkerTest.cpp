// The helper's side of the capture worker, in this test process, with real worker processes: the
// built zelkar ended in the middle of a 4K request in each way a worker can stop answering, and a
// fake worker sending what a worker taken over by a video might send. Each request is answered
// with the black canvas and one error record, and the next one is served by a new worker.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/worker/CaptureWorker.h"
#include "capture/CreateThumbnail.h"
#include "capture/worker/WorkerLockDown.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/tools/support/WaitUntil.h"

namespace zelkar::test {
namespace {

using namespace std::chrono_literals;
using zelkar::capture::CaptureWorker;
using Clock = std::chrono::steady_clock;

constexpr const char* kWorkerFunction = "CaptureWorker::Capture";

LogRecord WorkerRecord(int line, const std::string& message) {
    return Record(kWorkerFunction, line, message);
}

std::size_t CountOf(const std::vector<LogRecord>& records, const std::string& message) {
    std::size_t count = 0;
    for (const LogRecord& record : records) {
        count += record.message == message ? 1 : 0;
    }
    return count;
}

// True when no child of this process is left unreaped.
bool NoChildLeft() {
    return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// True when the child `pid` has ended and been reaped.
bool IsGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A field of /proc/PID/smaps_rollup ("Anonymous", "AnonHugePages"), in bytes; 0 when unknown.
std::size_t MemoryOf(pid_t pid, const std::string& field) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10) * 1024;
        }
    }
    return 0;
}

// The anonymous memory of the ready worker `pid` once it has stopped growing (its warming done).
std::size_t WarmedBytesOf(pid_t pid) {
    std::size_t last = 0;
    int steadyPolls = 0;
    WaitUntil([&] {
        const std::size_t now = MemoryOf(pid, "Anonymous");
        steadyPolls = now == last ? steadyPolls + 1 : 0;
        last = now;
        return steadyPolls >= 10;
    });
    return last;
}

// Whether the system gives huge pages to memory that asks for them (and the heap is the C
// library's: a sanitizer build's allocator maps memory of its own).
bool HugePagesOnRequest() {
#ifdef ZELKAR_ADDRESS_SANITIZER
    return false;
#else
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(setting, text);
    return text.find("[always]") != std::string::npos ||
           text.find("[madvise]") != std::string::npos;
#endif
}

class CaptureWorkerTest : public CaptureLogTest {
protected:
    void ExpectSecondTenDrawn(CaptureWorker& worker) {
        const std::string output = m_out / "next.bmp";
        CreateThumbnail(FixtureVideo("seconds_60.mp4").c_str(), output.c_str(), worker);
        const auto bmp = BmpFile::Read(output);
        ASSERT_TRUE(bmp.has_value());
        ExpectPictureIn(*bmp, kLandscape16x9, SecondColour(10));
    }
};

struct EndCase {
    const char* name;
    std::vector<int> signals;  // sent to the stopped worker
    std::chrono::milliseconds limit;
    std::string record;
    int line;
};

TEST_F(CaptureWorkerTest, AWorkerEndedInTheMiddleOfA4KRequestGivesTheBlackCanvasAndOneRecord) {
    const EndCase cases[] = {
        {"killed", {SIGKILL}, 60s, "Capture worker died: SIGKILL", 3},
#ifdef ZELKAR_ADDRESS_SANITIZER
        // The sanitizer takes the signal, reports it and ends the worker with status 1.
        {"crashed", {SIGSEGV, SIGCONT}, 60s, "Capture worker died: exit status 1", 3},
#else
        {"crashed", {SIGSEGV, SIGCONT}, 60s, "Capture worker died: SIGSEGV", 3},
#endif
        {"stopped", {}, 3s, "Capture worker ended: no picture within 3000 ms", 2},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureWorker worker(c.limit, ZELKAR_EXE_PATH);
        const std::string output = m_out / (std::string(c.name) + ".bmp");
        // A few tries, in case the machine decodes the whole picture before the test sees it
        // begin.
        bool ended = false;
        for (int attempt = 0; attempt < 3 && !ended; ++attempt) {
            ExpectSecondTenDrawn(worker);
            const pid_t pid = worker.ProcessId();
            ASSERT_GT(pid, 0);  // else kill() below would signal this process's group
            const std::size_t startsBefore = CountOf(InfoRecords(), "VideoThreadMain start");
            const std::size_t errorsBefore = ErrorRecords().size();
            const Clock::time_point requested = Clock::now();
            Clock::time_point signalled = requested;
            // The capture runs on this thread, as the helper's do on its one thread: the workers
            // it starts end with the thread that started them.
            std::thread stopper([&] {
                while (CountOf(InfoRecords(), "VideoThreadMain start") == startsBefore &&
                       Clock::now() - requested < 60s) {
                    std::this_thread::sleep_for(1ms);
                }
                ::kill(pid, SIGSTOP);  // in the middle of decoding the 4K picture
                signalled = Clock::now();
                for (const int signal : c.signals) {
                    ::kill(pid, signal);
                }
            });
            CreateThumbnail(FixtureVideo("hevc_2160p_4.mp4").c_str(), output.c_str(), worker);
            stopper.join();
            const auto errors = ErrorRecords();
            if (errors.size() == errorsBefore) {
                ::kill(pid, SIGCONT);  // it had answered already: try again
                continue;
            }
            ended = true;
            const auto answeredAfter = Clock::now() - (c.signals.empty() ? requested : signalled);
            EXPECT_LE(answeredAfter, (c.signals.empty() ? c.limit : 0ms) + 1s);
            ASSERT_EQ(errors.size(), errorsBefore + 1);
            EXPECT_EQ(errors.back(), WorkerRecord(c.line, c.record));
            const auto bmp = BmpFile::Read(output);
            ASSERT_TRUE(bmp.has_value());
            ExpectBlackCanvas(*bmp);
            EXPECT_TRUE(IsGone(pid));
            const pid_t next = worker.ProcessId();  // started while the request was served
            EXPECT_GT(next, 0);
            EXPECT_NE(next, pid);
            ExpectSecondTenDrawn(worker);
            EXPECT_EQ(ErrorRecords().size(), errorsBefore + 1);
        }
        EXPECT_TRUE(ended) << "the worker answered each time before it could be stopped";
    }
}

TEST_F(CaptureWorkerTest, AWorkerThatDiedBetweenRequestsIsReplacedBeforeTheNext) {
    CaptureWorker worker(60s, ZELKAR_EXE_PATH);
    ExpectSecondTenDrawn(worker);
    const pid_t pid = worker.ProcessId();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    // Gone, not yet reaped: every thread has ended, so its socket is closed. (The process shows
    // as a zombie in /proc while its other threads are still ending, with the socket open.)
    siginfo_t ended{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT), 0);
    ExpectSecondTenDrawn(worker);
    EXPECT_NE(worker.ProcessId(), pid);
    EXPECT_TRUE(ErrorRecords().empty());
}

TEST_F(CaptureWorkerTest, EveryCaptureHasAFreshWorkerAndTheNextIsReadyMeanwhile) {
    {
        CaptureWorker worker(60s, ZELKAR_EXE_PATH, 300ms);
        worker.StartAhead();
        const pid_t first = worker.ProcessId();
        ASSERT_GT(first, 0);
        std::this_thread::sleep_for(400ms);
        worker.RestWhenQuiet();  // it has served nothing: kept, however long it waits
        EXPECT_EQ(worker.ProcessId(), first);

        ExpectSecondTenDrawn(worker);
        const pid_t second = worker.ProcessId();
        EXPECT_GT(second, 0);
        EXPECT_NE(second, first);
        ExpectSecondTenDrawn(worker);
        EXPECT_TRUE(IsGone(first)) << "still there when the next video was sent";
        const pid_t third = worker.ProcessId();
        EXPECT_GT(third, 0);
        EXPECT_NE(third, second);
        // The last request's worker is reaped while nothing is asked; after the quiet spell the
        // ready one, warmed, is replaced by a slim one, and the template ends.
        EXPECT_TRUE(WaitUntil([&] {
            worker.RestWhenQuiet();
            return IsGone(second);
        }));
        EXPECT_EQ(worker.ProcessId(), third);
        std::this_thread::sleep_for(400ms);
        worker.RestWhenQuiet();
        const pid_t slim = worker.ProcessId();
        EXPECT_GT(slim, 0);
        EXPECT_NE(slim, third);
        EXPECT_TRUE(IsGone(third));
        ExpectSecondTenDrawn(worker);
        ExpectSecondTenDrawn(worker);  // its worker made by the template started anew
        EXPECT_TRUE(IsGone(slim));
    }
    EXPECT_TRUE(NoChildLeft()) << "a worker outlived its owner";
    EXPECT_TRUE(ErrorRecords().empty());
}

// The ready worker warms the heap that the requests before took, in huge pages where the system
// gives them; for like requests in a row it keeps warming as much, rather than every other worker
// warming half and its request faulting in the rest.
TEST_F(CaptureWorkerTest, ForLikeRequestsEachReadyWorkerWarmsTheHeapTheyTakeInHugePages) {
    CaptureWorker worker(60s, ZELKAR_EXE_PATH, 1h);
    worker.StartAhead();
    const std::string output = m_out / "4k.bmp";
    std::vector<std::size_t> warmed;
    for (int request = 0; request < 6; ++request) {
        CreateThumbnail(FixtureVideo("hevc_2160p_4.mp4").c_str(), output.c_str(), worker);
        const pid_t ready = worker.ProcessId();
        warmed.push_back(WarmedBytesOf(ready));
        if (request == 1 && HugePagesOnRequest()) {
            EXPECT_GE(MemoryOf(ready, "AnonHugePages"), warmed.back() / 2);
        }
    }
    // The worker ready after the first request was made before any request was measured.
    const std::size_t taken = warmed[1];
    EXPECT_GT(taken, warmed[0] + (std::size_t{16} << 20));
    for (std::size_t request = 2; request < warmed.size(); ++request) {
        EXPECT_GE(warmed[request], taken - taken / 10) << "after request " << request + 1;
    }
    EXPECT_TRUE(ErrorRecords().empty());
}

TEST_F(CaptureWorkerTest, AfterAFailedCaptureAFreshWorkerIsReady) {
    ::setenv("ZELKAR_FAKE_WORKER", "exit", 1);
    CaptureWorker worker(10s, ZELKAR_FAKE_WORKER_PATH, 100ms);
    worker.StartAhead();
    const pid_t failed = worker.ProcessId();
    const std::string output = m_out / "fake.bmp";
    CreateThumbnail(FixtureVideo("seconds_10.mp4").c_str(), output.c_str(), worker);
    EXPECT_TRUE(IsGone(failed));
    const pid_t ready = worker.ProcessId();
    EXPECT_GT(ready, 0);
    EXPECT_NE(ready, failed);
    ::unsetenv("ZELKAR_FAKE_WORKER");
}

struct FakeCase {
    const char* mode;
    std::vector<LogRecord> info;
    std::vector<LogRecord> errors;
};

TEST_F(CaptureWorkerTest, AWorkerThatAnswersWhatTheCaptureCannotWriteIsEnded) {
    const LogRecord start = Record(kSaveZelkar, 138, "VideoThreadMain start");
    const LogRecord malformed = WorkerRecord(4, "Capture worker ended: malformed answer");
    const FakeCase cases[] = {
        {"unknown-kind", {start}, {malformed}},
        {"oversized", {}, {malformed}},
        {"forged-record", {}, {malformed}},
        {"foreign-function", {}, {malformed}},
        {"foreign-line", {}, {malformed}},
        {"foreign-text", {}, {malformed}},
        {"small-canvas", {}, {malformed}},
        {"request-kind", {}, {malformed}},
        {"exit", {start}, {WorkerRecord(3, "Capture worker died: exit status 3")}},
        {"half-record", {}, {WorkerRecord(3, "Capture worker died: exit status 0")}},
        {"silent", {}, {WorkerRecord(2, "Capture worker ended: no picture within 1000 ms")}},
    };
    for (const FakeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        SetUp();
        ::setenv("ZELKAR_FAKE_WORKER", c.mode, 1);
        CaptureWorker worker(1000ms, ZELKAR_FAKE_WORKER_PATH);
        worker.StartAhead();
        const pid_t serving = worker.ProcessId();
        const std::string output = m_out / "fake.bmp";
        const Clock::time_point requested = Clock::now();
        CreateThumbnail(FixtureVideo("seconds_10.mp4").c_str(), output.c_str(), worker);
        EXPECT_LE(Clock::now() - requested, 2s);
        EXPECT_EQ(InfoRecords(), c.info);
        EXPECT_EQ(ErrorRecords(), c.errors);
        const auto bmp = BmpFile::Read(output);
        ASSERT_TRUE(bmp.has_value());
        ExpectBlackCanvas(*bmp);
        EXPECT_TRUE(IsGone(serving));
    }
    ::unsetenv("ZELKAR_FAKE_WORKER");
}

TEST_F(CaptureWorkerTest, TheCanvasAWorkerDrewIsTheOneWritten) {
    ::setenv("ZELKAR_FAKE_WORKER", "white", 1);
    CaptureWorker worker(10s, ZELKAR_FAKE_WORKER_PATH);
    const std::string output = m_out / "white.bmp";
    CreateThumbnail(FixtureVideo("seconds_10.mp4").c_str(), output.c_str(), worker);
    ::unsetenv("ZELKAR_FAKE_WORKER");
    const auto bmp = BmpFile::Read(output);
    ASSERT_TRUE(bmp.has_value());
    ExpectPictureIn(*bmp, kWholeCanvas, Rgb{255, 255, 255});
    EXPECT_EQ(InfoRecords(),
              std::vector<LogRecord>{Record(kSaveZelkar, 138, "VideoThreadMain start")});
    EXPECT_TRUE(ErrorRecords().empty());
}

// Standard error of this process, caught in a file for the owner's lifetime.
class CaughtStandardError {
public:
    explicit CaughtStandardError(const std::string& path) : m_path(path) {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~CaughtStandardError() { Release(); }
    std::string Release() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
        return ReadFileText(m_path);
    }

private:
    std::string m_path;
    int m_saved = -1;
};

TEST_F(CaptureWorkerTest, FFmpegsMessagesOfARequestAreCutAfterTheFirstLines) {
    ::setenv("ZELKAR_FAKE_WORKER", "flood", 1);
    CaptureWorker worker(10s, ZELKAR_FAKE_WORKER_PATH);
    CaughtStandardError caught(m_out / "stderr.txt");
    CreateThumbnail(FixtureVideo("seconds_10.mp4").c_str(), (m_out / "flood.bmp").c_str(), worker);
    const std::string printed = caught.Release();
    ::unsetenv("ZELKAR_FAKE_WORKER");
    std::string expected;
    for (int line = 0; line < 50; ++line) {
        expected += "message " + std::to_string(line) + "\n";
    }
    expected += "zelkar: 70 more lines of FFmpeg's messages dropped\n";
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(InfoRecords(),
              std::vector<LogRecord>{Record(kSaveZelkar, 138, "VideoThreadMain start")});
    EXPECT_TRUE(ErrorRecords().empty()) << "the picture still counts";
}

TEST_F(CaptureWorkerTest, TheWorkersCanvasIsTheOneDrawnHereInEveryDepth) {
    for (const char* depth : {"1", "8", "15", "16", "24"}) {
        SCOPED_TRACE(depth);
        ScopedEnv setting("ZELKAR_DISPLAY_DEPTH", depth);
        CaptureWorker worker(60s, ZELKAR_EXE_PATH);
        const std::string here = m_out / "here.bmp";
        const std::string there = m_out / "there.bmp";
        CreateThumbnail(FixtureVideo("portrait_12.mp4").c_str(), here.c_str());
        CreateThumbnail(FixtureVideo("portrait_12.mp4").c_str(), there.c_str(), worker);
        EXPECT_EQ(ReadFileBytes(there), ReadFileBytes(here));
    }
}

// A worker decodes with threads under its lock-down, into pictures it does not clear first.
TEST_F(CaptureWorkerTest, TheWorkersCanvasIsTheOneDrawnHereForEveryDecoder) {
    CaptureWorker worker(60s, ZELKAR_EXE_PATH);
    for (const char* video :
         {"hevc_2160p_4.mp4", "enc_hevc_cra.mp4", "hdr10_pq.mkv", "enc_vp9_altref.webm",
          "enc_av1_hidden.mkv", "enc_mpeg4_bframes.avi", "enc_h264_interlaced.mkv"}) {
        SCOPED_TRACE(video);
        const std::string here = m_out / "here.bmp";
        const std::string there = m_out / "there.bmp";
        CreateThumbnail(FixtureVideo(video).c_str(), here.c_str());
        CreateThumbnail(FixtureVideo(video).c_str(), there.c_str(), worker);
        EXPECT_EQ(ReadFileBytes(there), ReadFileBytes(here));
    }
}

// Covers and encrypted packets through the worker: the same canvas and the same records as here
// (an encrypted packet's record is one of line 241, which the helper takes as any other).
TEST_F(CaptureWorkerTest, CoversAndEncryptedVideosGiveTheSameCanvasAndRecordsThroughTheWorker) {
    CaptureWorker worker(60s, ZELKAR_EXE_PATH);
    for (const char* video : {"cover.m4a", "cover_20.mkv", "bear_cbcs_encrypted.mp4"}) {
        SCOPED_TRACE(video);
        const std::string here = m_out / "here.bmp";
        const std::string there = m_out / "there.bmp";
        CaptureLogTest::SetUp();
        CreateThumbnail(FixtureVideo(video).c_str(), here.c_str());
        const std::vector<LogRecord> info = InfoRecords();
        const std::vector<LogRecord> errors = ErrorRecords();
        CaptureLogTest::SetUp();
        CreateThumbnail(FixtureVideo(video).c_str(), there.c_str(), worker);
        EXPECT_EQ(ReadFileBytes(there), ReadFileBytes(here));
        EXPECT_EQ(InfoRecords(), info);
        EXPECT_EQ(ErrorRecords(), errors);
    }
}

TEST_F(CaptureWorkerTest, AVideoThatCannotBeOpenedNeverReachesTheWorker) {
    CaptureWorker worker(10s, ZELKAR_EXE_PATH);
    const std::string missing = m_out / "missing.mp4";
    const std::string output = m_out / "missing.bmp";
    CreateThumbnail(missing.c_str(), output.c_str(), worker);
    EXPECT_EQ(worker.ProcessId(), 0);
    EXPECT_EQ(ErrorRecords(),
              std::vector<LogRecord>{
                  Record(kSaveZelkar, 84, "av_open_input_file Open File Fail " + missing)});
}

}  // namespace
}  // namespace zelkar::test
