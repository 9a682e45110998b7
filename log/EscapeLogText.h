// Text from outside the program (paths taken from a request) as it goes into a log record.
#pragma once

#include <cstddef>

#include "platform/base/windef.h"
#include "platform/mfc/CString.h"

// The most bytes of outside text one record holds, escapes counted as written: ordinary paths
// (up to the system's 4,096 bytes) stay whole, and no record passes about 4 KiB for its text.
constexpr std::size_t kLoggedTextLimit = 4096;

// What follows text that was cut at kLoggedTextLimit. It begins with a byte that is no
// hexadecimal digit and no "x", so it never completes an escape with the text before it.
constexpr char kLoggedTextCutMark[] = "[cut]";

// The longest text EscapeLogText gives: a cut one, with its mark.
constexpr std::size_t kLongestLoggedText = kLoggedTextLimit + sizeof kLoggedTextCutMark - 1;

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
//
// Text whose escaped form would pass kLoggedTextLimit bytes is cut after the last whole byte
// that fits (never within an escape) and followed by kLoggedTextCutMark: what stands before the
// mark reads back as the start of the text. Text that was not cut is never longer than the
// limit, and text that was is always longer, so the mark cannot be forged by a shorter text that
// ends in it. However long the text, it is read no further than the cut.
CString EscapeLogText(LPCSTR lpszText);
