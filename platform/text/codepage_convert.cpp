/*
 * Implements the two code page conversions on top of ConvertCharset. Each resolves CP_ACP, turns
 * the code page into a character set name and converts the whole input in one go. It then hands
 * the bytes to DeliverResult, which either reports the needed size or copies them into the
 * caller's buffer. Failures set the last error and return 0.
 */
#include <cstring>
#include <string>

#include "platform/kernel/last_error.h"
#include "platform/text/charset_names.h"
#include "platform/text/codepage.h"
#include "platform/text/iconv_converter.h"

namespace {

using zelkar::platform::CharsetOfCodePage;
using zelkar::platform::ConvertCharset;

// Stored as the raw bytes FD FF, which is how U+FFFD appears in UTF-16LE output.
constexpr std::string_view kUtf16Replacement("\xFD\xFF", 2);  // U+FFFD, little-endian
constexpr std::string_view kUtf8Replacement("\xEF\xBF\xBD", 3);

UINT ResolveCodePage(UINT codePage) {
    return codePage == CP_ACP ? GetACP() : codePage;
}

std::size_t WideLength(LPCWSTR text) {
    std::size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

// Copies `bytes` into the caller's buffer of `capacity` elements of `unit` bytes, or with a
// capacity of 0 only reports the size; returns the element count, or 0 with the last error set.
int DeliverResult(const std::string& bytes, std::size_t unit, void* destination, int capacity) {
    // bytes.size() / unit counts output elements: 10 bytes of UTF-16 are 5 WCHARs.
    const int count = static_cast<int>(bytes.size() / unit);
    if (capacity == 0) {
        return count;
    }
    // Nothing is copied when the buffer is too small; there is no partial result.
    if (count > capacity) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(destination, bytes.data(), bytes.size());
    return count;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD /*dwFlags*/, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
    if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && lpWideCharStr == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the NUL is converted too, so the count returned includes it.
    const std::size_t length =
        cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<std::size_t>(cbMultiByte);
    const auto converted =
        ConvertCharset("UTF-16LE", CharsetOfCodePage(ResolveCodePage(codePage)),
                       std::string_view(lpMultiByteStr, length), 1, kUtf16Replacement);
    if (!converted) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return DeliverResult(converted->bytes, sizeof(WCHAR), lpWideCharStr, cchWideChar);
}

int WideCharToMultiByte(UINT codePage, DWORD /*dwFlags*/, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
    if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && lpMultiByteStr == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::size_t units =
        cchWideChar == -1 ? WideLength(lpWideCharStr) + 1 : static_cast<std::size_t>(cchWideChar);
    const UINT target = ResolveCodePage(codePage);
    // A caller's default character applies only to targets other than UTF-8; UTF-8 always gets
    // U+FFFD.
    std::string_view substitute = target == CP_UTF8 ? kUtf8Replacement : std::string_view("?");
    if (lpDefaultChar != nullptr && target != CP_UTF8) {
        substitute = lpDefaultChar;
    }
    const auto converted = ConvertCharset(
        CharsetOfCodePage(target), "UTF-16LE",
        std::string_view(reinterpret_cast<const char*>(lpWideCharStr), units * sizeof(WCHAR)),
        sizeof(WCHAR), substitute);
    if (!converted) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Set only after a successful conversion; on failure it keeps its old value.
    if (lpUsedDefaultChar != nullptr) {
        *lpUsedDefaultChar = converted->usedSubstitute ? TRUE : FALSE;
    }
    return DeliverResult(converted->bytes, 1, lpMultiByteStr, cbMultiByte);
}
