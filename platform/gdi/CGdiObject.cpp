/*
 * Holds at most one drawing object handle. Attach fills only an empty holder, Detach hands the
 * handle back undeleted, and DeleteObject and the destructor delete it.
 */
#include "platform/gdi/CGdiObject.h"

#include "platform/gdi/gdi.h"

CGdiObject::~CGdiObject() {
    DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
    if (hObject == nullptr || m_hObject != nullptr) {
        return FALSE;
    }
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ hObject = m_hObject;
    m_hObject = nullptr;
    return hObject;
}

BOOL CGdiObject::DeleteObject() {
    if (m_hObject == nullptr) {
        return FALSE;
    }
    // Detach empties the holder before the delete, so it stays empty even when the delete fails.
    return ::DeleteObject(Detach());
}
