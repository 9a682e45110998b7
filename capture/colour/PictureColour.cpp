#include "capture/colour/PictureColour.h"

#include "capture/colour/ColourTags.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

int SwscaleMatrixOf(AVColorSpace colorspace) {
    switch (colorspace) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return SWS_CS_ITU601;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        case AVCOL_SPC_FCC:
            return SWS_CS_FCC;
        // swscale has no constant-luminance conversion; the non-constant matrix is the nearest.
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        default:
            return PictureColour::kDefaultMatrix;
    }
}

bool IsYuv(AVPixelFormat format) {
    const AVPixFmtDescriptor* pDescriptor = av_pix_fmt_desc_get(format);
    return pDescriptor != nullptr && pDescriptor->nb_components >= 3 &&
           (pDescriptor->flags & AV_PIX_FMT_FLAG_RGB) == 0;
}

// The formats of JPEG's full-range YUV, which say their range themselves.
bool IsFullRangeFormat(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ411P:
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ444P:
            return true;
        default:
            return false;
    }
}

LightCoding LightCodingOf(const ColourTags& tags) {
    switch (tags.transfer) {
        case AVCOL_TRC_SMPTE2084:
            return LightCoding::Pq;
        case AVCOL_TRC_ARIB_STD_B67:
            return LightCoding::Hlg;
        default:
            return tags.primaries == AVCOL_PRI_BT2020 ? LightCoding::Sdr2020 : LightCoding::Sdr;
    }
}

// The brightest light of the source in nits, as its content light level (MaxCLL) or else its
// mastering display tells; 0 when neither tells a light above reference white (some encoders
// write the mastering peak in the wrong unit).
int PeakNitsOf(const AVFrame* pFrame) {
    constexpr int kLeast = 203;
    const AVFrameSideData* pLevel =
        av_frame_get_side_data(pFrame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
    if (pLevel != nullptr && pLevel->size >= sizeof(AVContentLightMetadata)) {
        const auto* pLight = reinterpret_cast<const AVContentLightMetadata*>(pLevel->data);
        if (pLight->MaxCLL >= kLeast && pLight->MaxCLL <= 10000) {
            return static_cast<int>(pLight->MaxCLL);
        }
    }
    const AVFrameSideData* pDisplay =
        av_frame_get_side_data(pFrame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
    if (pDisplay != nullptr && pDisplay->size >= sizeof(AVMasteringDisplayMetadata)) {
        const auto* pMastering =
            reinterpret_cast<const AVMasteringDisplayMetadata*>(pDisplay->data);
        if (pMastering->has_luminance != 0 && pMastering->max_luminance.den > 0) {
            const double nits = av_q2d(pMastering->max_luminance);
            if (nits >= kLeast && nits <= 10000) {
                return static_cast<int>(nits + 0.5);
            }
        }
    }
    return 0;
}

}  // namespace

PictureColour PictureColour::Of(const AVFrame* pFrame) {
    PictureColour colour;
    const auto format = static_cast<AVPixelFormat>(pFrame->format);
    const ColourTags tags = ColourTags::Of(pFrame);
    colour.light = LightCodingOf(tags);
    if (colour.MapsLight()) {
        colour.primaries = tags.primaries;
        colour.iPeakNits = colour.light == LightCoding::Pq ? PeakNitsOf(pFrame) : 0;
    }
    if (!IsYuv(format)) {
        return colour;  // RGB and grey pictures have no matrix
    }
    colour.iMatrix = SwscaleMatrixOf(tags.matrix);
    // HDR and BT.2020 pictures come with BT.2020's matrix; one that does not name it means it.
    if (colour.iMatrix == kDefaultMatrix && colour.MapsLight()) {
        colour.iMatrix = SWS_CS_BT2020;
    }
    if (IsFullRangeFormat(format)) {
        colour.iRange = 1;
    } else if (tags.range == AVCOL_RANGE_JPEG) {
        colour.iRange = 1;
    } else if (tags.range == AVCOL_RANGE_MPEG) {
        colour.iRange = 0;
    }
    return colour;
}
