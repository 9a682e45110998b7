#include "capture/decode/EncryptedPacket.h"

#include <memory>

extern "C" {
#include <libavutil/encryption_info.h>
}

namespace {

struct EncryptionInfoFree {
    void operator()(AVEncryptionInfo* pInfo) const { av_encryption_info_free(pInfo); }
};

bool HasProtectedBytes(const AVEncryptionInfo& info) {
    if (info.subsample_count == 0) {
        return true;  // the whole sample is encrypted
    }
    for (unsigned int i = 0; i < info.subsample_count; ++i) {
        if (info.subsamples[i].bytes_of_protected_data > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsEncryptedPacket(const AVPacket* pPacket) {
    std::size_t nSize = 0;
    const std::uint8_t* pSideData =
        av_packet_get_side_data(pPacket, AV_PKT_DATA_ENCRYPTION_INFO, &nSize);
    if (pSideData == nullptr) {
        return false;
    }
    const std::unique_ptr<AVEncryptionInfo, EncryptionInfoFree> info(
        av_encryption_info_get_side_data(pSideData, nSize));
    // Information that cannot be read still says the packet is encrypted.
    return info == nullptr || HasProtectedBytes(*info);
}
