// The frames between the helper and its capture worker: what the helper accepts from a worker,
// which it does not trust, and how it cuts frames out of a stream that arrives in any pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "capture/worker/DiagnosticLines.h"
#include "capture/worker/WorkerFrames.h"

namespace zelkar::capture {
namespace {

constexpr const char* kSaveZelkar = "CParvelaPlayKelPreview::SaveZelkar";

// Drops the FrameHeader that EncodeRecord and EncodeFrame put in front, leaving the bytes
// ParseRecord and FrameReader's frames carry; the frame must hold at least a whole header.
std::vector<char> PayloadOf(const std::vector<char>& frame) {
    return std::vector<char>(frame.begin() + sizeof(FrameHeader), frame.end());
}

// One record and whether ParseRecord must give it back.
struct RecordCase {
    const char* name;
    WorkerRecord record;
    bool accepted;
};

constexpr const char* kVideoPreviewMain = "CParvelaPlayKelPreview::VideoPreviewMain";

// The cases pair each message text with its function, line and flag, flag 0 for information and 1
// for errors, then change one of them at a time; a changed text, extra or missing text, a number
// out of int range or a byte that could start another log line must each be refused.
TEST(WorkerFrames, TakesOnlyRecordsTheCaptureCanWrite) {
    const RecordCase cases[] = {
        {"info record", {kSaveZelkar, 138, 0, "VideoThreadMain start"}, true},
        {"error record ending in a line feed",
         {kVideoPreviewMain, 179, 1, "Cannot initialize avcodec_alloc_frame!\n"},
         true},
        {"escaped path",
         {kSaveZelkar, 84, 1, "av_open_input_file Open File Fail /v/a\\x0Ab.mp4"},
         true},
        {"empty path", {kSaveZelkar, 94, 1, "av_find_stream_info Open File Fail "}, true},
        {"numbers",
         {kVideoPreviewMain, 241, 1,
          "avcodec_decode_video2 convert fail! ret=-1094995529 iErrCnt=12"},
         true},
        {"a number at the end", {kVideoPreviewMain, 300, 0, "Video Loop End 1"}, true},
        // Known function, line and flag, but not the text its format gives.
        {"another text", {kSaveZelkar, 138, 0, "anything at all"}, false},
        {"text added behind", {kSaveZelkar, 145, 0, "MainEntry Close and more"}, false},
        {"empty message", {kSaveZelkar, 145, 0, ""}, false},
        {"line feed missing",
         {kVideoPreviewMain, 263, 1, "Cannot initialize the conversion context!"},
         false},
        {"no number", {kVideoPreviewMain, 300, 0, "Video Loop End "}, false},
        {"a word for a number", {kVideoPreviewMain, 300, 0, "Video Loop End one"}, false},
        {"more digits than an int has",
         {kVideoPreviewMain, 300, 0, "Video Loop End 123456789012"},
         false},
        {"text after the numbers",
         {kVideoPreviewMain, 241, 1, "avcodec_decode_video2 convert fail! ret=-1 iErrCnt=0 x"},
         false},
        // Texts of a record, under another function, line or flag.
        {"another function", {"CZelkarApp::InitInstance", 112, 0, "VideoThreadMain start"}, false},
        {"no function", {"", 138, 0, "VideoThreadMain start"}, false},
        {"the other function's line", {kVideoPreviewMain, 138, 0, "VideoThreadMain start"}, false},
        {"another line", {kSaveZelkar, 139, 0, "VideoThreadMain start"}, false},
        {"line 0", {kSaveZelkar, 0, 0, "VideoThreadMain start"}, false},
        {"negative line", {kSaveZelkar, -138, 0, "VideoThreadMain start"}, false},
        {"flag 1 for an information record", {kSaveZelkar, 138, 1, "VideoThreadMain start"}, false},
        {"flag 2", {kSaveZelkar, 84, 2, "av_open_input_file Open File Fail x"}, false},
        // A path (any text) that would break the record's line.
        {"a second line",
         {kSaveZelkar, 84, 1,
          "av_open_input_file Open File Fail x\r\n20261217 000000:Func=x Line=1 forged"},
         false},
        {"line feed inside", {kSaveZelkar, 84, 1, "av_open_input_file Open File Fail a\nb"}, false},
        {"zero byte",
         {kSaveZelkar, 84, 1, std::string("av_open_input_file Open File Fail a\0b", 37)},
         false},
        {"delete byte", {kSaveZelkar, 84, 1, "av_open_input_file Open File Fail a\x7F"}, false},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each record is encoded and parsed again, so whether it is accepted depends only on
        // ParseRecord's checks of the payload.
        const std::optional<WorkerRecord> parsed = ParseRecord(PayloadOf(EncodeRecord(c.record)));
        // An ASSERT failing here leaves the whole test, so the cases after it do not run; when it
        // passes, the message is only read for accepted records.
        ASSERT_EQ(parsed.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(parsed->function, c.record.function);
            EXPECT_EQ(parsed->line, c.record.line);
            EXPECT_EQ(parsed->errFlag, c.record.errFlag);
            EXPECT_EQ(parsed->message, c.record.message);
        }
    }
}

TEST(WorkerFrames, RefusesRecordsWhoseFunctionLengthLies) {
    // Overwrites the 32-bit function length at byte 8 of the payload: first with the largest
    // value, then with the size of the whole payload, which leaves no room for the bytes that come
    // before it and after it.
    std::vector<char> payload = PayloadOf(EncodeRecord({kSaveZelkar, 138, 0, "start"}));
    const std::uint32_t lengths[] = {0xFFFFFFFFu, static_cast<std::uint32_t>(payload.size())};
    for (const std::uint32_t length : lengths) {
        std::memcpy(payload.data() + 8, &length, sizeof(length));
        EXPECT_FALSE(ParseRecord(payload).has_value()) << length;
    }
    // Eleven bytes end before the four-byte length at offset 8 is complete.
    EXPECT_FALSE(ParseRecord(std::vector<char>(11)).has_value());
}

// A record frame followed by a 40000-byte canvas frame, fed in pieces of 1 byte (every header
// split), 7 bytes (pieces out of step with every field) and 4096 bytes (the canvas spread over
// about ten appends).
TEST(WorkerFrames, CutsFramesOutOfPiecesOfAnySize) {
    const std::vector<char> first = EncodeRecord({kSaveZelkar, 138, 0, "VideoThreadMain start"});
    const std::string pixels(40000, '\x7F');
    const std::vector<char> second = EncodeFrame(FrameKind::Canvas, pixels.data(), pixels.size());
    std::vector<char> stream(first);
    stream.insert(stream.end(), second.begin(), second.end());

    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE(piece);
        FrameReader reader;
        std::vector<Frame> frames;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            // The last piece is cut to the bytes that remain; with 4096 the stream's length is not
            // a multiple of the piece size.
            reader.Append(stream.data() + at, std::min(piece, stream.size() - at));
            Frame frame;
            // Next is called until it stops returning a frame, because one append may complete no
            // frame or several frames.
            while (reader.Next(frame) == FrameReader::Result::Frame) {
                frames.push_back(frame);
            }
        }
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].kind, FrameKind::Record);
        EXPECT_EQ(ParseRecord(frames[0].payload)->message, "VideoThreadMain start");
        EXPECT_EQ(frames[1].kind, FrameKind::Canvas);
        EXPECT_EQ(std::string(frames[1].payload.begin(), frames[1].payload.end()), pixels);
        // When the stream is used up, no bytes are left waiting in the reader.
        EXPECT_EQ(reader.Pending(), 0u);
    }
}

// Each header is appended with no payload: a kind of 0 or 99, or a length one past
// kMaxFramePayload or larger, must be reported as malformed before any of the payload it promises
// arrives.
TEST(WorkerFrames, AnUnknownKindOrAnOversizedLengthIsMalformedAtItsHeader) {
    const FrameHeader headers[] = {
        {0, 4},
        {99, 4},
        {static_cast<std::uint32_t>(FrameKind::Record),
         static_cast<std::uint32_t>(kMaxFramePayload + 1)},
        {static_cast<std::uint32_t>(FrameKind::Canvas), 0xFFFFFFFFu},
    };
    for (const FrameHeader& header : headers) {
        SCOPED_TRACE(testing::Message() << header.kind << " " << header.length);
        FrameReader reader;
        reader.Append(reinterpret_cast<const char*>(&header), sizeof(header));
        Frame frame;
        EXPECT_EQ(reader.Next(frame), FrameReader::Result::Malformed);
    }
}

// The bound on FFmpeg's messages where a worker (or a video) could stretch it: one endless line,
// and a last line without its line feed.
TEST(DiagnosticLines, CutsAnEndlessLineAndCountsAnUnendedLastOne) {
    DiagnosticLines lines;
    const std::string endless(10 * kDiagnosticLineBytes, 'x');
    // A line without a line feed is cut at kDiagnosticLineBytes.
    EXPECT_EQ(lines.Take(endless), std::string(kDiagnosticLineBytes, 'x'));
    // More of that cut line gives nothing until its line feed, which is passed on alone; the cut
    // line counts as the first shown line.
    EXPECT_EQ(lines.Take(endless + "\n"), "\n");
    // The loop starts at 1 because the endless line already used one of the kShownDiagnosticLines.
    for (std::size_t line = 1; line < kShownDiagnosticLines; ++line) {
        EXPECT_EQ(lines.Take("shown\n"), "shown\n");
    }
    // Nothing has been dropped yet, so the summary is empty.
    EXPECT_EQ(lines.Summary(), "");
    EXPECT_EQ(lines.Take("dropped\nunended"), "");
    // The count is 2 because "unended", the last line with no line feed, is counted along with
    // "dropped".
    EXPECT_EQ(lines.Summary(), "zelkar: 2 more lines of FFmpeg's messages dropped\n");
}

}  // namespace
}  // namespace zelkar::capture
