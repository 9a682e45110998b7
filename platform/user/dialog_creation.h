// Dialog creation shared by the dialog calls and message boxes.
#pragma once

#include <functional>

#include "platform/user/dialog.h"
#include "platform/user/screen.h"
#include "platform/user/window_object.h"

namespace zelkar::user {

// Creates the dialog and its controls and sends WM_INITDIALOG (see dialog.h). `prepare` runs on
// the dialog window before it is first published.
HWND CreateDialogFromTemplate(HINSTANCE hInstance, LPCDLGTEMPLATEDATA lpTemplate, HWND hWndParent,
                              DLGPROC lpDialogFunc, LPARAM dwInitParam, bool modal,
                              const std::function<void(WindowObject&)>& prepare = {});

// Dialog units to pixels with the base units of the dialog's font (rounded down).
RECT DialogUnitsToPixels(const DialogBaseUnits& units, short x, short y, short cx, short cy);

}  // namespace zelkar::user
