// The class library's owner of one drawing object handle.
#pragma once

#include "platform/base/windef.h"

class CGdiObject {
public:
    CGdiObject() = default;
    // Deletes the attached object, as the class library does.
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }

    // Takes ownership of `hObject`; fails when an object is attached already or the handle is
    // null.
    BOOL Attach(HGDIOBJ hObject);
    // Gives up ownership and returns the handle.
    HGDIOBJ Detach();
    // Deletes the attached object and detaches it.
    BOOL DeleteObject();

    HGDIOBJ m_hObject = nullptr;
};
