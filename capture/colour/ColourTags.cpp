#include "capture/colour/ColourTags.h"

#include <cstring>
#include <type_traits>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// The integer an enumeration field holds, read without loading it as the enumeration.
template <typename Enum>
int StoredValue(const Enum& field) {
    static_assert(std::is_enum_v<Enum>);
    std::underlying_type_t<Enum> value{};
    std::memcpy(&value, &field, sizeof value);
    return static_cast<int>(value);
}

// The field's value when FFmpeg names it (the enumeration's count bounds the names, and the
// name function is null for the gaps between them), else `unspecified`.
template <typename Enum>
Enum NamedOr(const Enum& field, Enum count, const char* (*name)(Enum), Enum unspecified) {
    const int value = StoredValue(field);
    if (value < 0 || value >= static_cast<int>(count)) {
        return unspecified;
    }
    const auto named = static_cast<Enum>(value);
    return name(named) != nullptr ? named : unspecified;
}

}  // namespace

ColourTags ColourTags::Of(const AVFrame* pFrame) {
    ColourTags tags;
    tags.primaries = NamedOr(pFrame->color_primaries, AVCOL_PRI_NB, av_color_primaries_name,
                             AVCOL_PRI_UNSPECIFIED);
    tags.transfer =
        NamedOr(pFrame->color_trc, AVCOL_TRC_NB, av_color_transfer_name, AVCOL_TRC_UNSPECIFIED);
    tags.matrix =
        NamedOr(pFrame->colorspace, AVCOL_SPC_NB, av_color_space_name, AVCOL_SPC_UNSPECIFIED);
    tags.range =
        NamedOr(pFrame->color_range, AVCOL_RANGE_NB, av_color_range_name, AVCOL_RANGE_UNSPECIFIED);
    return tags;
}
