// The MPEG-4 part 2 encoders in the loop, mpeg2enc's arguments, and the child process runner.
#include "MediaTestTools.h"

#include "core/picture/PictureMetrics.h"
#include "core/streams/StreamMatrixParser.h"
#include "media/ChildProgram.h"
#include "media/ClipRateDistortion.h"
#include "media/Mpeg2Codec.h"
#include "media/Mpeg2encJudge.h"
#include "media/PreviewEncoder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pellavo::media {
namespace {

using pellavo::testing::ReadBytes;
using pellavo::testing::RunCommand;
using pellavo::testing::TTempDir;
using pellavo::testing::WriteTestPattern;

// Every value distinct, the intra DC entry 8 as the encoders write it.
TMatrixPair DistinctPair() {
    TMatrixPair pair{};
    for (std::size_t i = 0; i < PairSize; ++i)
        pair[i] = static_cast<std::uint8_t>(11 + i);
    // The intra DC entry is set after the loop, so the loop's value 11 + IntraOffset at that
    // position is replaced by IntraDcValue rather than overwriting it.
    pair[IntraOffset] = IntraDcValue;
    return pair;
}

// Frame i is the same 96x64 picture passed to MovedPicture with offsets 2*i and i, so frame 0 uses
// 0 and 0 and frame 3 uses 6 and 3; neighbouring frames differ, which the closeness check below
// needs.
std::vector<TPicture> MovingFrames(int count) {
    const TPicture picture = MakeTestPicture(96, 64);
    std::vector<TPicture> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(MovedPicture(picture, 2 * i, i));
    return frames;
}

// BFrames goes into the encoder's GOP shape; the Xvid case below uses 0 because CheckEncode
// refuses Xvid with the default B-frame count.
struct TCodecCase {
    TCodec Codec;
    int BFrames;
};

class Mpeg4EncodeTest : public ::testing::TestWithParam<TCodecCase> {};

// The stream's video object layer carries the pair (read back by the editor's own parser), and
// libavcodec's MPEG-4 decoder gives back every frame.
TEST_P(Mpeg4EncodeTest, TheStreamCarriesThePairAndEveryFrameDecodes) {
    const std::vector<TPicture> frames = MovingFrames(7);
    std::string error;
    const TCodecContextPtr encoder =
        OpenEncoder(frames[0], DistinctPair(), 4, error, TGopShape{6, GetParam().BFrames, true}, {},
                    GetParam().Codec);
    ASSERT_TRUE(encoder) << error;
    std::vector<std::vector<std::uint8_t>> packets;
    // The loop runs frames.size() + 1 times, 8 for 7 frames; the last pass hands a null frame to
    // end the input, so packets the encoder still holds for B-frame reordering come out.
    for (std::size_t i = 0; i <= frames.size(); ++i) {
        const TFramePtr frame =
            i < frames.size() ? FrameOf(frames[i], static_cast<std::int64_t>(i), FF_QP2LAMBDA * 4)
                              : nullptr;
        ASSERT_EQ(EncodeFrame(encoder.get(), frame.get(), packets), "");
    }
    // All packets go through the parser in coding order before Finish; exactly one pair must come
    // out, equal to the one given and not marked as the defaults.
    TStreamMatrixParser parser(TStreamKind::Mpeg4Part2);
    for (const auto& bytes : packets)
        parser.Feed(bytes.data(), bytes.size());
    parser.Finish();
    const std::vector<TFoundPair> found = parser.TakeNewPairs();
    ASSERT_EQ(found.size(), 1u) << parser.Problem();
    EXPECT_EQ(found[0].Pair, DistinctPair());
    EXPECT_FALSE(found[0].Defaults);
    std::vector<TPicture> decoded;
    ASSERT_EQ(DecodePackets(packets, decoded, GetParam().Codec), "");
    ASSERT_EQ(decoded.size(), frames.size());
    // Each decoded picture is its own frame, nearer to it than to its neighbours.
    for (std::size_t i = 0; i < frames.size(); ++i)
        for (const std::size_t j : {i - 1, i + 1})
            if (j < frames.size()) {
                EXPECT_GT(LumaPsnr(frames[i], decoded[i]), LumaPsnr(frames[j], decoded[i]))
                    << "frame " << i << " against " << j;
            }
}

INSTANTIATE_TEST_SUITE_P(Codecs, Mpeg4EncodeTest,
                         ::testing::Values(TCodecCase{TCodec::Mpeg4, 2},
                                           TCodecCase{TCodec::Xvid, 0}));

// A point of libavcodec's MPEG-4 encoder in the loop is ffmpeg's own encode with -mpeg_quant 1
// and the pair: its bits, and the PSNR of ffmpeg's decoding of its stream.
TEST(Mpeg4ClipTest, PointsMatchFfmpegsOwnMpeg4Encode) {
    TTempDir dir;
    const std::string clip = dir.File("clip.y4m");
    const std::string stream = dir.File("ffmpeg.m4v");
    const std::string raw = dir.File("decoded.yuv");
    ASSERT_EQ(WriteTestPattern(clip, "96x64", 8), "");
    int status = -1;
    std::string output;
    // Reads the 8 frames from time 0 that WriteTestPattern just wrote.
    const TClip read = ReadClip(clip, 0.0, 8);
    ASSERT_TRUE(read.Ok) << read.Error;
    TClipSettings settings;
    settings.Codec = TCodec::Mpeg4;
    // With scales {3, 7}, Points[1] below is the scale-7 point, the one the ffmpeg run reproduces
    // with -q:v 7.
    settings.Scales = {3, 7};
    const TMatrixPair pair = DistinctPair();
    const TClipMeasurement measured = MeasureClip(read.Frames, {pair}, settings);
    ASSERT_TRUE(measured.Ok) << measured.Error;
    std::string intra, inter;
    // Builds the comma lists ffmpeg's -intra_matrix and -inter_matrix take, MatrixSize entries
    // each, read from the pair at IntraOffset and InterOffset.
    for (std::size_t i = 0; i < MatrixSize; ++i) {
        intra += (i ? "," : "") + std::to_string(pair[IntraOffset + i]);
        inter += (i ? "," : "") + std::to_string(pair[InterOffset + i]);
    }
    // The options mirror the measured encode: GOP 12, 2 B-frames, closed groups, and a
    // scene-change threshold large enough that no extra I-frames appear. The decode runs only if
    // the encode exits 0, because of &&.
    output = RunCommand("ffmpeg -v error -y -i '" + clip +
                            "' -c:v mpeg4 -mpeg_quant 1 -threads 1 -g 12 -bf 2 -flags +cgop "
                            "-sc_threshold 1000000000 -q:v 7 -intra_matrix " +
                            intra + " -inter_matrix " + inter + " -f m4v '" + stream +
                            "' && ffmpeg -v error -y -i '" + stream +
                            "' -f rawvideo -pix_fmt yuv420p '" + raw + "'",
                        &status);
    ASSERT_EQ(status, 0) << output;
    const TRdPoint& point = measured.Curves[0].Points[1];
    // The point's bits must equal the byte size of ffmpeg's elementary stream times 8.
    EXPECT_EQ(point.Bits, static_cast<std::int64_t>(ReadBytes(stream).size()) * 8);
    const std::string decoded = ReadBytes(raw);
    const std::size_t lumaSize = 96 * 64;
    // Each yuv420p frame is luma plus two quarter-size chroma planes: 6144 * 3 / 2 = 9216 bytes,
    // 73728 for 8 frames.
    ASSERT_EQ(decoded.size(), 8 * lumaSize * 3 / 2);
    double squares = 0;
    for (std::size_t f = 0; f < 8; ++f)
        for (std::size_t s = 0; s < lumaSize; ++s) {
            // f * 9216 skips earlier frames; the first 6144 bytes of each frame are its luma.
            const double difference =
                read.Frames[f].Y[s] - static_cast<std::uint8_t>(decoded[f * lumaSize * 3 / 2 + s]);
            squares += difference * difference;
        }
    // The PSNR pools the squared errors of all 8 frames' luma samples into one mean before the
    // log, rather than averaging per-frame PSNRs.
    EXPECT_NEAR(point.PsnrY, 10 * std::log10(255.0 * 255.0 * 8 * lumaSize / squares), 1e-9);
}

TEST(CodecNamesTest, NamesAndXvidsBFrames) {
    for (const TCodec codec : {TCodec::Mpeg2, TCodec::Mpeg4, TCodec::Xvid})
        EXPECT_EQ(CodecOfName(CodecName(codec)), codec);
    EXPECT_EQ(CodecOfName("h264"), std::nullopt);
    TClipSettings settings;
    settings.Codec = TCodec::Xvid;
    // Default settings carry B-frames, so Xvid is refused until BFrames is 0.
    EXPECT_EQ(CheckEncode(settings).Error, XvidBFramesText);
    settings.BFrames = 0;
    EXPECT_EQ(CheckEncode(settings).Error, "");
    settings.Codec = TCodec::Mpeg4;
    settings.Bitrates = {2000000, 3500000};
    // The expected text shows the default GOP of 12, the B-frame count of 0 kept from above, and
    // 2000000 and 3500000 written as 2M and 3.5M.
    EXPECT_EQ(EncodeDescription(settings),
              "MPEG-4 part 2 (libavcodec mpeg4, -mpeg_quant 1), closed groups of 12 frames with 0 "
              "B-frames, encoder options none, two-pass rate control at 2M 3.5M bits a second");
}

TEST(RateControlTest, ParsedIntoScalesOrBitrates) {
    const std::vector<int> defaultScales = TClipSettings{}.Scales;
    const struct {
        const char* Text;
        const char* Error;
        std::vector<int> Scales;
        std::vector<std::int64_t> Bitrates;
    } cases[] = {
        {"q:2,4,8", "", {2, 4, 8}, {}},
        {"bitrate:2M,3.5M,800k", "", defaultScales, {2000000, 3500000, 800000}},
        {"q:2",
         "q: takes two or more scales 1 to 31 separated by commas, not '2'",
         defaultScales,
         {}},
        {"q:2,32",
         "q: takes two or more scales 1 to 31 separated by commas, not '2,32'",
         defaultScales,
         {}},
        {"bitrate:2M,x",
         "bitrate: takes two or more bitrates of 1k to 1000M bits a second separated by commas "
         "(2M,3.5M,800k), not '2M,x'",
         defaultScales,
         {}},
        {"2,4", "the rate control is q:SCALES or bitrate:BITRATES, not '2,4'", defaultScales, {}},
    };
    // A fresh TClipSettings per case: on an error the scales stay at their defaults and the
    // bitrates empty. Scales are checked only where no bitrates are expected.
    for (const auto& c : cases) {
        TClipSettings settings;
        EXPECT_EQ(ParseRateControl(c.Text, settings), c.Error) << c.Text;
        EXPECT_EQ(settings.Bitrates, c.Bitrates) << c.Text;
        if (c.Bitrates.empty()) {
            EXPECT_EQ(settings.Scales, c.Scales) << c.Text;
        }
    }
}

TEST(Mpeg2encArgumentsTest, FixedScalesAndBitrates) {
    TClipSettings settings;
    settings.Scales = {3, 8};
    settings.GopSize = 15;
    settings.BFrames = 1;
    // The index 1 picks scale 8 of {3, 8}, giving -q 8. GopSize 15 fills both -g and -G, BFrames 1
    // gives -R 1, and with fixed scales the bitrate is a flat -b 100000.
    EXPECT_EQ(Mpeg2encArguments(settings, 1, "/t/pair.mpeg2enc", "/t/out.m2v", "mpeg2enc"),
              (std::vector<std::string>{"mpeg2enc",
                                        "-v",
                                        "0",
                                        "-f",
                                        "3",
                                        "-a",
                                        "1",
                                        "-I",
                                        "0",
                                        "-c",
                                        "-g",
                                        "15",
                                        "-G",
                                        "15",
                                        "-R",
                                        "1",
                                        "-K",
                                        "file=/t/pair.mpeg2enc",
                                        "-q",
                                        "8",
                                        "-b",
                                        "100000",
                                        "-V",
                                        "4000",
                                        "--no-constraints",
                                        "-o",
                                        "/t/out.m2v"}));
    // With bitrates set, index 1 picks 3499600 bits a second, which becomes -b 3500: 3499.6 kbit
    // rounded.
    settings.Bitrates = {800000, 3499600};
    const std::vector<std::string> ladder =
        Mpeg2encArguments(settings, 1, "m", "o", "/usr/bin/mpeg2enc");
    EXPECT_EQ(std::vector<std::string>(ladder.end() - 4, ladder.end()),
              (std::vector<std::string>{"-b", "3500", "-o", "o"}));
    // The program path passed in is the first argument as given.
    EXPECT_EQ(ladder.front(), "/usr/bin/mpeg2enc");
    EXPECT_EQ(Y4mHeader(BlankPicture(96, 64)), "YUV4MPEG2 W96 H64 F25:1 Ip A1:1 C420jpeg\n");
    settings.BFrames = 3;
    // B-frames above 2 are refused; at 2 the refusal moves on to the codec check.
    EXPECT_EQ(Mpeg2encRefusal(settings),
              "mpeg2enc codes at most 2 B-frames between reference frames (-R), not 3");
    settings.BFrames = 2;
    settings.Codec = TCodec::Mpeg4;
    EXPECT_EQ(Mpeg2encRefusal(settings), "mpeg2enc codes MPEG-2 only, not MPEG-4 part 2");
}

TEST(ChildProgramTest, MissingProgramFailureAndBoundedOutput) {
    const TChildRun missing = RunProgram({"pellavo-no-such-program"}, {});
    // A program that cannot be started is reported as not found on the PATH rather than with an
    // exit status.
    EXPECT_EQ(ChildFailure("pellavo-no-such-program", missing),
              "pellavo-no-such-program was not found on the PATH");
    EXPECT_FALSE(FindProgram("pellavo-no-such-program"));
    EXPECT_TRUE(FindProgram("sh"));

    const TChildRun failed =
        RunProgram({"sh", "-c", "echo first; echo 'the last words' >&2; exit 3"}, {});
    // The message carries the exit status and the standard-error line; "first", printed to
    // standard output, is not in it.
    EXPECT_EQ(ChildFailure("sh", failed), "sh failed (exit status 3): the last words");

    // 100 000 bytes through cat: all of them are fed, the last 16 KiB kept.
    std::string sent;
    int chunks = 0;
    // The feeder is called until it returns false: 100 chunks of 1000 bytes, letters cycling a to
    // z, so the kept tail mixes several letters.
    const TChildRun echoed = RunProgram({"cat"}, [&](std::string& chunk) {
        if (chunks == 100)
            return false;
        chunk = std::string(1000, static_cast<char>('a' + chunks++ % 26));
        sent += chunk;
        return true;
    });
    EXPECT_EQ(ChildFailure("cat", echoed), "");
    EXPECT_EQ(echoed.Output, sent.substr(sent.size() - ChildOutputLimit));

    // A program that stops reading early ends the feeding, not this process.
    int fed = 0;
    // Each call offers 65536 bytes; fed below 1000 shows feeding stopped soon after head exited
    // instead of pushing all 65536000 bytes.
    const TChildRun early = RunProgram({"head", "-c", "10"}, [&](std::string& chunk) {
        chunk = std::string(65536, 'x');
        return ++fed < 1000;
    });
    EXPECT_EQ(early.Output, std::string(10, 'x'));
    EXPECT_LT(fed, 1000);
}

} // namespace
} // namespace pellavo::media
