/*
 * Converts between the ANSI code page and UTF-8 by way of UTF-16. Each step makes two calls: one
 * to size the buffer and one to fill it.
 */
#include "textfile/KelCodeConvert.h"

#include "platform/text/codepage.h"

namespace {

// Source code page -> UTF-16 -> target code page, each buffer one element longer than its
// text and zeroed, so the result is always terminated.
std::unique_ptr<char[]> ConvertThroughUtf16(UINT fromCodePage, UINT toCodePage, const char* pBytes,
                                            int nLength, int& nConvertedLength) {
    int nUnits = 0;
    std::unique_ptr<WCHAR[]> pWide;
    if (pBytes != nullptr && nLength > 0) {
        // A null pointer or a length of zero or less skips conversion and leaves nUnits at 0; a
        // call that fails also returns 0.
        nUnits = MultiByteToWideChar(fromCodePage, 0, pBytes, nLength, nullptr, 0);
    }
    // The extra element means that even when nUnits is 0 a valid buffer is allocated.
    pWide = std::make_unique<WCHAR[]>(static_cast<std::size_t>(nUnits) + 1);
    if (nUnits > 0) {
        MultiByteToWideChar(fromCodePage, 0, pBytes, nLength, pWide.get(), nUnits);
    }
    int nTarget = 0;
    if (nUnits > 0) {
        nTarget =
            WideCharToMultiByte(toCodePage, 0, pWide.get(), nUnits, nullptr, 0, nullptr, nullptr);
    }
    auto pResult = std::make_unique<char[]>(static_cast<std::size_t>(nTarget) + 1);
    if (nTarget > 0) {
        WideCharToMultiByte(toCodePage, 0, pWide.get(), nUnits, pResult.get(), nTarget, nullptr,
                            nullptr);
    }
    // The NUL is written even when nTarget is 0, so empty or failed input yields a lone NUL and a
    // nConvertedLength of 0.
    pResult[static_cast<std::size_t>(nTarget)] = '\0';
    nConvertedLength = nTarget;
    return pResult;
}

}  // namespace

std::unique_ptr<char[]> AnsiToUtf8(const char* pBytes, int nLength, int& nConvertedLength) {
    return ConvertThroughUtf16(CP_ACP, CP_UTF8, pBytes, nLength, nConvertedLength);
}

std::unique_ptr<char[]> Utf8ToAnsi(const char* pBytes, int nLength, int& nConvertedLength) {
    return ConvertThroughUtf16(CP_UTF8, CP_ACP, pBytes, nLength, nConvertedLength);
}
