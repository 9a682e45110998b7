// Writes the seed corpus of a fuzz target into a folder, at build time.
//
//   zelkar_fuzz_seeds frames FOLDER     frames made by the frame encoder, for the message socket
//                                       (the window field 0 names the target's dialog)
//   zelkar_fuzz_seeds requests FOLDER   request texts as WM_COPYDATA blocks carry them
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/user/user.h"
#include "platform/user/wire_frame.h"

namespace {

using namespace zelkar::user;
using Bytes = std::vector<std::uint8_t>;

void WriteSeed(const std::string& folder, const std::string& name, const Bytes& bytes) {
    std::ofstream file(folder + "/" + name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Bytes Frame(FrameKind kind, UINT message, std::uint64_t wParam, std::uint64_t lParam,
            const std::string& body = {}) {
    FrameHeader header;
    header.kind = kind;
    header.message = message;
    header.wParam = wParam;
    header.lParam = lParam;
    header.payloadSize = static_cast<std::uint32_t>(body.size());
    Bytes frame = EncodeFrameHeader(header);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

void WriteFrameSeeds(const std::string& folder) {
    const std::string request = "/home/user/Videos/clip.mp4*/home/user/.cache/clip.bmp";
    Bytes trailing = Frame(FrameKind::Send, WM_COPYDATA, 0, 1, request);
    trailing.insert(trailing.end(), {'m', 'o', 'r', 'e'});
    const struct {
        const char* name;
        Bytes bytes;
    } seeds[] = {
        {"copydata-request", Frame(FrameKind::Send, WM_COPYDATA, 0, 1, request)},
        {"copydata-terminated", Frame(FrameKind::Send, WM_COPYDATA, 0, 1, request + '\0')},
        {"copydata-empty-block", Frame(FrameKind::Send, WM_COPYDATA, 0, 1)},
        {"copydata-no-block", Frame(FrameKind::Send, WM_COPYDATA, 0, 0)},
        {"copydata-large", Frame(FrameKind::Send, WM_COPYDATA, 0, 1, std::string(2000, 'v'))},
        {"copydata-trailing-bytes", trailing},
        {"settext", Frame(FrameKind::Send, WM_SETTEXT, 0, 1, "ZelkarWnd")},
        {"gettext", Frame(FrameKind::Send, WM_GETTEXT, 256, 1)},
        {"gettextlength", Frame(FrameKind::Send, WM_GETTEXTLENGTH, 0, 0)},
        {"syscommand-close", Frame(FrameKind::Send, WM_SYSCOMMAND, SC_CLOSE, 0)},
        {"command-ok", Frame(FrameKind::Send, WM_COMMAND, IDOK, 0)},
        {"post-user", Frame(FrameKind::Post, WM_USER + 1, 7, 9)},
        {"post-close", Frame(FrameKind::Post, WM_CLOSE, 0, 0)},
    };
    for (const auto& seed : seeds) {
        WriteSeed(folder, seed.name, seed.bytes);
    }
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

void WriteRequestSeeds(const std::string& folder) {
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::string text;
    } seeds[] = {
        {"request", "/home/user/Videos/clip.mp4*/home/user/.cache/clip.bmp"},
        {"request-terminated", "/v/a.mp4*/o/a.bmp\0junk*after*the*end"s},
        {"windows-paths", "C:\\Videos\\film.avi*C:\\Temp\\film.bmp"},
        {"one-path", "/v/only.mp4"},
        {"stars", "**/v/a.mp4***/o/a.bmp**extra*"},
        {"eight-bit", "/v/\xe6\x98\xa0\xe7\x94\xbb.mp4*/o/\x83\x65\x83\x58\x83\x67.bmp"},
        {"control-bytes", "/v/a\r\nb.mp4*/o/\tx\x7f.bmp"},
        {"format-directives", "/v/%s%n%x.mp4*/o/%d.bmp"},
    };
    for (const auto& seed : seeds) {
        WriteSeed(folder, seed.name, Text(seed.text));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind == "frames") {
        WriteFrameSeeds(argv[2]);
    } else if (kind == "requests") {
        WriteRequestSeeds(argv[2]);
    } else {
        std::fprintf(stderr, "usage: zelkar_fuzz_seeds frames|requests FOLDER\n");
        return 2;
    }
    return 0;
}
