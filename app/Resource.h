// Identifiers of the program's resources and of its system-menu entry.
#pragma once

constexpr unsigned IDD_ABOUTBOX = 100;       // dialog template of the About box
constexpr unsigned IDS_ABOUTBOX = 101;       // "&About Zelkar...", the system-menu entry
constexpr unsigned IDD_ZELKAR_DIALOG = 102;  // dialog template of the request window
constexpr unsigned IDR_MAINFRAME = 128;      // the program's icon
constexpr unsigned IDM_ABOUTBOX = 0x0010;    // command identifier of the About entry
