/*
 * Take keeps its counts across calls, so a line split over two pieces counts once, and Summary
 * reads the counts Take leaves.
 */
#include "capture/worker/DiagnosticLines.h"

namespace zelkar::capture {

std::string DiagnosticLines::Take(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        // Once the shown lines are used up, every character is dropped, and a last line without
        // its newline is remembered for Summary.
        if (m_shownLines == kShownDiagnosticLines) {
            m_droppingPartLine = c != '\n';
            m_droppedLines += c == '\n' ? 1 : 0;
            continue;
        }
        if (c == '\n') {
            shown += c;
            ++m_shownLines;
            m_lineBytes = 0;
        } else if (m_lineBytes < kDiagnosticLineBytes) {
            shown += c;
            ++m_lineBytes;
        }
    }
    return shown;
}

std::string DiagnosticLines::Summary() const {
    const std::size_t dropped = m_droppedLines + (m_droppingPartLine ? 1 : 0);
    if (dropped == 0) {
        return {};
    }
    // Lines are dropped only after whole ones: this starts a line of its own.
    return "zelkar: " + std::to_string(dropped) + " more lines of FFmpeg's messages dropped\n";
}

}  // namespace zelkar::capture
