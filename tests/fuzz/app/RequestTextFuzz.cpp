// Fuzzes the reading of a request. Each input is the block of one WM_COPYDATA request: cbData is
// the input's size and no zero byte is promised after it (libFuzzer hands the bytes over in a
// buffer of exactly that size, so a read past the block is caught). The text is taken with
// RequestTextOf and cut at '*' with SplitString, and the first two pieces become the video and
// output paths, as the request window does; each path is then formatted into the record the job
// writes when a video cannot be opened.
//
// Checked besides "no crash and no sanitizer report": the text is the block up to its first zero
// byte; the pieces are the text's non-empty runs between '*' bytes, in order.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/RequestText.h"
#include "app/Tokenizers.h"
#include "log/LogRecord.h"
#include "platform/mfc/Collections.h"
#include "tests/fuzz/support/Require.h"

namespace {

using zelkar::fuzz::Require;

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

void FormatOpenFailure(const CString& strPath) {
    CString strMessage;
    strMessage.Format("av_open_input_file Open File Fail %s", static_cast<LPCSTR>(strPath));
    const CString strRecord =
        FormatLogRecord(LogTimestampOf(0), "CParvelaPlayKelPreview::SaveZelkar", 84, strMessage);
    Require(strRecord.GetLength() > strMessage.GetLength(), "the record holds its message");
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

    // The request window refuses a request of fewer than two pieces before any job starts.
    if (arrPieces.GetSize() < 2) {
        return 0;
    }
    const CString strVideo = arrPieces[0];
    const CString strOutput = arrPieces[1];
    FormatOpenFailure(strVideo);
    FormatOpenFailure(strOutput);
    return 0;
}
