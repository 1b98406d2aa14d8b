// Matrices read out of real files made by ffmpeg, mpeg2enc and x264 (tests/data/streams, made
// by make-fixtures.sh there), through every container the demuxer handles.
#include "media/StreamMatrices.h"

#include "MediaTestTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

using namespace pellavo;
using pellavo::media::ExtractStreamMatrices;

namespace {
// Joins PELLAVO_TEST_DATA with the streams folder. Nothing checks that the file exists, so a
// missing fixture shows up only as the extractor's error.
std::string Fixture(const std::string& name) {
    return std::string(PELLAVO_TEST_DATA) + "/streams/" + name;
}

// Pair A of the fixtures: intra 10..73 and inter 80..143, row by row.
TMatrixPair PairA() {
    // Value-initialised, so every entry starts at zero. Indices 0..63 hold the intra matrix and
    // 64..127 the inter matrix, the layout each expected pair in this file follows.
    TMatrixPair pair{};
    for (std::size_t i = 0; i < 64; ++i) {
        // For example, i = 0 gives intra 10 and inter 80, and i = 63 gives 73 and 143. Every value
        // fits in uint8_t, so the casts never wrap.
        pair[i] = static_cast<std::uint8_t>(10 + i);
        pair[64 + i] = static_cast<std::uint8_t>(80 + i);
    }
    return pair;
}

// Pair B: intra 203..140, inter 70..7.
TMatrixPair PairB() {
    TMatrixPair pair{};
    for (std::size_t i = 0; i < 64; ++i) {
        // For example, i = 0 gives 203 and 70, and i = 63 gives 140 and 7. The smallest value is
        // still positive, so the cast never wraps.
        pair[i] = static_cast<std::uint8_t>(203 - i);
        pair[64 + i] = static_cast<std::uint8_t>(70 - i);
    }
    return pair;
}

// Pair A as xvid writes it: its intra DC is always 8.
TMatrixPair PairAWithDc8() {
    TMatrixPair pair = PairA();
    // Only entry 0 changes; the other 127 entries stay those of pair A.
    pair[0] = 8;
    return pair;
}

TMatrixPair Flat16() {
    // No braces are needed here because fill writes every entry.
    TMatrixPair pair;
    pair.fill(16);
    return pair;
}
// Table 7-6 of H.265 as HM prints it, row by row (symmetric).
TMatrixPair HevcDefaults() {
    const int intra[8][8] = {{16, 16, 16, 16, 17, 18, 21, 24}, {16, 16, 16, 16, 17, 19, 22, 25},
                             {16, 16, 17, 18, 20, 22, 25, 29}, {16, 16, 18, 21, 24, 27, 31, 36},
                             {17, 17, 20, 24, 30, 35, 41, 47}, {18, 19, 22, 27, 35, 44, 54, 65},
                             {21, 22, 25, 31, 41, 54, 70, 88}, {24, 25, 29, 36, 47, 65, 88, 115}};
    // The inter table is the same along each anti-diagonal.
    const int inter[15] = {16, 16, 16, 16, 17, 18, 20, 24, 25, 28, 33, 41, 54, 71, 91};
    // The inter table is read as inter[row + column], and row + column runs from 0 to 14, so its
    // 15 values cover all 64 cells.
    TMatrixPair pair{};
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column) {
            // Row-major layout: cell (2, 3) lands at index 19 in the intra half and at 83 in the
            // inter half. Inter cell (7, 7) reads inter[14], which is 91.
            pair[static_cast<std::size_t>(8 * row + column)] =
                static_cast<std::uint8_t>(intra[row][column]);
            pair[static_cast<std::size_t>(64 + 8 * row + column)] =
                static_cast<std::uint8_t>(inter[row + column]);
        }
    return pair;
}
} // namespace

// Defaults is expected only for the three cases whose pair is MpegTemplate, Flat16 or
// HevcDefaults. All the others expect a pair written into the stream.
TEST(ExtractStreamMatrices, EveryEncoderAndContainer) {
    struct {
        const char* File;
        const char* Codec;
        TMatrixPair Pair;
        bool Defaults;
    } cases[] = {
        {"mpeg2-a.m2v", "mpeg2video", PairA(), false},
        {"mpeg2-a.mpg", "mpeg2video", PairA(), false},
        {"mpeg2-a.ts", "mpeg2video", PairA(), false},
        {"mpeg2enc-a.m2v", "mpeg2video", PairA(), false},
        {"mpeg1-defaults.m1v", "mpeg1video", MpegTemplate, true},
        {"mpeg4-a.m4v", "mpeg4", PairA(), false},
        {"mpeg4-a.avi", "mpeg4", PairA(), false},
        {"mpeg4-a.mp4", "mpeg4", PairA(), false},
        {"mpeg4-xvid.m4v", "mpeg4", PairAWithDc8(), false},
        {"h264-a.264", "h264", PairA(), false},
        {"h264-a.mp4", "h264", PairA(), false},
        {"h264-a.mkv", "h264", PairA(), false},
        {"h264-flat.264", "h264", Flat16(), true},
        {"hevc-a.hevc", "hevc", PairA(), false},
        {"hevc-a.mp4", "hevc", PairA(), false},
        {"hevc-a.mkv", "hevc", PairA(), false},
        {"hevc-a.ts", "hevc", PairA(), false},
        {"hevc-defaults.hevc", "hevc", HevcDefaults(), true},
    };
    for (const auto& c : cases) {
        for (bool all : {false, true}) {
            // The second argument is whether scanning goes past the first pair, as the next test
            // shows. A file with a single pair must give the identical result for both values.
            const auto scan = ExtractStreamMatrices(Fixture(c.File), all);
            ASSERT_TRUE(scan.Ok) << c.File << ": " << scan.Error;
            // ASSERT rather than EXPECT ends the case before Pairs[0] is indexed on an empty
            // vector.
            ASSERT_EQ(scan.Pairs.size(), 1U) << c.File;
            EXPECT_EQ(scan.Pairs[0].Pair, c.Pair) << c.File;
            EXPECT_EQ(scan.Pairs[0].Codec, c.Codec) << c.File;
            EXPECT_EQ(scan.Pairs[0].Defaults, c.Defaults) << c.File;
            // Only the sign of BytePosition is checked here; exact offsets are checked in the
            // tests below.
            EXPECT_GE(scan.Pairs[0].BytePosition, 0) << c.File;
        }
    }
}

// With false, scanning stops at the first pair. With true, each distinct pair is reported once, in
// order of first appearance, so A, B, A gives two entries, not three.
TEST(ExtractStreamMatrices, DistinctPairsInOrderWithTheirPositions) {
    // Pair A, then B, then A again, in one elementary stream.
    const auto first = ExtractStreamMatrices(Fixture("mpeg2-a-b-a.m2v"), false);
    ASSERT_TRUE(first.Ok);
    ASSERT_EQ(first.Pairs.size(), 1U);
    EXPECT_EQ(first.Pairs[0].Pair, PairA());

    const auto all = ExtractStreamMatrices(Fixture("mpeg2-a-b-a.m2v"), true);
    ASSERT_TRUE(all.Ok);
    ASSERT_EQ(all.Pairs.size(), 2U);
    EXPECT_EQ(all.Pairs[0].Pair, PairA());
    EXPECT_EQ(all.Pairs[1].Pair, PairB());
    // The second pair's first picture lies behind the whole first part of the file.
    const auto firstPart = std::filesystem::file_size(Fixture("mpeg2-a.m2v"));
    // Pair A comes from the start of the file, so its position must be small.
    EXPECT_LT(all.Pairs[0].BytePosition, 200);
    // The size of the single-pair file mpeg2-a.m2v stands for the length of the part before B, and
    // B's position must lie beyond it.
    EXPECT_GT(all.Pairs[1].BytePosition, static_cast<std::int64_t>(firstPart));
    // The scan read to the end of the file without being cut short.
    EXPECT_FALSE(all.CutShort);
}

TEST(ExtractStreamMatrices, TheLastUnitCountsThoughShorterThanTheParserCollects) {
    // The fixture's parameter sets and the first 17 bytes of its first slice: the end of the
    // file ends that slice, which uses pair A.
    std::ifstream in(Fixture("h264-a.264"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The length 4 is passed explicitly so the embedded zero bytes stay in the pattern; a plain
    // literal would end at its first zero.
    const std::size_t slice = bytes.find(std::string("\0\0\1\x65", 4));
    ASSERT_NE(slice, std::string::npos);
    // Keeps the bytes up to 20 past the pattern's start: the pattern's first three bytes and 17
    // more, as the comment above describes.
    bytes.resize(slice + 3 + 17);
    pellavo::testing::TTempDir dir;
    // The shortened copy goes to a temporary folder, so the fixture itself is never changed.
    pellavo::testing::WriteBytes(dir.File("short.264"), bytes);
    for (bool all : {false, true}) {
        const auto scan = ExtractStreamMatrices(dir.File("short.264"), all);
        ASSERT_TRUE(scan.Ok) << scan.Error;
        ASSERT_EQ(scan.Pairs.size(), 1U);
        EXPECT_EQ(scan.Pairs[0].Pair, PairA());
        // The reported position is the offset where the pattern starts, for both values of the
        // second argument.
        EXPECT_EQ(scan.Pairs[0].BytePosition, static_cast<std::int64_t>(slice));
    }
}

// Each failure must give Ok false, no pairs, and exactly the expected Error text. Some texts are
// the extractor's own sentences and others are system error strings.
TEST(ExtractStreamMatrices, FilesWithoutMatricesOrThatCannotBeRead) {
    pellavo::testing::TTempDir dir;
    pellavo::testing::WriteBytes(dir.File("text.txt"), "not a video at all\n");
    const std::string fifo = dir.File("fifo");
    // mkfifo returns 0 on success. The named pipe made here must be refused by its kind rather
    // than opened.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct {
        std::string Path;
        std::string Error;
    } cases[] = {
        {Fixture("mpeg4-h263.m4v"),
         "The MPEG-4 stream uses H.263 quantization, which has no matrices"},
        {Fixture("mjpeg.mkv"),
         "The file has no MPEG-1, MPEG-2, MPEG-4 part 2, H.264 or HEVC video stream"},
        {dir.File("missing.mpg"), "No such file or directory"},
        {dir.Path.string(), "Is a directory"},
        {fifo, "Not a regular file: a named pipe"}, // would block forever if it were opened
        {dir.File("text.txt"), "Invalid data found when processing input"},
        {"http://127.0.0.1:9/x.mpg", "No such file or directory"}, // never a network address
    };
    for (const auto& c : cases) {
        // These are run with true only; failure does not depend on scanning past the first pair.
        const auto scan = ExtractStreamMatrices(c.Path, true);
        EXPECT_FALSE(scan.Ok) << c.Path;
        EXPECT_TRUE(scan.Pairs.empty()) << c.Path;
        EXPECT_EQ(scan.Error, c.Error) << c.Path;
    }
}

// Two 0.2 s streams are mapped into one file. The Note must name stream 0 for both values, and a
// one-stream fixture must give an empty Note.
TEST(ExtractStreamMatrices, AFileOfSeveralVideoStreamsSaysWhichWasRead) {
    pellavo::testing::TTempDir dir;
    const std::string path = dir.File("two.mkv");
    // The status starts at -1, so a command that never sets it fails the assert below.
    int status = -1;
    const std::string made = pellavo::testing::RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=0.2 -f lavfi -i "
        "testsrc=size=64x48:rate=25:duration=0.2 -map 0 -map 1 -c:v mpeg2video '" +
            path + "'",
        &status);
    ASSERT_EQ(status, 0) << made;
    for (const bool all : {false, true}) {
        const auto scan = ExtractStreamMatrices(path, all);
        ASSERT_TRUE(scan.Ok) << scan.Error;
        EXPECT_EQ(scan.Note,
                  "the file has 2 video streams; stream 0 was read, the others were skipped");
    }
    EXPECT_EQ(ExtractStreamMatrices(Fixture("mpeg2-a.mpg"), true).Note, "");
}

// A transport stream of sound alone, then a video stream: with a search bound below where the
// video starts, the search stops at the bound and says so; without it the pair is found.
TEST(ExtractStreamMatrices, TheSearchForAHeaderStopsAtItsBound) {
    pellavo::testing::TTempDir dir;
    const std::string audio = dir.File("audio.ts");
    const std::string video = dir.File("video.ts");
    int status = -1;
    std::string made = pellavo::testing::RunCommand(
        "ffmpeg -v error -y -f lavfi -i anullsrc=r=48000:cl=stereo -t 30 -c:a mp2 -b:a 384k '" +
            audio + "'",
        &status);
    ASSERT_EQ(status, 0) << made;
    made = pellavo::testing::RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=0.2 -c:v mpeg2video "
        "-mpegts_pmt_start_pid 0x1100 -mpegts_start_pid 0x300 '" +
            video + "'",
        &status);
    ASSERT_EQ(status, 0) << made;
    // 1u << 20 is 1048576 bytes. The audio must be larger than that, so the appended video starts
    // beyond the 1 MiB bound used below.
    ASSERT_GT(std::filesystem::file_size(audio), 1u << 20);
    const std::string both = dir.File("both.ts");
    {
        // The inner scope closes the stream before the extractor reads the file, so every byte is
        // flushed. The audio comes first, so the video begins at the audio file's size.
        std::ofstream out(both, std::ios::binary);
        for (const std::string& part : {audio, video}) {
            std::ifstream in(part, std::ios::binary);
            out << in.rdbuf();
        }
    }
    // With no third argument, the whole file is searched and the pair after the audio is found.
    const auto whole = ExtractStreamMatrices(both, false);
    ASSERT_TRUE(whole.Ok) << whole.Error;
    EXPECT_EQ(whole.Pairs[0].Codec, "mpeg2video");
    for (const bool all : {false, true}) {
        // A third argument of 1 bounds the search to the first MiB, as the error text states. Both
        // values of the second argument must fail the same way.
        const auto bounded = ExtractStreamMatrices(both, all, 1);
        EXPECT_FALSE(bounded.Ok);
        EXPECT_TRUE(bounded.Pairs.empty());
        EXPECT_EQ(bounded.Error, "No video header that sets matrices in the file's first 1 MiB; "
                                 "the rest of the file was not read");
    }
}
