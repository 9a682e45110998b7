#include "capture/OpenVideoInput.h"

#include <string>

extern "C" {
#include <libavutil/dict.h>
}

namespace {

// The opening parameters every capture has used: a time base of 1/25 for containers that carry
// no timing of their own (raw elementary streams, raw pictures), which those demuxers now take
// as the frame rate setting "framerate". Demuxers without the setting leave it unused.
constexpr const char* kRawStreamFrameRate = "25";

// The path names a file and nothing else: it is handed to the file protocol as it stands, so a
// request can never make the capture open a network address, a pipe or standard input (which
// would never end), and a file name that happens to look like "proto:..." is still a file. The
// same holds for any file a playlist-like container goes on to open.
constexpr const char* kFileProtocolPrefix = "file:";
constexpr const char* kAllowedProtocols = "file";

}  // namespace

int OpenVideoInput(AVFormatContext** ppFormatCtx, LPCSTR lpszPath) {
    AVDictionary* pOptions = nullptr;
    av_dict_set(&pOptions, "framerate", kRawStreamFrameRate, 0);
    av_dict_set(&pOptions, "protocol_whitelist", kAllowedProtocols, 0);
    const std::string strUrl = std::string(kFileProtocolPrefix) + lpszPath;
    const int iResult = avformat_open_input(ppFormatCtx, strUrl.c_str(), nullptr, &pOptions);
    av_dict_free(&pOptions);
    return iResult;
}
