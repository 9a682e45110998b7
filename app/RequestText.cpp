/*
 * Turns a WM_COPYDATA block into text, bounded by cbData so that a block without a terminating
 * zero is never read past its end.
 */
#include "app/RequestText.h"

#include <cstring>
#include <string>

CString RequestTextOf(const COPYDATASTRUCT* pCopyDataStruct) {
    if (pCopyDataStruct == nullptr || pCopyDataStruct->lpData == nullptr) {
        return CString();
    }
    const char* pText = static_cast<const char*>(pCopyDataStruct->lpData);
    const std::size_t nLength = ::strnlen(pText, pCopyDataStruct->cbData);
    return CString(std::string(pText, nLength));
}
