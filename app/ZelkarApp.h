// The application: start-up of the hidden request server and its own message loop.
#pragma once

#include "platform/mfcui/CWinApp.h"

class CZelkarApp : public CWinApp {
public:
    CZelkarApp();

    // Start-up in its fixed order: log folder, log set-up, banner, argument count, request
    // window, move, hide, title, then the message loop. Returns FALSE once the loop has ended.
    // When the request window cannot be made, says why on standard error and ends the process
    // with exit code 1 instead.
    BOOL InitInstance() override;

    // Waits 15 ms, takes at most one message, and dispatches it, until a quit message comes.
    void RunMessageLoop();

    DECLARE_MESSAGE_MAP()
};
