#include "capture/decode/CaptureRecords.h"

#include <algorithm>

#include "log/EscapeLogText.h"

namespace zelkar::capture {
namespace {

constexpr std::size_t kMaxIntDigits = 10;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the decimal int at the start of `text` (a '-' and up to ten digits); 0 when
// there is none.
std::size_t IntLength(std::string_view text) {
    const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    std::size_t digits = 0;
    while (sign + digits < text.size() && digits < kMaxIntDigits && IsDigit(text[sign + digits])) {
        ++digits;
    }
    return digits == 0 ? 0 : sign + digits;
}

}  // namespace

bool MatchesFormat(std::string_view format, std::string_view message) {
    while (!format.empty()) {
        if (format.substr(0, 2) == "%d") {
            const std::size_t length = IntLength(message);
            // Digits end where the format's next text begins: a %d is never followed by one.
            if (length == 0) {
                return false;
            }
            format.remove_prefix(2);
            message.remove_prefix(length);
            continue;
        }
        if (format.substr(0, 2) == "%s") {
            format.remove_prefix(2);
            // Any text up to the length of logged text, as long as the rest of the format
            // matches what follows it.
            for (std::size_t taken = std::min(message.size(), kLongestLoggedText) + 1;
                 taken-- > 0;) {
                if (MatchesFormat(format, message.substr(taken))) {
                    return true;
                }
            }
            return false;
        }
        if (message.empty() || message[0] != format[0]) {
            return false;
        }
        format.remove_prefix(1);
        message.remove_prefix(1);
    }
    return message.empty();
}

bool IsCaptureRecord(std::string_view function, int line, int errFlag, std::string_view message) {
    for (const CaptureRecordForm& form : kCaptureRecordForms) {
        if (function == form.function && line == form.line && errFlag == form.errFlag &&
            MatchesFormat(form.format, message)) {
            return true;
        }
    }
    return false;
}

}  // namespace zelkar::capture
