// Requests to the built zelkar: which texts make a job and with which paths, the error box for
// the malformed ones, the box's modal loop serving further requests, and several copies at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "capture/worker/WorkerLockDown.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/record_socket.h"
#include "platform/kernel/sealed_block.h"
#include "platform/kernel/unique_fd.h"
#include "platform/user/message_record.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LogRecords.h"
#include "tests/support/ProcessStatus.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/WaitUntil.h"
#include "tests/tools/support/ZelkarHelper.h"

namespace zelkar::test {
namespace {

const std::string kVideo = std::string(ZELKAR_FIXTURE_VIDEOS) + "/seconds_10.mp4";
constexpr char kImproperArgument[] = "Encountered an improper argument.";

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class ZelkarRequests : public testing::Test {
protected:
    void SetUp() override {
        m_helper = std::make_unique<ZelkarHelper>(HelperOptions{m_data.Path(), {}, {}, false, {}});
        ASSERT_TRUE(m_helper->Started()) << m_helper->Process().Stderr();
    }

    // Sends a copy-data block straight through the window layer, as the product's program does.
    LRESULT SendBlock(const void* data, DWORD size, ULONG_PTR dwData = 0) {
        COPYDATASTRUCT copyData{dwData, size, const_cast<void*>(data)};
        SetLastError(ERROR_SUCCESS);
        const LRESULT result =
            ::SendMessageA(m_helper->Window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copyData));
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "the request was not delivered";
        return result;
    }
    LRESULT SendText(const std::string& text, ULONG_PTR dwData = 0) {
        return SendBlock(text.c_str(), static_cast<DWORD>(text.size() + 1), dwData);
    }

    std::vector<LogRecord> ErrorRecords() const { return ReadLogRecords(m_helper->ErrorLogPath()); }
    std::vector<LogRecord> InfoRecords() const { return ReadLogRecords(m_helper->InfoLogPath()); }

    // The paths that the jobs since `from` were given for their video, as the capture's error
    // record for a video it cannot open shows them.
    std::vector<std::string> JobVideosSince(std::size_t from) const {
        std::vector<std::string> videos;
        const std::string head = "av_open_input_file Open File Fail ";
        const auto records = ErrorRecords();
        for (std::size_t i = from; i < records.size(); ++i) {
            const std::string& message = records[i].message;
            if (message.rfind(head, 0) == 0) {
                videos.push_back(message.substr(head.size()));
            }
        }
        return videos;
    }

    TempDir m_data;
    TempDir m_files;
    std::unique_ptr<ZelkarHelper> m_helper;
};

TEST_F(ZelkarRequests, EveryWellFormedFormMakesOneJobWithItsTwoPaths) {
    const std::string video = m_files / "missing video.mp4";
    const std::string output = m_files / "out.bmp";
    struct Form {
        const char* what;
        std::string block;  // sent as it stands: its zero byte, if any, is part of it
        ULONG_PTR dwData;
    };
    const std::string nul(1, '\0');
    const Form forms[] = {
        {"video*output", video + "*" + output + nul, 0},
        {"separator in front", "*" + video + "*" + output + nul, 0},
        {"separator behind", video + "*" + output + "*" + nul, 0},
        {"separators repeated", "**" + video + "***" + output + "**" + nul, 0},
        {"any dwData", video + "*" + output + nul, 0xDEADBEEF},
        {"bytes after the zero byte", video + "*" + output + nul + "*x" + nul + "junk", 0},
        {"a block without a zero byte ends at its end", video + "*" + output, 0},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        std::filesystem::remove(output);
        const std::size_t before = ErrorRecords().size();
        EXPECT_EQ(SendBlock(form.block.data(), static_cast<DWORD>(form.block.size()), form.dwData),
                  0);
        EXPECT_EQ(JobVideosSince(before), std::vector<std::string>{video});
        EXPECT_TRUE(std::filesystem::exists(output)) << "the job writes the canvas as created";
    }
    EXPECT_EQ(CountOf(m_helper->Process().Stderr(), kImproperArgument), 0u);
}

TEST_F(ZelkarRequests, ARealVideoIsDrawnAndSpacesNextToTheSeparatorStayInThePaths) {
    // Relative paths lead from the helper's current folder; the spaces around "*" belong to
    // the paths, so the video is "clip.mp4 " and the output " thumb.bmp".
    TempDir work;
    std::filesystem::copy_file(kVideo, work / "clip.mp4 ");
    ZelkarHelper helper({m_data.Path(), {}, {}, false, work.Path()});
    ASSERT_TRUE(helper.Started());

    EXPECT_EQ(helper.Request({"--text", "clip.mp4 * thumb.bmp"}).exitCode, 0);
    const auto pixel = BmpCentrePixel(work / " thumb.bmp");
    ASSERT_TRUE(pixel.has_value());
    EXPECT_FALSE(pixel->IsBlack()) << "a picture of the video was drawn";
    EXPECT_FALSE(std::filesystem::exists(work / "thumb.bmp"));
    EXPECT_EQ(helper.Quit(), 0);
}

TEST_F(ZelkarRequests, MalformedFormsShowTheErrorBoxAndMakeNoJob) {
    const std::string video = m_files / "v.mp4";
    struct Form {
        const char* what;
        std::optional<std::string> block;  // none: a null lpData with cbData 0
    };
    const std::string nul(1, '\0');
    const Form forms[] = {
        {"no separator", video + nul},
        {"only a separator", "*" + nul},
        {"only separators", "****" + nul},
        {"one path between separators", "*" + video + "*" + nul},
        {"an empty text", nul},
        {"the second path behind the zero byte", video + nul + "*" + video + ".bmp" + nul},
        // A file name may hold the separator: with a third piece nobody can tell which piece
        // is the output, and a video named "x*victim" must not pick "victim" as one.
        {"a third piece", video + "*" + video + ".bmp*third.bmp" + nul},
        {"a video whose name holds the separator",
         video + "*" + (m_files / "victim.txt") + "*" + video + ".bmp" + nul},
        {"a null block", std::nullopt},
    };
    std::size_t boxes = 0;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        const auto infoBefore = InfoRecords().size();
        const LRESULT result =
            form.block ? SendBlock(form.block->data(), static_cast<DWORD>(form.block->size()))
                       : SendBlock(nullptr, 0);
        EXPECT_EQ(result, 0);
        // By default nobody can see a box: it says "<caption>: <text>" on standard error.
        EXPECT_EQ(
            CountOf(m_helper->Process().Stderr(), std::string("zelkar: ") + kImproperArgument),
            ++boxes);
        EXPECT_EQ(InfoRecords().size(), infoBefore);
        EXPECT_TRUE(ErrorRecords().empty());
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_files.Path()));
}

TEST_F(ZelkarRequests, TheErrorBoxHoldsTheSenderAndServesARequestMadeWhileOpen) {
    ZelkarHelper helper({m_data.Path(), {}, {}, true, {}});
    ASSERT_TRUE(helper.Started());

    auto refused = StartRequestTool({"--window", helper.WindowText(), "--text", "no-separator"});
    std::optional<zelkar::user::PublishedWindow> box;
    ASSERT_TRUE(WaitUntil([&] {
        for (auto& window : helper.OtherWindows()) {
            // A box is shown once its controls exist; before that its entry has none.
            if (window.isMessageBox && window.visible) {
                box = std::move(window);
                return true;
            }
        }
        return false;
    }));
    EXPECT_EQ(box->title, "zelkar");
    EXPECT_EQ(box->boxType, MB_ICONSTOP | MB_OK);
    EXPECT_EQ(box->owner, helper.Window());
    const auto text = std::find_if(box->children.begin(), box->children.end(),
                                   [](const auto& child) { return child.id == 0xFFFF; });
    ASSERT_NE(text, box->children.end());
    EXPECT_EQ(text->text, kImproperArgument);

    // A request sent while the box is open is served in full inside the box's loop.
    const std::string output = m_files / "inside.bmp";
    EXPECT_EQ(helper.Request({kVideo, output}).exitCode, 0);
    const auto pixel = BmpCentrePixel(output);
    ASSERT_TRUE(pixel.has_value());
    EXPECT_FALSE(pixel->IsBlack());
    EXPECT_TRUE(refused->IsRunning()) << "the refused sender waits for the box";

    EXPECT_EQ(RunRequestTool({"--dismiss", "zelkar"}).exitCode, 0);
    EXPECT_EQ(refused->WaitExit(kPatience), 0);
    EXPECT_TRUE(WaitUntil([&] { return helper.OtherWindows().empty(); }));
    EXPECT_EQ(helper.Quit(), 0);
}

TEST_F(ZelkarRequests, TwoCopiesServeSideBySideAndTheirRecordsStayWhole) {
    ZelkarHelper second({m_data.Path(), {}, {}, false, {}});
    ASSERT_TRUE(second.Started());
    ASSERT_NE(second.Window(), m_helper->Window());

    constexpr int kRequestsEach = 6;
    const auto serve = [&](const ZelkarHelper& helper, const std::string& name, int* failures) {
        for (int i = 0; i < kRequestsEach; ++i) {
            const std::string output = m_files / (name + std::to_string(i) + ".bmp");
            if (helper.Request({kVideo, output}).exitCode != 0) {
                ++*failures;
            }
        }
    };
    int failuresFirst = 0;
    int failuresSecond = 0;
    std::thread first([&] { serve(*m_helper, "first", &failuresFirst); });
    serve(second, "second", &failuresSecond);
    first.join();
    EXPECT_EQ(failuresFirst, 0);
    EXPECT_EQ(failuresSecond, 0);

    const auto records = InfoRecords();
    std::size_t banners = 0;
    for (const auto& record : records) {
        // A whole record: its own head and its own line end.
        EXPECT_NE(record.line, -1) << record.message;
        EXPECT_TRUE(record.crlf) << record.message;
        banners += record.message.rfind("Parvela Img Start", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(banners, 2u);
    EXPECT_EQ(
        std::count_if(records.begin(), records.end(),
                      [](const LogRecord& r) { return r.message == "VideoThreadMain start"; }),
        2 * kRequestsEach);
    EXPECT_EQ(second.Quit(), 0);
}

// What came back for a record written straight to a message socket.
enum class SocketAnswer { CannotConnect, Dropped, Refused, Served };

// A connection to the socket at `path`, or -1. Only system calls, so a child process between
// fork and exit may use it.
int ConnectToSocket(const char* path) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    for (std::size_t i = 0; path[i] != '\0' && i + 1 < sizeof address.sun_path; ++i) {
        address.sun_path[i] = path[i];
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes `bytes` as one record to the socket at `path` and reads the reply header, if any. Only
// system calls and plain decoding, so a child process between fork and exit may use it.
SocketAnswer WriteToSocket(const char* path, const std::uint8_t* bytes, std::size_t size) {
    const int fd = ConnectToSocket(path);
    if (fd < 0) {
        return SocketAnswer::CannotConnect;
    }
    // The receiver may have closed already: no SIGPIPE for this process.
    [[maybe_unused]] const ssize_t written = ::send(fd, bytes, size, MSG_NOSIGNAL);
    std::uint8_t head[zelkar::user::kReplyHeaderSize];
    std::size_t got = 0;
    for (ssize_t n; got < sizeof head && (n = ::read(fd, head + got, sizeof head - got)) > 0;) {
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got < sizeof head) {
        return SocketAnswer::Dropped;
    }
    const auto reply = zelkar::user::DecodeReplyHeader(head);
    return reply && reply->status == zelkar::user::ReplyStatus::Ok ? SocketAnswer::Served
                                                                   : SocketAnswer::Refused;
}

TEST_F(ZelkarRequests, AProcessOfAnotherUserCannotSend) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to start a sender under another user id (65534)";
    }
    // A well-formed request record, as the layer would send it.
    const std::string output = m_files / "foreign.bmp";
    const std::string text = kVideo + "*" + output;
    zelkar::user::RequestHeader header;
    header.hwnd = reinterpret_cast<std::uintptr_t>(m_helper->Window());
    header.message = WM_COPYDATA;
    header.lParam = 1;  // the block is there
    header.payloadSize = static_cast<std::uint32_t>(text.size() + 1);
    std::vector<std::uint8_t> record = zelkar::user::EncodeRequestHeader(header);
    record.insert(record.end(), text.begin(), text.end());
    record.push_back(0);
    const std::string socketPath = zelkar::user::MessageSocketPath(m_helper->Process().Pid());
    ASSERT_FALSE(socketPath.empty());

    // The child takes user id 65534 for everything but file access, which stays root's so that
    // it reaches the private session folder: the helper's own check of its peer must refuse it.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(65534, 65534, 0) != 0 || ::setresuid(65534, 65534, 0) != 0) {
            ::_exit(10);
        }
        ::setfsuid(0);
        if (static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) != 0) {
            ::_exit(11);
        }
        const SocketAnswer answer = WriteToSocket(socketPath.c_str(), record.data(), record.size());
        ::_exit(answer == SocketAnswer::CannotConnect ? 12
                : answer == SocketAnswer::Served      ? 1
                                                      : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "10/11: could not switch users, 12: could not connect, "
                                         "1: the helper answered the other user";
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_TRUE(ErrorRecords().empty()) << "no job ran";

    // The same record from this user is served.
    EXPECT_EQ(WriteToSocket(socketPath.c_str(), record.data(), record.size()),
              SocketAnswer::Served);
    EXPECT_TRUE(std::filesystem::exists(output));
}

TEST_F(ZelkarRequests, GarbageOnItsSocketLeavesItServing) {
    const std::string socketPath = zelkar::user::MessageSocketPath(m_helper->Process().Pid());
    ASSERT_FALSE(socketPath.empty());
    const auto sendRaw = [&](const std::vector<std::uint8_t>& bytes) {
        const SocketAnswer answer = WriteToSocket(socketPath.c_str(), bytes.data(), bytes.size());
        EXPECT_TRUE(answer == SocketAnswer::Dropped || answer == SocketAnswer::Refused);
    };

    zelkar::user::RequestHeader oversized;
    oversized.hwnd = reinterpret_cast<std::uintptr_t>(m_helper->Window());
    oversized.message = WM_COPYDATA;
    oversized.payloadSize = static_cast<std::uint32_t>(zelkar::user::kMaxMessagePayload + 1);
    auto truncated = oversized;
    truncated.payloadSize = 100;
    std::vector<std::uint8_t> truncatedRecord = zelkar::user::EncodeRequestHeader(truncated);
    truncatedRecord.resize(truncatedRecord.size() + 10, '*');

    const std::vector<std::vector<std::uint8_t>> garbage = {
        std::vector<std::uint8_t>(3, 0xFF),
        std::vector<std::uint8_t>(4096, 0x5A),
        zelkar::user::EncodeRequestHeader(oversized),
        truncatedRecord,
    };
    const std::string output = m_files / "after.bmp";
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        SCOPED_TRACE(i);
        sendRaw(garbage[i]);
        std::filesystem::remove(output);
        EXPECT_EQ(m_helper->Request({kVideo, output}).exitCode, 0);
    }
    EXPECT_TRUE(m_helper->Process().IsRunning());
    EXPECT_EQ(CountOf(m_helper->Process().Stderr(), kImproperArgument), 0u);
}

// Many senders that ask for a box and hang up at once. One box opens; while it is open every
// further one is answered at once (the error box saying its text on standard error), so the
// helper holds no more than its table of connections and little memory for them, and a request
// made right after is served inside the open box's loop.
TEST_F(ZelkarRequests, SendersOfBoxesThatHangUpGetOneBoxAndLeaveTheHelperServing) {
    constexpr int kSenders = 600;
    const std::string nul(1, '\0');
    struct Case {
        const char* what;
        bool waitBoxes;  // the error box waits only with ZELKAR_BOXES=wait; the About box always
        UINT message;
        WPARAM wParam;
        std::string block;  // the WM_COPYDATA text
        const char* boxTitle;
        int linesOnStandardError;
    };
    const Case cases[] = {
        {"About boxes", false, WM_SYSCOMMAND, 0x0010, "", "About Zelkar", 0},
        {"error boxes", true, WM_COPYDATA, 0, "no separator" + nul, "zelkar", kSenders - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZelkarHelper helper({m_data.Path(), {}, {}, c.waitBoxes, {}});
        ASSERT_TRUE(helper.Started());
        const pid_t pid = helper.Process().Pid();
        // What a request costs the helper is there before the count starts.
        ASSERT_EQ(helper.Request({kVideo, m_files / "before.bmp"}).exitCode, 0);
        const long descriptorsBefore = OpenDescriptorCount(pid);
        const long residentBefore = StatusKb(pid, "VmRSS");

        zelkar::user::RequestHeader header;
        header.hwnd = reinterpret_cast<std::uintptr_t>(helper.Window());
        header.message = c.message;
        header.wParam = c.wParam;
        header.lParam = c.block.empty() ? 0 : 1;
        header.payloadSize = static_cast<std::uint32_t>(c.block.size());
        std::vector<std::uint8_t> record = zelkar::user::EncodeRequestHeader(header);
        record.insert(record.end(), c.block.begin(), c.block.end());
        const std::string socketPath = zelkar::user::MessageSocketPath(pid);
        for (int i = 0; i < kSenders; ++i) {
            const platform::UniqueFd fd(ConnectToSocket(socketPath.c_str()));
            ASSERT_TRUE(fd.IsValid()) << i;
            ASSERT_EQ(::send(fd.Get(), record.data(), record.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(record.size()));
        }  // each hangs up at once

        // Behind all of them: answered once they have all been taken.
        const std::string output = m_files / "after.bmp";
        EXPECT_EQ(helper.Request({kVideo, output}).exitCode, 0);
        EXPECT_TRUE(BmpCentrePixel(output).has_value());
        const long descriptorsGrown = OpenDescriptorCount(pid) - descriptorsBefore;
        const long residentGrown = StatusKb(pid, "VmRSS") - residentBefore;
        std::printf("%s: %ld descriptors and %ld kB more than before\n", c.what,
                    descriptorsGrown, residentGrown);
        EXPECT_LE(descriptorsGrown, 70);
#ifndef ZELKAR_ADDRESS_SANITIZER  // its allocator keeps freed memory in quarantine
        EXPECT_LE(residentGrown, 32 * 1024);
#endif
        const auto boxes = helper.OtherWindows();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes.front().title, c.boxTitle);
        EXPECT_EQ(CountOf(helper.Process().Stderr(), std::string("zelkar: ") + kImproperArgument),
                  static_cast<std::size_t>(c.linesOnStandardError));

        EXPECT_EQ(RunRequestTool({"--dismiss", c.boxTitle}).exitCode, 0);
        EXPECT_TRUE(WaitUntil([&] { return helper.OtherWindows().empty(); }));
        EXPECT_EQ(helper.Quit(), 0);
    }
}

// More connections than the helper keeps, each sending nothing: a request made while they are
// all held is served, and each of them is closed unanswered.
TEST_F(ZelkarRequests, StalledConnectionsNeitherShutOutARequestNorStay) {
    const std::string socketPath = zelkar::user::MessageSocketPath(m_helper->Process().Pid());
    ASSERT_FALSE(socketPath.empty());
    constexpr std::size_t kStalled = 100;
    std::vector<platform::UniqueFd> stalled;
    for (std::size_t i = 0; i < kStalled; ++i) {
        stalled.emplace_back(ConnectToSocket(socketPath.c_str()));
        ASSERT_TRUE(stalled.back().IsValid());
    }

    const std::string output = m_files / "while-stalled.bmp";
    const ProgramResult request = m_helper->Request({kVideo, output});
    EXPECT_EQ(request.exitCode, 0) << request.err;
    EXPECT_TRUE(std::filesystem::exists(output));

    for (std::size_t i = 0; i < kStalled; ++i) {
        SCOPED_TRACE(i);
        pollfd entry{stalled[i].Get(), POLLIN, 0};
        ASSERT_EQ(::poll(&entry, 1, static_cast<int>(kPatience.count())), 1) << "still open";
        std::uint8_t byte = 0;
        EXPECT_LE(::recv(stalled[i].Get(), &byte, 1, 0), 0) << "answered";
    }
}

// Many connections each sending a block of the largest size, in a sealed memory file: what the
// helper holds for them stays bounded, at its peak too, and is given back once they are
// answered. The bounds leave room for everything else but a block per connection. (The blocks
// begin with a zero byte: the request text is empty, which the helper refuses with its box.)
TEST_F(ZelkarRequests, LargestBlocksTakeBoundedMemoryThatIsGivenBack) {
#ifdef ZELKAR_ADDRESS_SANITIZER  // the helper is built as this test is
    GTEST_SKIP() << "AddressSanitizer's allocator keeps freed memory in quarantine and does not "
                    "hand it back on malloc_trim: resident memory says nothing of the helper's";
#endif
    constexpr long kMiB = 1024;  // in kB, as /proc gives them
    const pid_t pid = m_helper->Process().Pid();
    const std::string socketPath = zelkar::user::MessageSocketPath(pid);
    ASSERT_FALSE(socketPath.empty());
    const long before = StatusKb(pid, "VmRSS");
    ASSERT_GT(before, 0);

    zelkar::user::RequestHeader header;
    header.hwnd = reinterpret_cast<std::uintptr_t>(m_helper->Window());
    header.message = WM_COPYDATA;
    header.lParam = 1;
    header.payloadSize = static_cast<std::uint32_t>(zelkar::user::kMaxMessagePayload);
    const std::vector<std::uint8_t> head = zelkar::user::EncodeRequestHeader(header);
    std::vector<std::uint8_t> largest(header.payloadSize, 'h');
    largest[0] = 0;
    // One memory file for every sender: the helper reads each copy anew.
    const platform::UniqueFd block = platform::SealBlock(largest.data(), largest.size());
    ASSERT_TRUE(block.IsValid());
    // Two rounds: memory that the first one left to the allocator would be taken again by the
    // second instead of coming back to the system.
    constexpr std::size_t kSenders = 60;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<platform::UniqueFd> connections;
        for (std::size_t i = 0; i < kSenders; ++i) {
            connections.emplace_back(ConnectToSocket(socketPath.c_str()));
            ASSERT_TRUE(connections.back().IsValid());
            ASSERT_TRUE(platform::SendRecord(connections.back().Get(), head.data(), head.size(),
                                             block.Get()));
        }
        for (std::size_t i = 0; i < kSenders; ++i) {
            SCOPED_TRACE(i);
            pollfd entry{connections[i].Get(), POLLIN, 0};
            ASSERT_EQ(::poll(&entry, 1, static_cast<int>(kPatience.count())), 1) << "unanswered";
        }
    }
    const std::string output = m_files / "after.bmp";
    EXPECT_EQ(m_helper->Request({kVideo, output}).exitCode, 0);

    const long peak = StatusKb(pid, "VmHWM") - before;
    const long kept = StatusKb(pid, "VmRSS") - before;
    std::printf("resident beyond the %ld MiB before: %ld MiB at the peak, %ld MiB after\n",
                before / kMiB, peak / kMiB, kept / kMiB);
    EXPECT_LT(peak, 96 * kMiB) << "held at the peak";
    EXPECT_LT(kept, 16 * kMiB) << "kept after they were dropped";
}

}  // namespace
}  // namespace zelkar::test
