// The log records the capture writes, each known by its function, line and error flag, with
// the format of its message. The helper takes from its worker only records of this table whose
// message its format can give (a worker taken over by a video may send anything): a record the
// capture gains is added here with the WriteLog call that writes it.
#pragma once

#include <string_view>

// The functions whose names the capture's log records carry.
inline constexpr const char* kCaptureLogFunctions[] = {
    "CParvelaPlayKelPreview::SaveZelkar",
    "CParvelaPlayKelPreview::VideoPreviewMain",
};

namespace zelkar::capture {

struct CaptureRecordForm {
    const char* function;
    int line;
    int errFlag;
    // printf-style, as passed to WriteLog: %d stands for a decimal int, %s for a text of one
    // line (control bytes are refused separately) no longer than EscapeLogText makes it
    // (kLongestLoggedText), so that no record from a worker is longer than the capture's own.
    const char* format;
};

inline constexpr CaptureRecordForm kCaptureRecordForms[] = {
    {kCaptureLogFunctions[0], 84, 1, "av_open_input_file Open File Fail %s"},
    {kCaptureLogFunctions[0], 94, 1, "av_find_stream_info Open File Fail %s"},
    {kCaptureLogFunctions[0], 138, 0, "VideoThreadMain start"},
    {kCaptureLogFunctions[0], 145, 0, "MainEntry Close"},
    {kCaptureLogFunctions[1], 179, 1, "Cannot initialize avcodec_alloc_frame!\n"},
    {kCaptureLogFunctions[1], 185, 1, "Cannot initialize avcodec_alloc_frame!\n"},
    {kCaptureLogFunctions[1], 205, 0, "Video Loop Start"},
    {kCaptureLogFunctions[1], 241, 1, "avcodec_decode_video2 convert fail! ret=%d iErrCnt=%d"},
    {kCaptureLogFunctions[1], 249, 1,
     "avcodec_decode_video2 convert fail! %d more failures not logged, iErrCnt=%d"},
    {kCaptureLogFunctions[1], 263, 1, "Cannot initialize the conversion context!\n"},
    {kCaptureLogFunctions[1], 270, 1, "sws_scale convert fail!\n"},
    {kCaptureLogFunctions[1], 300, 0, "Video Loop End %d"},
};

// Whether `message` is what `format` gives for some arguments.
bool MatchesFormat(std::string_view format, std::string_view message);

// Whether a record of this function, line and flag is in the table, with a message its
// format gives.
bool IsCaptureRecord(std::string_view function, int line, int errFlag, std::string_view message);

}  // namespace zelkar::capture
