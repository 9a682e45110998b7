// The two scanners that cut text into a string array. Both look at single bytes, append to
// the array they are given (entries already there stay) and never fail.
#pragma once

#include "platform/mfc/Collections.h"
#include "platform/mfc/CString.h"

// Cuts `strText` at every occurrence of the first byte of `strDelimiter` and appends the
// pieces that are not empty, untrimmed. An empty delimiter splits nothing.
void SplitString(const CString& strText, const CString& strDelimiter, CStringArray& arrPieces);

// Cuts the process's command line (GetCommandLineA) into arguments: see TokenizeCommandText.
void TokenizeCommandLine(CStringArray& arrTokens);

// Cuts `strLine` into arguments. Only the space separates them outside double quotes; a pair of
// quotes groups its text, spaces included, and always yields an entry (an empty one for
// nothing or only white space between them). Each token is trimmed of the white-space bytes
// 0x09-0x0D and 0x20 at its ends before it is appended. A backslash has no meaning of its own;
// an unclosed quote ends with the line.
void TokenizeCommandText(const CString& strLine, CStringArray& arrTokens);
