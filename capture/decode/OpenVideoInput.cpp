#include "capture/decode/OpenVideoInput.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include "capture/decode/VideoFile.h"

using zelkar::platform::UniqueFd;

namespace {

// The opening parameters every capture has used: a time base of 1/25 for containers that carry
// no timing of their own (raw elementary streams, raw pictures), which those demuxers now take
// as the frame rate setting "framerate". Demuxers without the setting leave it unused.
constexpr const char* kRawStreamFrameRate = "25";

// The video is named to the demuxer as a "file:" address, so that a file name that happens to
// look like "proto:..." is still taken as a file when the demuxer works out the names of files
// the container refers to.
constexpr const char* kFileProtocolPrefix = "file:";

// Every byte the capture reads comes through a descriptor it checked: the video's own, and those
// OpenNamedFile gives for files a container names. Some demuxers open further inputs through
// FFmpeg's protocols instead (a concat list's entries, a subtitle index's data file, an SDP
// file's network streams); a protocol list that names no protocol refuses them all, so none of
// them can make the capture open a pipe, a device or a network address.
constexpr const char* kNoProtocols = "none";

// The demuxers that exist to follow a list of other inputs as a streaming client: an HLS or DASH
// list without its end mark is a live one, which they wait on for further pieces (measured: a
// three-line local HLS list kept a probe waiting past 20 s), and a concat script opens its
// entries through the protocols. A thumbnail is made of a video file, never of such a list.
constexpr std::string_view kRefusedDemuxers[] = {"concat", "dash", "hls"};

bool IsRefusedDemuxer(std::string_view name) {
    for (const std::string_view refused : kRefusedDemuxers) {
        if (name == refused) {
            return true;
        }
    }
    return false;
}

// Every demuxer of the libraries but the refused ones, as FFmpeg's "format_whitelist" takes
// them. FFmpeg checks the list once a demuxer is chosen, before the demuxer reads its header,
// and hands it on to the inputs a demuxer opens inside.
const std::string& PermittedDemuxers() {
    static const std::string strList = [] {
        std::string strNames;
        void* pIterator = nullptr;
        while (const AVInputFormat* pFormat = av_demuxer_iterate(&pIterator)) {
            if (IsRefusedDemuxer(pFormat->name)) {
                continue;
            }
            if (!strNames.empty()) {
                strNames += ',';
            }
            strNames += pFormat->name;
        }
        return strNames;
    }();
    return strList;
}

// The characters of a protocol name in front of ':', as FFmpeg tells an address from a path.
constexpr const char* kProtocolNameChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.";

// The local path an address names: the rest of a "file:" address, or an address without a
// protocol as it stands. Null for any other protocol.
const char* LocalPathOf(const char* lpszUrl) {
    const std::size_t nPrefix = std::strlen(kFileProtocolPrefix);
    if (std::strncmp(lpszUrl, kFileProtocolPrefix, nPrefix) == 0) {
        return lpszUrl + nPrefix;
    }
    const std::size_t nName = std::strspn(lpszUrl, kProtocolNameChars);
    if (nName > 0 && lpszUrl[nName] == ':') {
        return nullptr;
    }
    return lpszUrl;
}

// Opens the container from a reader the caller keeps. On failure FFmpeg has freed the context.
int OpenContainer(AVIOContext* pIo, LPCSTR lpszPath, AVFormatContext** ppFormatCtx) {
    AVFormatContext* pFormatCtx = avformat_alloc_context();
    if (pFormatCtx == nullptr) {
        return AVERROR(ENOMEM);
    }
    pFormatCtx->pb = pIo;
    pFormatCtx->io_open = OpenNamedFile;
    pFormatCtx->io_close2 = CloseNamedFile;

    AVDictionary* pOptions = nullptr;
    av_dict_set(&pOptions, "framerate", kRawStreamFrameRate, 0);
    av_dict_set(&pOptions, "protocol_whitelist", kNoProtocols, 0);
    av_dict_set(&pOptions, "format_whitelist", PermittedDemuxers().c_str(), 0);
    const std::string strUrl = std::string(kFileProtocolPrefix) + lpszPath;
    const int iResult = avformat_open_input(&pFormatCtx, strUrl.c_str(), nullptr, &pOptions);
    av_dict_free(&pOptions);
    *ppFormatCtx = pFormatCtx;
    return iResult;
}

}  // namespace

int VideoInput::Open(LPCSTR lpszPath) {
    UniqueFd fd = OpenVideoFile(lpszPath);
    if (!fd.IsValid()) {
        Close();
        return AVERROR(errno);
    }
    return OpenDescriptor(std::move(fd), lpszPath);
}

int VideoInput::OpenDescriptor(UniqueFd fd, LPCSTR lpszPath) {
    Close();
    m_pIo = NewDescriptorIo(std::move(fd));
    if (!m_pIo) {
        return AVERROR(ENOMEM);
    }
    const int iResult = OpenContainer(m_pIo.get(), lpszPath, &m_pFormatCtx);
    if (iResult != 0) {
        m_pIo.reset();
    }
    return iResult;
}

void VideoInput::Close() {
    if (m_pFormatCtx != nullptr) {
        avformat_close_input(&m_pFormatCtx);
    }
    m_pIo.reset();
}

int OpenNamedFile(AVFormatContext* /*pFormatCtx*/, AVIOContext** ppIo, const char* lpszUrl,
                  int iFlags, AVDictionary** /*ppOptions*/) {
    const char* lpszPath = LocalPathOf(lpszUrl);
    if (lpszPath == nullptr || (iFlags & AVIO_FLAG_WRITE) != 0) {
        return AVERROR(EPERM);
    }
    UniqueFd fd = OpenVideoFile(lpszPath);
    if (!fd.IsValid()) {
        return AVERROR(errno);
    }
    DescriptorIo pIo = NewDescriptorIo(std::move(fd));
    if (!pIo) {
        return AVERROR(ENOMEM);
    }
    *ppIo = pIo.release();
    return 0;
}

int CloseNamedFile(AVFormatContext* /*pFormatCtx*/, AVIOContext* pIo) {
    FreeDescriptorIo(pIo);
    return 0;
}
