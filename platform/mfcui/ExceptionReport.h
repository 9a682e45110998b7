// What the message dispatch does with an exception of the class library that a handler raised:
// an error box with the display name as caption, and the message returns 0.
#pragma once

#include "platform/base/windef.h"
#include "platform/mfc/Exceptions.h"

// Shows the box for `e` (owned by `hWndOwner`), frees `e` and returns the message's result, 0.
// Out of memory: "Out of memory." in a system-modal box with the exclamation icon. Any other
// exception: its own text with the stop icon.
LRESULT AfxProcessWndProcException(CException* e, HWND hWndOwner);

// The type of box for `e`: the icon and modality the dispatch shows it with.
UINT AfxExceptionBoxType(const CException* e);
