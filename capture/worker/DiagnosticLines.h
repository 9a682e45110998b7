// FFmpeg's messages of one request as the helper prints them on its standard error: the first
// kShownDiagnosticLines lines, each cut at kDiagnosticLineBytes, then one line that says how many
// more there were. A broken file (or a worker taken over by one) makes FFmpeg complain for every
// packet; its messages must not fill the disk behind the helper's standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelkar::capture {

constexpr std::size_t kShownDiagnosticLines = 50;
constexpr std::size_t kDiagnosticLineBytes = 1024;
// The worker itself sends no more than this many of a request's messages and then one line with
// how many more there were (sending them all can take most of a broken file's request), so an
// honest worker's messages, its count line included, are printed whole.
constexpr std::size_t kSentDiagnosticMessages = kShownDiagnosticLines - 1;

class DiagnosticLines {
public:
    // The part of the next piece of the request's messages to print.
    std::string Take(std::string_view text);
    // The line to print at the end of the request: how many lines were left out; empty when
    // none was.
    std::string Summary() const;

private:
    std::size_t m_shownLines = 0;
    std::size_t m_lineBytes = 0;  // of the line being printed
    std::size_t m_droppedLines = 0;
    bool m_droppingPartLine = false;  // a line beyond the shown ones has begun
};

}  // namespace zelkar::capture
