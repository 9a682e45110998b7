/*
 * Gives every command target an empty base message table, a lookup that walks the tables from the
 * object's own class toward its bases, and dispatch of WM_COMMAND identifiers to the handler
 * found.
 */
#include "platform/mfcui/CCmdTarget.h"

#include "platform/user/user.h"

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The entry with a null pfn ends a table; FindMessageEntry's inner loop stops on it.
    static const AFX_MSGMAP_ENTRY noEntries[] = {{0, 0, nullptr}};
    // A null base-map function makes this table the end of every chain.
    static const AFX_MSGMAP messageMap = {nullptr, &noEntries[0]};
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nID) const {
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap != nullptr;
         pMap = pMap->pfnGetBaseMap != nullptr ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* pEntry = pMap->lpEntries; pEntry->pfn != nullptr; ++pEntry) {
            if (pEntry->nMessage == nMessage && pEntry->nID == nID) {
                return pEntry;
            }
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID) {
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(WM_COMMAND, nID);
    if (pEntry == nullptr) {
        return FALSE;
    }
    // The handler receives this object, the command identifier and 0.
    pEntry->pfn(this, nID, 0);
    return TRUE;
}
