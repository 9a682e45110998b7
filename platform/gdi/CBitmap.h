// The class library's bitmap wrapper.
#pragma once

#include "platform/gdi/CGdiObject.h"

class CBitmap : public CGdiObject {
public:
    CBitmap() = default;

    operator HBITMAP() const { return static_cast<HBITMAP>(GetSafeHandle()); }
};
