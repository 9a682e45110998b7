// Capture workers that misbehave as ZELKAR_FAKE_WORKER says, for the helper's side to be tested
// against: the real template makes them, and each takes the request on descriptor 3 and answers
// with what a worker taken over by a video might send.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/worker/WorkerRecords.h"
#include "capture/worker/WorkerTemplate.h"

using namespace zelkar::capture;

namespace {

constexpr int kSocket = 3;
// A 100 x 100 canvas of 32 bits per pixel, as GetBitmapBits gives it.
constexpr std::size_t kCanvasBytes = 100 * 100 * 4;

// Each send is one record.
void Send(const std::vector<char>& bytes) {
    ::send(kSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// A record of `kind` with `length` bytes of payload.
std::vector<char> Record(std::uint32_t kind, std::size_t length) {
    std::vector<char> record(sizeof(kind) + length, 'r');
    std::memcpy(record.data(), &kind, sizeof(kind));
    return record;
}

std::vector<char> Canvas(std::size_t bytes) {
    const std::vector<char> white(bytes, '\xFF');
    return EncodeChannelRecord(RecordKind::Canvas, white.data(), white.size());
}

const WorkerLogRecord kStart{"CParvelaPlayKelPreview::SaveZelkar", 138, 0, "VideoThreadMain start"};

// One worker of the fake template.
int ServeFake(std::size_t /*warmBytes*/) {
    char request[65536];
    if (::recv(kSocket, request, sizeof(request), 0) <= 0) {
        return 2;
    }
    const char* setting = std::getenv("ZELKAR_FAKE_WORKER");
    const std::string mode = setting != nullptr ? setting : "";
    if (mode == "white") {
        Send(EncodeLogRecord(kStart));
        Send(Canvas(kCanvasBytes));
    } else if (mode == "unknown-kind") {
        Send(EncodeLogRecord(kStart));
        Send(Record(9, 0));
    } else if (mode == "oversized") {
        // Over the largest record the helper takes (the kernel carries up to a send buffer).
        Send(Record(static_cast<std::uint32_t>(RecordKind::Log), 100 * 1024));
    } else if (mode == "forged-record") {
        Send(EncodeLogRecord(
            {kStart.function, 138, 0, "start\r\n20990101 000000:Func=Forged Line=1 x"}));
    } else if (mode == "foreign-line") {
        Send(EncodeLogRecord({kStart.function, 139, 0, kStart.message}));
    } else if (mode == "foreign-text") {
        Send(EncodeLogRecord({kStart.function, 138, 0, "any text under a known line"}));
    } else if (mode == "flood") {
        // More of FFmpeg's messages than a request may print, some lines sent in two pieces,
        // then the picture.
        for (int line = 0; line < 120; ++line) {
            const std::string text = "message " + std::to_string(line) + "\n";
            const std::size_t cut = line % 2 == 0 ? text.size() : 3;
            Send(EncodeChannelRecord(RecordKind::Diagnostic, text.data(), cut));
            if (cut < text.size()) {
                Send(EncodeChannelRecord(RecordKind::Diagnostic, text.data() + cut,
                                         text.size() - cut));
            }
        }
        Send(EncodeLogRecord(kStart));
        Send(Canvas(kCanvasBytes));
    } else if (mode == "foreign-function") {
        Send(EncodeLogRecord({"CZelkarApp::InitInstance", 112, 0, "Parvela Img Start"}));
    } else if (mode == "small-canvas") {
        Send(Canvas(kCanvasBytes - 4));
    } else if (mode == "request-kind") {
        Send(EncodeRequest(32, "/a"));
    } else if (mode == "exit") {
        Send(EncodeLogRecord(kStart));
        return 3;
    } else if (mode == "half-record") {
        // A record arrives whole or not at all: a worker that ends in the middle of its answer
        // leaves nothing of the record it was sending.
        return 0;
    }
    // "silent", and whatever else: wait to be ended.
    for (;;) {
        ::pause();
    }
}

}  // namespace

int main() {
    RunWorkerTemplate(ServeFake);
}
