// Conversion of a byte text between two iconv character sets, replacing what cannot be
// converted instead of failing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelkar::platform {

struct ConvertedText {
    std::string bytes;
    bool usedSubstitute = false;
};

// Converts `input` from `fromCharset` to `toCharset`. An input sequence that is invalid or has
// no counterpart is replaced by `substitute` and skipped by `inputUnit` bytes (or, for a
// two-unit UTF-16 pair, by both units). Nothing when iconv knows neither set.
std::optional<ConvertedText> ConvertCharset(const std::string& toCharset,
                                            const std::string& fromCharset, std::string_view input,
                                            std::size_t inputUnit, std::string_view substitute);

}  // namespace zelkar::platform
