// The whole job on real videos: which picture lands in the BMP file, where, in what colours, and
// which records the capture leaves in the logs.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "capture/CreateThumbnail.h"
#include "platform/mfc/Exceptions.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/GdiObjects.h"
#include "tests/support/SpecialFiles.h"

namespace zelkar::test {
namespace {

constexpr std::size_t kBmp32FileSize = 14 + 40 + kCanvasSize * kCanvasSize * 4;

// What a job on one fixture must give.
struct JobCase {
    const char* video;
    std::optional<Rgb> colour;  // the drawn picture's colour; none when nothing is drawn
    CanvasRect rect;            // where the picture lands
    std::vector<LogRecord> info;
    std::vector<LogRecord> errors;
};

// The records of `packets` packets that each fail with `result`, the count before each failure
// going 0, 1, 2, ...
std::vector<LogRecord> FailedPacketErrors(int result, int packets) {
    std::vector<LogRecord> records;
    for (int i = 0; i < packets; ++i) {
        records.push_back(Record(kVideoPreviewMain, 241,
                                 "avcodec_decode_video2 convert fail! ret=" +
                                     std::to_string(result) + " iErrCnt=" + std::to_string(i)));
    }
    return records;
}

// An encrypted packet is not decoded: it fails with "permission denied".
std::vector<LogRecord> EncryptedPacketErrors(int packets) {
    return FailedPacketErrors(AVERROR(EACCES), packets);
}

// The information records of a capture that decoded no picture.
std::vector<LogRecord> NoPictureInfoRecords() {
    return {Record(kSaveZelkar, 138, "VideoThreadMain start"),
            Record(kVideoPreviewMain, 205, "Video Loop Start"),
            Record(kSaveZelkar, 145, "MainEntry Close")};
}

// The cover art of the fixtures: a square orange picture.
constexpr Rgb kCoverColour{255, 128, 0};

std::vector<JobCase> JobCases() {
    const auto drawn = PictureInfoRecords(1);
    return {
        // The wanted 10 s when the video is longer; else half its whole seconds.
        {"seconds_60.mp4", SecondColour(10), kLandscape16x9, drawn, {}},
        {"seconds_10.mp4", SecondColour(5), kLandscape16x9, drawn, {}},
        {"seconds_9.mp4", SecondColour(4), kLandscape16x9, drawn, {}},
        {"seconds_8.mp4", SecondColour(4), kLandscape16x9, drawn, {}},
        {"seconds_5_9.mp4", SecondColour(2), kLandscape16x9, drawn, {}},
        {"seconds_1.mp4", SecondColour(0), kLandscape16x9, drawn, {}},
        {"portrait_12.mp4", SecondColour(10), kPortrait9x16, drawn, {}},
        // Audio is stream 0 and interleaves with the video: its packets are passed over.
        {"audio_first_12.mkv", SecondColour(10), kLandscape16x9, drawn, {}},
        // Stream 0 is red, stream 1 blue: the last video stream is drawn.
        {"two_video_streams.mkv", Rgb{0, 0, 255}, kLandscape16x9, drawn, {}},
        // A video with its cover: the video is drawn, wherever the cover stands among the streams
        // and however the container holds it (a picture stream of an MP4, a Matroska attachment).
        {"cover_last_20.mp4", SecondColour(10), kLandscape16x9, drawn, {}},
        {"cover_first_20.mp4", SecondColour(10), kLandscape16x9, drawn, {}},
        {"cover_20.mkv", SecondColour(10), kLandscape16x9, drawn, {}},
        // An audio file with a cover: the cover, as it is.
        {"cover.m4a", kCoverColour, kWholeCanvas, drawn, {}},
        {"cover.mp3", kCoverColour, kWholeCanvas, drawn, {}},
        // Encrypted from the slice headers on (FFmpeg's 'cenc' muxer): none of the ten packets
        // from 10 s is decoded, nor the five from the key picture of 9 s that the capture tries
        // once the input has ended without a picture.
        {"encrypted_ctr_12.mp4",
         std::nullopt,
         {},
         NoPictureInfoRecords(),
         EncryptedPacketErrors(15)},
        // 'cbcs', whose slice headers are clear: its pictures would decode, into noise. None of
        // the 30 packets is decoded.
        {"bear_cbcs_encrypted.mp4",
         std::nullopt,
         {},
         NoPictureInfoRecords(),
         EncryptedPacketErrors(30)},
        // No duration: the seek to -1073741824 s fails and reading starts at the first picture.
        {"raw_12.h264", SecondColour(0), kLandscape16x9, drawn, {}},
        // Timestamps start at 10001.4 s: the tenth second counts from there.
        {"late_start_15.ts", SecondColour(10), kLandscape16x9, drawn, {}},
        // 64x36 before decoding, 1024x1024 at 10 s: the RGB buffer follows the picture's size.
        {"size_change_15.ts", SecondColour(10), kWholeCanvas, drawn, {}},
        {"square_1024.mp4", SecondColour(0), kWholeCanvas, drawn, {}},
        // The decoder holds its only picture back until it is drained.
        {"one_frame.mp4", Rgb{0, 255, 0}, kLandscape16x9, drawn, {}},
        {"audio_only.m4a", std::nullopt, {}, {Record(kSaveZelkar, 145, "MainEntry Close")}, {}},
        // No decoder: SaveZelkar gives up without a record of its own.
        {"no_decoder.ivf", std::nullopt, {}, {}, {}},
        // Every one of its ten packets fails alike.
        {"undecodable.nut",
         std::nullopt,
         {},
         NoPictureInfoRecords(),
         FailedPacketErrors(AVERROR_INVALIDDATA, 10)},
        // The seek to 10 s lands in the last group of pictures, on no key picture: the decoding
        // from there ends without a picture, and the key picture of 6 s, where the group begins,
        // is drawn.
        {"last_group_mpeg2_12.ts", SecondColour(6), kLandscape16x9, drawn, {}},
        {"last_group_h264_11.ts", SecondColour(6), kLandscape16x9, drawn, {}},
        // Colour tags of 129, which FFmpeg names not: converted as an untagged picture.
        {"colour_tags_129.ts", SecondColour(1), kLandscape16x9, drawn, {}},
        // A pixel format the conversion cannot read: a picture came, none is drawn.
        {"unconvertible.nut",
         std::nullopt,
         {},
         PictureInfoRecords(0),
         {Record(kVideoPreviewMain, 263, "Cannot initialize the conversion context!")}},
    };
}

class CreateThumbnailTest : public CaptureLogTest, public testing::WithParamInterface<JobCase> {};

TEST_P(CreateThumbnailTest, DrawsTheRightPictureAndLogsItsRecords) {
    const JobCase& job = GetParam();
    const std::string output = m_out / "thumb.bmp";

    CreateThumbnail(FixtureVideo(job.video).c_str(), output.c_str());

    const auto bmp = BmpFile::Read(output);
    ASSERT_TRUE(bmp.has_value()) << "no valid BMP at " << output;
    EXPECT_EQ(bmp->Width(), kCanvasSize);
    EXPECT_EQ(bmp->Height(), kCanvasSize);
    EXPECT_EQ(bmp->BitCount(), 32);
    EXPECT_EQ(bmp->FileSize(), kBmp32FileSize);
    EXPECT_EQ(bmp->ActualFileSize(), kBmp32FileSize);
    if (job.colour) {
        ExpectPictureIn(*bmp, job.rect, *job.colour);
    } else {
        ExpectBlackCanvas(*bmp);
    }
    EXPECT_EQ(InfoRecords(), job.info);
    EXPECT_EQ(ErrorRecords(), job.errors);
}

std::string CaseName(const testing::TestParamInfo<JobCase>& info) {
    return CaseNameOf(info.param.video);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CreateThumbnailTest, testing::ValuesIn(JobCases()), CaseName);

using CreateThumbnailEncryptedTest = CaptureLogTest;

// The same 'cbcs' stream after its clear first second: the seek to 1 s lands on the key picture of
// 0 s, which is clear, and its picture comes before any encrypted packet is read.
TEST_F(CreateThumbnailEncryptedTest, TheClearPictureOfAPartlyEncryptedVideoIsDrawn) {
    const std::string output = m_out / "thumb.bmp";

    CreateThumbnail(FixtureVideo("bear_cbcs_clear_lead.mp4").c_str(), output.c_str());

    const auto bmp = BmpFile::Read(output);
    ASSERT_TRUE(bmp.has_value());
    EXPECT_EQ(InfoRecords(), PictureInfoRecords(1));
    EXPECT_EQ(ErrorRecords(), std::vector<LogRecord>{});
    EXPECT_NE(bmp->At(50, 50), (Rgb{0, 0, 0}));
}

class CreateThumbnailFailureTest : public CaptureLogTest {
protected:
    // Runs the job on a video that cannot be opened, with fresh logs: the file holds the canvas
    // as created and the error log only the open failure.
    void ExpectOpenFailure(const std::string& video) {
        SCOPED_TRACE(video);
        SetUp();
        const std::string output = m_out / "thumb.bmp";
        CreateThumbnail(video.c_str(), output.c_str());
        const auto bmp = BmpFile::Read(output);
        ASSERT_TRUE(bmp.has_value());
        EXPECT_EQ(bmp->Width(), kCanvasSize);
        EXPECT_EQ(bmp->Height(), kCanvasSize);
        ExpectBlackCanvas(*bmp);
        EXPECT_EQ(InfoRecords(), std::vector<LogRecord>{});
        EXPECT_EQ(ErrorRecords(),
                  std::vector<LogRecord>{
                      Record(kSaveZelkar, 84, "av_open_input_file Open File Fail " + video)});
    }
};

TEST_F(CreateThumbnailFailureTest, MissingVideoGivesBlackBmpAndOpenFailureRecord) {
    ExpectOpenFailure(m_out / "no such video.mp4");
}

TEST_F(CreateThumbnailFailureTest, FilesThatAreNoVideosGiveBlackBmpAndOpenFailureRecord) {
    // An empty file, a folder, the first 4,000 bytes of an MP4 (its index is at the end), and
    // bytes of no format at all.
    std::string pattern(20000, '\0');
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<char>((i * 37 + 11) % 251);
    }
    const std::string mp4 = ReadFileText(FixtureVideo("seconds_60.mp4"));
    WriteFileText(m_out / "empty.mp4", "");
    WriteFileText(m_out / "head.mp4", mp4.substr(0, 4000));
    WriteFileText(m_out / "pattern.bin", pattern);
    for (const std::string& video :
         {m_out / "empty.mp4", m_out.Path(), m_out / "head.mp4", m_out / "pattern.bin"}) {
        ExpectOpenFailure(video);
    }
}

TEST_F(CreateThumbnailFailureTest, PathsThatAreNoFilesAreNotOpened) {
    // A request names files: addresses of other protocols are refused as files that do not
    // exist, and standard input is never read (the job would wait for it forever).
    for (const std::string video : {"pipe:0", "-", "http://127.0.0.1:9/video.mp4"}) {
        ExpectOpenFailure(video);
    }
}

TEST_F(CreateThumbnailFailureTest, FilesThatAreNoRegularFilesFailAtOnce) {
    // A FIFO without a writer, and a pipe whose writer never writes, named through this process's
    // descriptor links: opening or reading either would wait for ever.
    MakeFifo(m_out / "fifo.mp4");
    const BoundSocket socket(m_out / "socket.mp4");
    const IdlePipe pipe;
    const std::string readEnd = std::to_string(pipe.ReadEnd());
    for (const std::string& video :
         {m_out / "fifo.mp4", m_out / "socket.mp4", std::string("/dev/zero"),
          std::string("/dev/null"), "/proc/self/fd/" + readEnd, "/dev/fd/" + readEnd}) {
        ExpectOpenFailure(video);
    }
}

TEST_F(CreateThumbnailFailureTest, ListsOfOtherInputsAreRefused) {
    // Playlists and concat scripts that name a FIFO, a device or a network address, and an HLS
    // list without its end mark naming a real video, which the HLS reader would wait on for more.
    MakeFifo(m_out / "fifo.ts");
    std::filesystem::copy_file(FixtureVideo("late_start_15.ts"), m_out / "real.ts");
    const std::string hlsHead = "#EXTM3U\n#EXT-X-TARGETDURATION:100\n#EXTINF:1.0,\n";
    const std::string dashHead =
        "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
        "mediaPresentationDuration=\"PT1S\" minBufferTime=\"PT1S\" "
        "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\"><Period><AdaptationSet "
        "mimeType=\"video/mp2t\"><Representation id=\"1\" bandwidth=\"1000\"><BaseURL>";
    const std::string dashTail = "</BaseURL></Representation></AdaptationSet></Period></MPD>\n";
    struct List {
        const char* name;
        std::string text;
    };
    const List lists[] = {
        {"fifo.ffconcat", "ffconcat version 1.0\nfile fifo.ts\n"},
        {"device.ffconcat", "ffconcat version 1.0\nfile /dev/zero\noption safe 0\n"},
        {"real.ffconcat", "ffconcat version 1.0\nfile real.ts\n"},
        {"fifo.m3u8", hlsHead + "fifo.ts\n#EXT-X-ENDLIST\n"},
        {"device.m3u8", hlsHead + "/dev/zero\n#EXT-X-ENDLIST\n"},
        {"network.m3u8", hlsHead + "http://127.0.0.1:9/a.ts\n#EXT-X-ENDLIST\n"},
        {"live.m3u8", hlsHead + "real.ts\n"},
        {"fifo.mpd", dashHead + "fifo.ts" + dashTail},
    };
    for (const List& list : lists) {
        WriteFileText(m_out / list.name, list.text);
        ExpectOpenFailure(m_out / list.name);
    }
}

// 1 MiB of JPEG markers: 262,144 packets, each failing. The first 100 failures are recorded
// one by one, the rest in one record, and decoding goes on to the end of the input.
TEST_F(CreateThumbnailFailureTest, AFileThatFailsInEveryPacketWritesAShortLog) {
    const std::string output = m_out / "thumb.bmp";

    CreateThumbnail(FixtureVideo("junk.mjpeg").c_str(), output.c_str());

    const auto bmp = BmpFile::Read(output);
    ASSERT_TRUE(bmp.has_value());
    ExpectBlackCanvas(*bmp);
    EXPECT_EQ(InfoRecords(),
              (std::vector<LogRecord>{Record(kSaveZelkar, 138, "VideoThreadMain start"),
                                      Record(kVideoPreviewMain, 205, "Video Loop Start"),
                                      Record(kSaveZelkar, 145, "MainEntry Close")}));
    const std::vector<LogRecord> errors = ErrorRecords();
    ASSERT_EQ(errors.size(), 101u);
    const std::string failure = "avcodec_decode_video2 convert fail! ret=";
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(errors[i].function, kVideoPreviewMain);
        EXPECT_EQ(errors[i].line, 241);
        EXPECT_EQ(errors[i].message.rfind(failure, 0), 0u) << errors[i].message;
        EXPECT_TRUE(errors[i].message.ends_with(" iErrCnt=" + std::to_string(i)))
            << errors[i].message;
    }
    int iMore = 0;
    int iErrCnt = 0;
    EXPECT_EQ(std::sscanf(errors[100].message.c_str(),
                          "avcodec_decode_video2 convert fail! %d more failures not logged, "
                          "iErrCnt=%d",
                          &iMore, &iErrCnt),
              2)
        << errors[100].message;
    EXPECT_EQ(errors[100].function, kVideoPreviewMain);
    EXPECT_EQ(errors[100].line, 249);
    EXPECT_GT(iMore, 30000);
    EXPECT_EQ(iErrCnt, iMore + 100);
    EXPECT_LT(std::filesystem::file_size(ErrorLogPath()), 20u * 1024u);
}

// The video's own file as the output, by its name or through a link, is refused as an output that
// cannot be opened (in use) and the video is left as it is.
TEST_F(CreateThumbnailFailureTest, TheVideoItselfIsNoOutput) {
    const std::string video = m_out / "video.mp4";
    std::filesystem::copy_file(FixtureVideo("seconds_1.mp4"), video);
    std::filesystem::create_symlink(video, m_out / "link.bmp");
    std::filesystem::create_hard_link(video, m_out / "hard.bmp");
    const std::string bytes = ReadFileText(video);
    for (const std::string& output :
         {video, m_out / "link.bmp", m_out / "hard.bmp", m_out / "./video.mp4"}) {
        SCOPED_TRACE(output);
        SetUp();
        CreateThumbnail(video.c_str(), output.c_str());
        EXPECT_EQ(InfoRecords(), PictureInfoRecords(1));
        EXPECT_EQ(ErrorRecords(), std::vector<LogRecord>{Record("CUIComKelDibFile::SaveFile", 120,
                                                                "File Open Fail 32 " + output)});
        EXPECT_EQ(ReadFileText(video), bytes);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(m_out / "link.bmp"));
}

TEST_F(CreateThumbnailFailureTest, OutputInMissingFolderWritesNothingAndLogs) {
    const std::string output = m_out / "missing/thumb.bmp";

    CreateThumbnail(FixtureVideo("seconds_1.mp4").c_str(), output.c_str());

    EXPECT_FALSE(BmpFile::Read(output).has_value());
    EXPECT_EQ(InfoRecords(), PictureInfoRecords(1));
    EXPECT_EQ(ErrorRecords(), std::vector<LogRecord>{Record("CUIComKelDibFile::SaveFile", 120,
                                                            "File Open Fail 3 " + output)});
}

// Every context and bitmap the job makes is given back whatever becomes of the output: written,
// refused when opened, or failing in the write (a full disk), whose file error reaches the caller.
TEST_F(CreateThumbnailFailureTest, GivesBackEveryDrawingObjectWhateverBecomesOfTheOutput) {
    struct OutputCase {
        std::string output;
        bool throws;
    };
    const std::string video = FixtureVideo("seconds_1.mp4");
    for (const OutputCase& c :
         {OutputCase{m_out / "thumb.bmp", false}, OutputCase{m_out / "missing/thumb.bmp", false},
          OutputCase{"/dev/full", true}}) {
        SCOPED_TRACE(c.output);
        const std::size_t before = LiveGdiObjects();
        bool thrown = false;
        try {
            CreateThumbnail(video.c_str(), c.output.c_str());
        } catch (CFileException* e) {
            thrown = true;
            e->Delete();
        }
        EXPECT_EQ(thrown, c.throws);
        EXPECT_EQ(LiveGdiObjects(), before);
    }
}

TEST_F(CreateThumbnailFailureTest, FileTakesTheDisplayDepthOfTheRequest) {
    struct DepthCase {
        const char* depth;
        int bitCount;
    };
    for (const DepthCase& depthCase : {DepthCase{"24", 24}, DepthCase{"16", 16}}) {
        SCOPED_TRACE(depthCase.depth);
        ScopedEnv depth("ZELKAR_DISPLAY_DEPTH", depthCase.depth);
        const std::string output = m_out / (std::string("thumb") + depthCase.depth + ".bmp");
        CreateThumbnail(FixtureVideo("seconds_1.mp4").c_str(), output.c_str());
        const auto bmp = BmpFile::Read(output);
        ASSERT_TRUE(bmp.has_value());
        EXPECT_EQ(bmp->BitCount(), depthCase.bitCount);
        if (depthCase.bitCount == 24) {
            ExpectPictureIn(*bmp, kLandscape16x9, SecondColour(0));
        }
    }
}

// The RGB buffer that cannot be allocated: each FFmpeg block is limited to 1,000,000 bytes, which
// the decoder's own blocks for a picture 16384 pixels wide and 16 high stay under, while a band of
// its RGB rows (32 rows of 49,152 bytes) does not.
constexpr std::size_t kBelowRgbBandOfWidePicture = 1000000;

TEST_F(CreateThumbnailFailureTest, RgbBufferTooLargeBeforeDecodingEndsWithoutPicture) {
    const std::string output = m_out / "thumb.bmp";
    {
        FfmpegAllocationLimit limit(kBelowRgbBandOfWidePicture);
        CreateThumbnail(FixtureVideo("wide_16384x16.mp4").c_str(), output.c_str());
    }
    const auto bmp = BmpFile::Read(output);
    ASSERT_TRUE(bmp.has_value());
    ExpectBlackCanvas(*bmp);
    EXPECT_EQ(InfoRecords(),
              (std::vector<LogRecord>{Record(kSaveZelkar, 138, "VideoThreadMain start"),
                                      Record(kSaveZelkar, 145, "MainEntry Close")}));
    EXPECT_EQ(ErrorRecords(), std::vector<LogRecord>{});
}

TEST_F(CreateThumbnailFailureTest, RgbBufferTooLargeForTheDecodedSizeEndsWithoutDrawing) {
    const std::string output = m_out / "thumb.bmp";
    {
        // 64x36 before decoding fits; the 16384x16 picture at 10 s does not.
        FfmpegAllocationLimit limit(kBelowRgbBandOfWidePicture);
        CreateThumbnail(FixtureVideo("size_change_wide_15.ts").c_str(), output.c_str());
    }
    const auto bmp = BmpFile::Read(output);
    ASSERT_TRUE(bmp.has_value());
    ExpectBlackCanvas(*bmp);
    EXPECT_EQ(InfoRecords(), PictureInfoRecords(0));
    EXPECT_EQ(ErrorRecords(), std::vector<LogRecord>{});
}

}  // namespace
}  // namespace zelkar::test
