// The records between the helper and its capture worker: what the helper accepts from a worker,
// which it does not trust.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "capture/worker/DiagnosticLines.h"
#include "capture/worker/WorkerRecords.h"
#include "log/EscapeLogText.h"

namespace zelkar::capture {
namespace {

// The function name that the accepted records below are logged under, next to kVideoPreviewMain.
constexpr const char* kSaveZelkar = "CParvelaPlayKelPreview::SaveZelkar";

// ParseChannelRecord reads unsigned bytes, while the encoders return chars; this copies one into
// the other, byte for byte.
std::vector<std::uint8_t> Bytes(const std::vector<char>& record) {
    return std::vector<std::uint8_t>(record.begin(), record.end());
}

// Unwraps an encoded channel record down to its payload. If the record is refused, value() throws
// std::bad_optional_access, so the test fails rather than going on with an empty payload.
std::vector<char> PayloadOf(const std::vector<char>& record) {
    return ParseChannelRecord(Bytes(record)).value().payload;
}

// One table row: the name shown in a failure's trace, the record to encode, and whether
// ParseLogRecord must return it.
struct RecordCase {
    const char* name;
    WorkerLogRecord record;
    bool accepted;
};

constexpr const char* kVideoPreviewMain = "CParvelaPlayKelPreview::VideoPreviewMain";

// Each record is encoded, taken out of its channel record and parsed again. The function, line and
// flag must be a known combination, and the message must match that combination's text exactly,
// with digits only where a number belongs and the length capped at kLongestLoggedText.
TEST(WorkerRecords, TakesOnlyRecordsTheCaptureCanWrite) {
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
        // A path no longer than the capture logs one (cut, with its mark), and a longer one.
        {"the longest logged path",
         {kSaveZelkar, 84, 1,
          "av_open_input_file Open File Fail " + std::string(kLongestLoggedText, 'p')},
         true},
        {"a path longer than any logged one",
         {kSaveZelkar, 94, 1,
          "av_find_stream_info Open File Fail " + std::string(kLongestLoggedText + 1, 'p')},
         false},
    };
    for (const RecordCase& c : cases) {
        // Marks any failure in this pass with the case's name.
        SCOPED_TRACE(c.name);
        const std::optional<WorkerLogRecord> parsed =
            ParseLogRecord(PayloadOf(EncodeLogRecord(c.record)));
        // This is an ASSERT because the checks below dereference parsed. If an accepted case came
        // back empty, the test stops here instead of reading an empty optional.
        ASSERT_EQ(parsed.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(parsed->function, c.record.function);
            EXPECT_EQ(parsed->line, c.record.line);
            EXPECT_EQ(parsed->errFlag, c.record.errFlag);
            EXPECT_EQ(parsed->message, c.record.message);
        }
    }
}

// Writes a false length into the four bytes at offset 8 of a good payload, in native byte order:
// first 0xFFFFFFFF, then the size of the whole payload. Neither length fits in what follows, so
// the parse must fail both times.
TEST(WorkerRecords, RefusesRecordsWhoseFunctionLengthLies) {
    std::vector<char> payload = PayloadOf(EncodeLogRecord({kSaveZelkar, 138, 0, "start"}));
    const std::uint32_t lengths[] = {0xFFFFFFFFu, static_cast<std::uint32_t>(payload.size())};
    for (const std::uint32_t length : lengths) {
        std::memcpy(payload.data() + 8, &length, sizeof(length));
        EXPECT_FALSE(ParseLogRecord(payload).has_value()) << length;
    }
    // A payload of 11 zero bytes is refused as well.
    EXPECT_FALSE(ParseLogRecord(std::vector<char>(11)).has_value());
}

// Round trip through the channel framing. A 40000-byte canvas comes back with its kind and every
// byte unchanged, and a request comes back with its kind, depth and path.
TEST(WorkerRecords, ARecordIsReadBackAsItsKindAndPayload) {
    const std::string pixels(40000, '\x7F');
    const std::optional<ChannelRecord> canvas = ParseChannelRecord(
        Bytes(EncodeChannelRecord(RecordKind::Canvas, pixels.data(), pixels.size())));
    ASSERT_TRUE(canvas.has_value());
    EXPECT_EQ(canvas->kind, RecordKind::Canvas);
    EXPECT_EQ(std::string(canvas->payload.begin(), canvas->payload.end()), pixels);

    const std::optional<ChannelRecord> request =
        ParseChannelRecord(Bytes(EncodeRequest(24, "/v/a.mp4")));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->kind, RecordKind::Request);
    // ParseRequest's result is dereferenced without a check, so this line relies on the request
    // being accepted.
    EXPECT_EQ(ParseRequest(request->payload)->depth, 24);
    EXPECT_EQ(ParseRequest(request->payload)->path, "/v/a.mp4");
}

TEST(WorkerRecords, ARecordOfAnUnknownKindOrShorterThanItsKindIsRefused) {
    // Byte vectors of different lengths and first bytes; ParseChannelRecord must refuse every one
    // of them.
    const std::vector<std::uint8_t> records[] = {
        {}, {3, 0, 0}, {0, 0, 0, 0}, {99, 0, 0, 0, 'x'}, {3, 0, 0, 1},
    };
    for (const auto& record : records) {
        // The vectors have no names, so the trace identifies a failing one by its size.
        SCOPED_TRACE(testing::Message() << record.size() << " bytes");
        EXPECT_FALSE(ParseChannelRecord(record).has_value());
    }
}

// The bound on FFmpeg's messages where a worker (or a video) could stretch it: one endless line,
// and a last line without its line feed.
TEST(DiagnosticLines, CutsAnEndlessLineAndCountsAnUnendedLastOne) {
    // Take returns only the part of its input that is shown. A line longer than
    // kDiagnosticLineBytes is cut at that length, the rest of it is dropped up to its line feed,
    // and that line feed is then returned on its own.
    DiagnosticLines lines;
    const std::string endless(10 * kDiagnosticLineBytes, 'x');
    EXPECT_EQ(lines.Take(endless), std::string(kDiagnosticLineBytes, 'x'));
    EXPECT_EQ(lines.Take(endless + "\n"), "\n");
    // The cut line counts as one shown line, so kShownDiagnosticLines - 1 more lines pass through
    // unchanged.
    for (std::size_t line = 1; line < kShownDiagnosticLines; ++line) {
        EXPECT_EQ(lines.Take("shown\n"), "shown\n");
    }
    // Nothing has been dropped yet, so the summary is empty.
    EXPECT_EQ(lines.Summary(), "");
    // Once the limit is reached, both "dropped\n" and "unended", which has no line feed, are held
    // back, and the summary counts each of them as a line: 2.
    EXPECT_EQ(lines.Take("dropped\nunended"), "");
    EXPECT_EQ(lines.Summary(), "zelkar: 2 more lines of FFmpeg's messages dropped\n");
}

}  // namespace
}  // namespace zelkar::capture
