/*
 * Converts a whole buffer between two iconv character sets in 4 KiB chunks. Each sequence iconv
 * rejects is replaced with a substitute, and the input moves on by one unit, so one bad sequence
 * does not end the conversion. Only a failure to open the pair of character sets gives no result.
 */
#include "platform/text/iconv_converter.h"

#include <cerrno>
#include <iconv.h>
#include <memory>

namespace zelkar::platform {
namespace {

struct IconvCloser {
    void operator()(iconv_t descriptor) const { iconv_close(descriptor); }
};
using IconvOwner = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// A UTF-16LE high surrogate followed by a low one: the pair is one character.
bool StartsWithSurrogatePair(const char* in, std::size_t left) {
    if (left < 4) {
        return false;
    }
    const auto unit = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(in[at])) |
               (static_cast<unsigned>(static_cast<unsigned char>(in[at + 1])) << 8);
    };
    return unit(0) >= 0xD800 && unit(0) <= 0xDBFF && unit(2) >= 0xDC00 && unit(2) <= 0xDFFF;
}

}  // namespace

std::optional<ConvertedText> ConvertCharset(const std::string& toCharset,
                                            const std::string& fromCharset, std::string_view input,
                                            std::size_t inputUnit, std::string_view substitute) {
    iconv_t raw = iconv_open(toCharset.c_str(), fromCharset.c_str());
    if (raw == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // The descriptor is closed on every return from here on.
    IconvOwner descriptor(raw);
    ConvertedText result;
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(raw, &in, &inLeft, &out, &outLeft);
        // errno is read at once, before appending can change it.
        const int error = errno;
        result.bytes.append(buffer, static_cast<std::size_t>(out - buffer));
        // E2BIG only means the 4 KiB buffer filled; its output is already appended, so the loop
        // runs again.
        if (done != static_cast<std::size_t>(-1) || error == E2BIG) {
            continue;
        }
        // An invalid or unconvertible sequence (EILSEQ), or one cut off at the end (EINVAL).
        result.bytes.append(substitute);
        result.usedSubstitute = true;
        // A valid surrogate pair that the target lacks is skipped as one character, giving one
        // substitute instead of two; the min below keeps a cut-off unit at the end from stepping
        // past the input.
        std::size_t skip = inputUnit == 2 && StartsWithSurrogatePair(in, inLeft) ? 4 : inputUnit;
        skip = std::min(skip, inLeft);
        in += skip;
        inLeft -= skip;
        // Resets the descriptor's shift state after the skip.
        iconv(raw, nullptr, nullptr, nullptr, nullptr);
    }
    return result;
}

}  // namespace zelkar::platform
