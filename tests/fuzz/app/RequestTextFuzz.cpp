// Fuzzes the reading of a request. Each input is the block of one WM_COPYDATA request: cbData is
// the input's size and no zero byte is promised after it (libFuzzer hands the bytes over in a
// buffer of exactly that size, so a read past the block is caught). The text is taken with
// RequestTextOf and cut at '*' with SplitString, and a text of exactly two pieces gives the video
// and output paths, as the request window does; each path then goes into the record the job writes
// when that file cannot be opened.
//
// Checked besides "no crash and no sanitizer report": the text is the block up to its first zero
// byte; the pieces are the text's non-empty runs between '*' bytes, in order; each record is one
// line, and the path read back from it (each "\xHH" standing for its byte) is the path itself,
// or, when the path was cut, its start followed by the mark.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/RequestText.h"
#include "app/Tokenizers.h"
#include "log/EscapeLogText.h"
#include "log/LogRecord.h"
#include "platform/mfc/Collections.h"
#include "tests/fuzz/support/Require.h"
#include "tests/support/LogRecords.h"

namespace {

using zelkar::fuzz::Require;
using zelkar::test::ReadBackLoggedText;

constexpr char kPathSeparator = '*';

// The non-empty runs between separators: what the pieces must be.
std::vector<std::string> RunsBetween(const std::string& text, char separator) {
    std::vector<std::string> runs;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            runs.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return runs;
}

// Formats the record as the job writes it with the path, and checks it.
void CheckRecord(LPCSTR lpszFunction, int iLine, const CString& strMessage, const CString& strPath,
                 const CString& strEscaped) {
    const std::string record =
        FormatLogRecord(LogTimestampOf(0), lpszFunction, iLine, strMessage).Str();
    Require(record.back() == '\n' && record.find_first_of("\r\n") == record.size() - 1,
            "a record with a path from a request is one line");
    const std::string& logged = strEscaped.Str();
    const std::string& path = strPath.Str();
    if (logged.size() <= kLoggedTextLimit) {
        Require(ReadBackLoggedText(logged) == path, "the logged path reads back as the path");
        return;
    }
    const std::string mark = kLoggedTextCutMark;
    Require(logged.size() <= kLongestLoggedText &&
                logged.compare(logged.size() - mark.size(), mark.size(), mark) == 0,
            "a longer logged path is cut and ends in the mark");
    const std::string kept = ReadBackLoggedText(logged.substr(0, logged.size() - mark.size()));
    Require(kept.size() < path.size() && path.compare(0, kept.size(), kept) == 0,
            "what is kept of a cut path reads back as its start");
}

void CheckOpenFailureRecords(const CString& strVideo, const CString& strOutput) {
    const CString strVideoEscaped = EscapeLogText(strVideo);
    CString strMessage;
    strMessage.Format("av_open_input_file Open File Fail %s", static_cast<LPCSTR>(strVideoEscaped));
    CheckRecord("CParvelaPlayKelPreview::SaveZelkar", 84, strMessage, strVideo, strVideoEscaped);

    const CString strOutputEscaped = EscapeLogText(strOutput);
    strMessage.Format("File Open Fail %d %s", 2, static_cast<LPCSTR>(strOutputEscaped));
    CheckRecord("CUIComKelDibFile::SaveFile", 120, strMessage, strOutput, strOutputEscaped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto* bytes = const_cast<std::uint8_t*>(data);  // the window procedure gets a writable block
    const COPYDATASTRUCT block{0, static_cast<DWORD>(size), size != 0 ? bytes : nullptr};

    const CString strText = RequestTextOf(&block);
    const std::string expectedText(reinterpret_cast<const char*>(data),
                                   ::strnlen(reinterpret_cast<const char*>(data), size));
    Require(strText.Str() == expectedText, "the text is the block up to its first zero byte");

    CStringArray arrPieces;
    SplitString(strText, "*", arrPieces);
    const std::vector<std::string> runs = RunsBetween(expectedText, kPathSeparator);
    Require(arrPieces.GetSize() == static_cast<INT_PTR>(runs.size()),
            "one piece for each non-empty run between separators");
    for (INT_PTR i = 0; i < arrPieces.GetSize(); ++i) {
        Require(arrPieces[i].Str() == runs[static_cast<std::size_t>(i)],
                "the pieces are the runs between separators, in order");
    }

    // The request window refuses a request of any other number of pieces before any job starts.
    if (arrPieces.GetSize() != 2) {
        return 0;
    }
    const CString strVideo = arrPieces[0];
    const CString strOutput = arrPieces[1];
    CheckOpenFailureRecords(strVideo, strOutput);
    return 0;
}
