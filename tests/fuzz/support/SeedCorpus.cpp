// Writes the seed corpus of a fuzz target into a folder, at build time.
//
//   zelkar_fuzz_seeds records FOLDER    records made by the header encoder, for the message
//                                       socket: the attachment's byte, then the record (the
//                                       window field 0 names the target's dialog)
//   zelkar_fuzz_seeds requests FOLDER   request texts as WM_COPYDATA blocks carry them
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/user/user.h"
#include "platform/user/message_record.h"

namespace {

using namespace zelkar::user;
using Bytes = std::vector<std::uint8_t>;

// Writes the bytes as the whole content of FOLDER/name in binary mode, so no newline translation
// touches them.
void WriteSeed(const std::string& folder, const std::string& name, const Bytes& bytes) {
    // trunc makes a rebuild overwrite a seed whole, so a shorter seed keeps no tail of an older,
    // longer file.
    std::ofstream file(folder + "/" + name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The fuzz target's first byte: what is attached to the record.
enum Attachment : std::uint8_t { kNone = 0, kSealedBlock = 1, kUnsealedBlock = 2, kPipe = 3 };

// A record whose header announces `payloadSize` bytes, of which it carries `body`.
Bytes Record(RequestKind kind, UINT message, std::uint64_t wParam, std::uint64_t lParam,
             const std::string& body = {}, Attachment attachment = kNone,
             std::size_t payloadSize = std::string::npos) {
    RequestHeader header;
    header.kind = kind;
    header.message = message;
    header.wParam = wParam;
    header.lParam = lParam;
    // Left at npos, the header announces exactly the body's size. A given size lets a seed
    // announce more or less than it carries: copydata-truncated announces 4000 bytes for a shorter
    // request, and copydata-sealed-block announces 100000 with no body.
    header.payloadSize =
        static_cast<std::uint32_t>(payloadSize == std::string::npos ? body.size() : payloadSize);
    Bytes record = EncodeRequestHeader(header);
    // The attachment byte goes before the encoded header, so the record proper starts at the
    // seed's second byte.
    record.insert(record.begin(), attachment);
    // The body follows as given, with no zero added, so copydata-terminated appends its own.
    record.insert(record.end(), body.begin(), body.end());
    return record;
}

void WriteRecordSeeds(const std::string& folder) {
    const std::string request = "/home/user/Videos/clip.mp4*/home/user/.cache/clip.bmp";
    // A whole record followed by four bytes that no header announces, so the receiver meets bytes
    // past the frame.
    Bytes trailing = Record(RequestKind::Send, WM_COPYDATA, 0, 1, request);
    trailing.insert(trailing.end(), {'m', 'o', 'r', 'e'});
    // A block beyond what a record carries: the header alone, the block in a memory file.
    constexpr std::size_t kBlock = 100000;
    // Each entry becomes one file of that name in FOLDER.
    const struct {
        const char* name;
        Bytes bytes;
    } seeds[] = {
        {"copydata-request", Record(RequestKind::Send, WM_COPYDATA, 0, 1, request)},
        {"copydata-sealed-block",
         Record(RequestKind::Send, WM_COPYDATA, 0, 1, {}, kSealedBlock, kBlock)},
        {"copydata-unsealed-block",
         Record(RequestKind::Send, WM_COPYDATA, 0, 1, {}, kUnsealedBlock, kBlock)},
        {"copydata-block-missing", Record(RequestKind::Send, WM_COPYDATA, 0, 1, {}, kNone, kBlock)},
        {"copydata-pipe-attached", Record(RequestKind::Send, WM_COPYDATA, 0, 1, request, kPipe)},
        {"copydata-truncated", Record(RequestKind::Send, WM_COPYDATA, 0, 1, request, kNone, 4000)},
        {"copydata-terminated", Record(RequestKind::Send, WM_COPYDATA, 0, 1, request + '\0')},
        {"copydata-empty-block", Record(RequestKind::Send, WM_COPYDATA, 0, 1)},
        {"copydata-no-block", Record(RequestKind::Send, WM_COPYDATA, 0, 0)},
        {"copydata-large", Record(RequestKind::Send, WM_COPYDATA, 0, 1, std::string(2000, 'v'))},
        {"copydata-trailing-bytes", trailing},
        {"settext", Record(RequestKind::Send, WM_SETTEXT, 0, 1, "ZelkarWnd")},
        {"gettext", Record(RequestKind::Send, WM_GETTEXT, 256, 1)},
        {"gettextlength", Record(RequestKind::Send, WM_GETTEXTLENGTH, 0, 0)},
        {"syscommand-close", Record(RequestKind::Send, WM_SYSCOMMAND, SC_CLOSE, 0)},
        {"command-ok", Record(RequestKind::Send, WM_COMMAND, IDOK, 0)},
        {"post-user", Record(RequestKind::Post, WM_USER + 1, 7, 9)},
        {"post-close", Record(RequestKind::Post, WM_CLOSE, 0, 0)},
    };
    for (const auto& seed : seeds) {
        WriteSeed(folder, seed.name, seed.bytes);
    }
}

// Copies every byte of the string, embedded zeros included, and adds none at the end.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

void WriteRequestSeeds(const std::string& folder) {
    using namespace std::string_literals;
    // request-terminated is built with the s suffix so its zero byte and the junk after it stay in
    // the seed. A plain character literal would end the text at the zero.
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

// Writes one kind of seed into the folder named by the second argument, chosen by the first.
// Returns 0, or 2 with a usage line when the arguments match neither kind.
int main(int argc, char** argv) {
    // With any argument count other than two after the program name, kind stays empty and falls
    // through to the usage line, so argv[2] is only read when it exists.
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind == "records") {
        WriteRecordSeeds(argv[2]);
    } else if (kind == "requests") {
        WriteRequestSeeds(argv[2]);
    } else {
        std::fprintf(stderr, "usage: zelkar_fuzz_seeds records|requests FOLDER\n");
        return 2;
    }
    return 0;
}
