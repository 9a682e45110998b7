// The root of the classes that have a message table: the application and the windows.
#pragma once

#include "platform/base/windef.h"
#include "platform/mfc/CObject.h"
#include "platform/mfcui/MessageMap.h"

class CCmdTarget : public CObject {
public:
    // The entry of this object's message tables (most derived class first) that handles
    // `nMessage`; for WM_COMMAND only an entry with the identifier `nID` matches. nullptr when
    // no table has one.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nID) const;

    // Runs the handler of the command `nID` when a table has one: TRUE when handled.
    BOOL OnCmdMsg(UINT nID);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};
