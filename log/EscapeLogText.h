// Text from outside the program (paths taken from a request) as it goes into a log record.
#pragma once

#include "platform/base/windef.h"
#include "platform/mfc/CString.h"

// `lpszText` in the one form in which outside text is logged, so that whatever it holds, the
// record stays one line and cannot pass for another record:
//
// - each control byte, 0x00 to 0x1F and 0x7F, is written as "\xHH": a backslash, a lower-case
//   "x" and two upper-case hexadecimal digits (a line feed is "\x0A");
// - a backslash is written as "\x5C" only where it would otherwise read as such an escape: when
//   a lower-case "x" and two hexadecimal digits of either case follow it;
// - every other byte, every other backslash included, stays as it is.
//
// Reading back is unambiguous: "\x" and two hexadecimal digits stand for the byte they give, and
// every other byte stands for itself. Text without control bytes is logged unchanged, unless it
// holds a backslash followed by such an "x" and two hexadecimal digits; backslashes are not
// escaped in general, so that ordinary paths, Windows-style ones included, read as they are.
// A null pointer gives "(null)", as printf's "%s" does.
CString EscapeLogText(LPCSTR lpszText);
