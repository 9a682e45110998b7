#include "app/Tokenizers.h"

#include "platform/kernel/process.h"

namespace {

constexpr char kQuote = '"';
constexpr char kSpace = ' ';

// Trims the token (Trim takes its end first, then its start), appends it and empties it.
void FinishToken(CString& strToken, CStringArray& arrTokens) {
    arrTokens.Add(strToken.Trim());
    strToken.Empty();
}

}  // namespace

void SplitString(const CString& strText, const CString& strDelimiter, CStringArray& arrPieces) {
    // An empty delimiter gives the terminating NUL, which the text never holds.
    const char chDelimiter = strDelimiter.IsEmpty() ? '\0' : strDelimiter[0];
    CString strPiece;
    for (int i = 0; i < strText.GetLength(); ++i) {
        const char ch = strText[i];
        if (ch != chDelimiter) {
            strPiece += ch;
            continue;
        }
        if (!strPiece.IsEmpty()) {
            arrPieces.Add(strPiece);
        }
        strPiece.Empty();
    }
    if (!strPiece.IsEmpty()) {
        arrPieces.Add(strPiece);
    }
}

void TokenizeCommandText(const CString& strLine, CStringArray& arrTokens) {
    bool bInQuotes = false;
    CString strToken;
    for (int i = 0; i < strLine.GetLength(); ++i) {
        const char ch = strLine[i];
        if (bInQuotes) {
            if (ch == kQuote) {
                FinishToken(strToken, arrTokens);  // even an empty pair gives an entry
                bInQuotes = false;
            } else {
                strToken += ch;
            }
        } else if (ch == kQuote) {
            bInQuotes = true;  // bytes before the quote stay and join the quoted group
        } else if (ch == kSpace) {
            if (!strToken.IsEmpty()) {
                FinishToken(strToken, arrTokens);
            }
        } else {
            strToken += ch;
        }
    }
    if (!strToken.IsEmpty()) {
        FinishToken(strToken, arrTokens);
    }
}

void TokenizeCommandLine(CStringArray& arrTokens) {
    TokenizeCommandText(GetCommandLineA(), arrTokens);
}
