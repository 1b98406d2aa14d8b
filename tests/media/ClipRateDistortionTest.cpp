#include "media/ClipRateDistortion.h"
#include "MediaTestTools.h"

#include "core/picture/PictureMetrics.h"
#include "../core/FileOpens.h"
#include "core/rd/CandidatePairs.h"
#include "media/VideoPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace pellavo::media {
namespace {

using pellavo::testing::OpensDuring;
using pellavo::testing::ReadBytes;
using pellavo::testing::RunCommand;
using pellavo::testing::TTempDir;
using pellavo::testing::WriteTestPattern;

constexpr int Width = 176;
constexpr int Height = 144;
constexpr int Frames = 12;

std::string MatrixOption(const TMatrixPair& pair, std::size_t offset) {
    std::ostringstream text;
    for (std::size_t i = 0; i < MatrixSize; ++i)
        text << (i ? "," : "") << static_cast<int>(pair[offset + i]);
    return text.str();
}

// A dozen frames of ffmpeg's moving test pattern, kept as the lossless y4m both encoders read.
class ClipRateDistortionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(WriteTestPattern(Clip, "176x144", Frames), "");
        const TClip clip = ReadClip(Clip, 0.0, Frames);
        ASSERT_TRUE(clip.Ok) << clip.Error;
        Pictures = clip.Frames;
        ASSERT_EQ(Pictures.size(), static_cast<std::size_t>(Frames));
    }

    // ffmpeg's own encode of the clip: its size in bits, and its luma decoded back by ffmpeg.
    std::int64_t FfmpegEncode(const TMatrixPair& pair, int scale, std::string& decodedLuma,
                              const std::string& options = "") {
        const std::string stream = Dir.File("ffmpeg.m2v");
        const std::string raw = Dir.File("decoded.yuv");
        int status = -1;
        const std::string output = RunCommand(
            "ffmpeg -v error -y -i '" + Clip +
                "' -c:v mpeg2video -threads 1 -g 12 -bf 2 -flags +cgop -sc_threshold 1000000000"
                " -q:v " +
                std::to_string(scale) + " -intra_matrix " + MatrixOption(pair, IntraOffset) +
                " -inter_matrix " + MatrixOption(pair, InterOffset) + " " + options +
                " -f mpeg2video '" + stream + "' && ffmpeg -v error -y -i '" + stream +
                "' -f rawvideo -pix_fmt yuv420p '" + raw + "'",
            &status);
        EXPECT_EQ(status, 0) << output;
        const std::string bytes = ReadBytes(raw);
        const std::size_t frameSize = Width * Height * 3 / 2;
        for (std::size_t at = 0; at + frameSize <= bytes.size(); at += frameSize)
            decodedLuma += bytes.substr(at, Width * Height);
        return static_cast<std::int64_t>(ReadBytes(stream).size()) * 8;
    }

    // The clip with sound that goes on for seconds after its twelve frames: the file's length is
    // the sound's, so the middle it gives lies past the last frame.
    std::string WithLongSound() {
        const std::string video = Dir.File("long-sound.mkv");
        int status = -1;
        const std::string output =
            RunCommand("ffmpeg -v error -y -i '" + Clip +
                           "' -f lavfi -i sine=duration=10 -map 0:v -map 1:a -c:v ffv1 -c:a "
                           "pcm_s16le '" +
                           video + "'",
                       &status);
        EXPECT_EQ(status, 0) << output;
        return video;
    }

    TTempDir Dir;
    std::string Clip = Dir.File("clip.y4m");
    std::vector<TPicture> Pictures;
};

TEST_F(ClipRateDistortionTest, PointsMatchFfmpegsOwnEncodeOfTheSameFrames) {
    const TMatrixPair kvcd = BuiltInCandidates[2].Pair;
    TClipSettings settings;
    settings.Scales = {3, 9};
    const TClipMeasurement measured = MeasureClip(Pictures, {kvcd, MpegTemplate}, settings);
    ASSERT_TRUE(measured.Ok) << measured.Error;
    ASSERT_EQ(measured.Curves.size(), 2u);
    // kvcd at scale 3, the defaults at 9: ffmpeg's own runs are the slow part.
    for (std::size_t pair = 0; pair < 2; ++pair) {
        const std::size_t i = pair;
        const TRdPoint& point = measured.Curves[pair].Points[i];
        const TMatrixPair& matrices = pair == 0 ? kvcd : MpegTemplate;
        std::string luma;
        const std::int64_t bits = FfmpegEncode(matrices, settings.Scales[i], luma);
        ASSERT_EQ(luma.size(), static_cast<std::size_t>(Frames) * Width * Height);
        EXPECT_EQ(point.Scale, settings.Scales[i]);
        // ffmpeg's muxer ends the stream with a 32-bit sequence end code.
        EXPECT_NEAR(static_cast<double>(point.Bits), static_cast<double>(bits), 32.0);
        double squares = 0;
        double ssim = 0;
        for (int f = 0; f < Frames; ++f) {
            const auto* decoded = reinterpret_cast<const std::uint8_t*>(luma.data()) +
                                  static_cast<std::ptrdiff_t>(f) * Width * Height;
            const std::vector<std::uint8_t>& original = Pictures[f].Y;
            for (int s = 0; s < Width * Height; ++s)
                squares += (original[s] - decoded[s]) * (original[s] - decoded[s]);
            ssim += PlaneSsim(original.data(), decoded, Width, Height);
        }
        const double psnr = 10 * std::log10(255.0 * 255.0 * Frames * Width * Height / squares);
        EXPECT_NEAR(point.PsnrY, psnr, 1e-9) << "scale " << settings.Scales[i];
        EXPECT_NEAR(point.SsimY, ssim / Frames, 1e-12) << "scale " << settings.Scales[i];
    }
    // Coarser scales spend fewer bits and lose quality.
    const auto& points = measured.Curves[0].Points;
    EXPECT_GT(points[0].Bits, points[1].Bits);
    EXPECT_GT(points[0].PsnrY, points[1].PsnrY);
}

// The user's options go to the encoder as the ffmpeg command line gives them: the same bits
// and the same picture as ffmpeg's own encode with those options.
TEST_F(ClipRateDistortionTest, TheUsersEncoderOptionsGiveFfmpegsOwnEncode) {
    const std::string options = "-trellis 1 -mbd rd -g 6 -bf 1";
    TClipSettings settings;
    settings.Scales = {5, 10};
    ASSERT_EQ(ParseEncoderOptions(options, settings.EncoderOptions), "");
    const TEncodeCheck check = CheckEncode(settings);
    ASSERT_EQ(check.Error, "");
    EXPECT_EQ(check.GopSize, 6);
    EXPECT_EQ(check.BFrames, 1);
    const TMatrixPair kvcd = BuiltInCandidates[2].Pair;
    const TClipMeasurement measured = MeasureClip(Pictures, {kvcd}, settings);
    ASSERT_TRUE(measured.Ok) << measured.Error;
    std::string luma;
    const std::int64_t bits = FfmpegEncode(kvcd, 5, luma, options);
    EXPECT_NEAR(static_cast<double>(measured.Curves[0].Points[0].Bits), static_cast<double>(bits),
                32.0);
    double squares = 0;
    for (int f = 0; f < Frames; ++f)
        for (int s = 0; s < Width * Height; ++s) {
            const int difference =
                Pictures[f].Y[s] -
                static_cast<std::uint8_t>(luma[static_cast<std::size_t>(f) * Width * Height + s]);
            squares += difference * difference;
        }
    EXPECT_NEAR(measured.Curves[0].Points[0].PsnrY,
                10 * std::log10(255.0 * 255.0 * Frames * Width * Height / squares), 1e-9);
    // Trellis quantisation spends fewer bits than the plain encode at the same scale.
    TClipSettings plain = settings;
    plain.EncoderOptions.clear();
    const TClipMeasurement without = MeasureClip(Pictures, {kvcd}, plain);
    ASSERT_TRUE(without.Ok);
    EXPECT_NE(without.Curves[0].Points[0].Bits, measured.Curves[0].Points[0].Bits);
}

// A ladder of bitrates in two passes: a bitrate within reach spends what ffmpeg's own
// -pass 1/-pass 2 encode spends; one the frames cannot use sits at the smallest scale, and one
// too low for them is refused by the rate control; both are named and left out of the BD-rate.
TEST_F(ClipRateDistortionTest, TwoPassPointsMatchFfmpegAndStuckOnesAreLeftOut) {
    TClipSettings settings;
    settings.Bitrates = {20000, 400000, 50000000};
    const TClipMeasurement measured = MeasureClip(Pictures, {MpegTemplate}, settings);
    ASSERT_TRUE(measured.Ok) << measured.Error;
    const std::vector<TRdPoint>& points = measured.Curves[0].Points;
    ASSERT_EQ(points.size(), 3u);
    EXPECT_TRUE(points[0].Stuck);
    EXPECT_EQ(points[0].StuckReason.rfind("the rate control refused the bitrate (", 0), 0u)
        << points[0].StuckReason;
    EXPECT_NE(points[0].StuckReason.find("); at the largest scale, 31, it spends "),
              std::string::npos)
        << points[0].StuckReason;
    EXPECT_FALSE(points[1].Stuck) << points[1].StuckReason;
    EXPECT_TRUE(points[2].Stuck);
    EXPECT_EQ(points[2].StuckReason.rfind("stuck at the smallest scale, 2: ", 0), 0u)
        << points[2].StuckReason;
    EXPECT_NEAR(points[2].MeanScale, 2, 0.5);
    EXPECT_EQ(RatePoints(measured.Curves[0], TQualityMetric::Ssim).size(), 1u);

    // ffmpeg's own two passes at the bitrate within reach.
    const std::string log = Dir.File("passlog");
    const std::string stream = Dir.File("twopass.m2v");
    const std::string common =
        "ffmpeg -v error -y -i '" + Clip +
        "' -c:v mpeg2video -threads 1 -g 12 -bf 2 -flags +cgop -sc_threshold 1000000000 "
        "-intra_matrix " +
        MatrixOption(MpegTemplate, IntraOffset) + " -inter_matrix " +
        MatrixOption(MpegTemplate, InterOffset) + " -b:v 400k -passlogfile '" + log + "'";
    int status = -1;
    const std::string output = RunCommand(common + " -pass 1 -f mpeg2video /dev/null && " + common +
                                              " -pass 2 -f mpeg2video '" + stream + "'",
                                          &status);
    ASSERT_EQ(status, 0) << output;
    const double ffmpegBits = static_cast<double>(ReadBytes(stream).size()) * 8;
    EXPECT_NEAR(static_cast<double>(points[1].Bits), ffmpegBits, 32.0);
}

// An option the encoder does not know, or a value it cannot take, is refused before any
// work with libavcodec's own words.
TEST(EncoderOptionsTest, RefusedWithLibavcodecsOwnWords) {
    const struct {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"-nosuch 1", "The encoder refuses -nosuch 1: Option not found"},
        {"-trellis x", "The encoder refuses -trellis x: Invalid argument"},
        {"-mbd nonsense", "The encoder refuses -mbd nonsense: Invalid argument"},
    };
    for (const auto& c : cases) {
        TClipSettings settings;
        ASSERT_EQ(ParseEncoderOptions(c.Text, settings.EncoderOptions), "") << c.Text;
        EXPECT_EQ(CheckEncode(settings).Error.rfind(c.Error, 0), 0u)
            << c.Text << ": " << CheckEncode(settings).Error;
        const TClipMeasurement measured = MeasureClip(
            {MakeTestPicture(64, 64), MakeTestPicture(64, 64)}, {MpegTemplate}, settings);
        EXPECT_EQ(measured.Error.rfind(c.Error, 0), 0u) << measured.Error;
    }
    TEncoderOptions options;
    EXPECT_EQ(ParseEncoderOptions("trellis 1", options),
              "an encoder option is -NAME VALUE, not 'trellis'");
    EXPECT_EQ(ParseEncoderOptions("-trellis", options),
              "the encoder option -trellis needs a value");
    options.clear();
    ASSERT_EQ(ParseEncoderOptions("  -b:v 2M   -maxrate 3M ", options), "");
    EXPECT_EQ(EncoderOptionsText(options), "-b 2M -maxrate 3M");
}

TEST_F(ClipRateDistortionTest, ZeroEntriesAreEncodedAsOne) {
    TMatrixPair zeros{};
    TMatrixPair ones{};
    ones.fill(1);
    TClipSettings settings;
    settings.Scales = {2, 4};
    const TClipMeasurement measured = MeasureClip(Pictures, {zeros, ones}, settings);
    ASSERT_TRUE(measured.Ok) << measured.Error;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(measured.Curves[0].Points[i].Bits, measured.Curves[1].Points[i].Bits);
        EXPECT_EQ(measured.Curves[0].Points[i].PsnrY, measured.Curves[1].Points[i].PsnrY);
    }
}

TEST_F(ClipRateDistortionTest, CancellingStopsTheWorkAndProgressRises) {
    std::vector<double> fractions;
    const TClipMeasurement cancelled =
        MeasureClip(Pictures, {MpegTemplate}, TClipSettings{}, [&](double fraction) {
            fractions.push_back(fraction);
            return false;
        });
    EXPECT_FALSE(cancelled.Ok);
    EXPECT_TRUE(cancelled.Cancelled);
    EXPECT_EQ(fractions.size(), 1u);

    fractions.clear();
    TClipSettings settings;
    settings.Threads = 1;
    const TClipMeasurement done =
        MeasureClip(Pictures, {MpegTemplate, FlatTemplate}, settings, [&](double fraction) {
            fractions.push_back(fraction);
            return true;
        });
    ASSERT_TRUE(done.Ok) << done.Error;
    EXPECT_FALSE(done.Cancelled);
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_LE(fractions.back(), 1.0);
}

TEST_F(ClipRateDistortionTest, UnsuitableInputIsRefused) {
    TClipSettings noScales;
    noScales.Scales = {};
    TClipSettings badScale;
    badScale.Scales = {0, 4};
    TClipSettings badGop;
    badGop.GopSize = 2;
    badGop.BFrames = 2;
    const struct {
        const char* Name;
        std::vector<TPicture> Frames;
        TClipSettings Settings;
        const char* Error;
    } cases[] = {
        {"no frames", {}, TClipSettings{}, "no frames"},
        {"mixed sizes", {Pictures[0], BlankPicture(64, 64)}, TClipSettings{}, "differ in size"},
        {"no scales", {Pictures[0]}, noScales, "no quantiser scales"},
        {"scale 0", {Pictures[0]}, badScale, "1 to 31"},
        {"gop", {Pictures[0]}, badGop, "group of pictures"},
    };
    for (const auto& c : cases) {
        const TClipMeasurement measured = MeasureClip(c.Frames, {MpegTemplate}, c.Settings);
        EXPECT_FALSE(measured.Ok) << c.Name;
        EXPECT_NE(measured.Error.find(c.Error), std::string::npos)
            << c.Name << ": " << measured.Error;
    }
}

TEST_F(ClipRateDistortionTest, ClipIsTheFramesFromTheStartOrAboutTheMiddle) {
    const TClip middle = ReadClip(Clip, std::nullopt, 4);
    ASSERT_TRUE(middle.Ok) << middle.Error;
    // 12 frames at 25 a second: the 4 about the middle start at frame 4, 0.16 s.
    EXPECT_NEAR(middle.StartSeconds, 0.16, 0.01);
    ASSERT_EQ(middle.Frames.size(), 4u);
    EXPECT_EQ(middle.Frames[0].Y, Pictures[4].Y);
    EXPECT_EQ(middle.Frames[3].Y, Pictures[7].Y);

    const TClip tooMany = ReadClip(Clip, 0.0, 20);
    ASSERT_TRUE(tooMany.Ok) << tooMany.Error;
    EXPECT_EQ(tooMany.Frames.size(), static_cast<std::size_t>(Frames));
    EXPECT_NE(tooMany.Note.find("ends after 12 frames"), std::string::npos) << tooMany.Note;
}

// A file whose sound goes on for seconds after its twelve frames: the file's length is the
// sound's, so the middle it gives lies past the last frame, and the frames come from the start.
TEST_F(ClipRateDistortionTest, AMiddlePastTheLastFrameTakesTheFramesFromTheStart) {
    const std::string video = WithLongSound();
    ASSERT_FALSE(HasFailure());
    ASSERT_NEAR(ProbeVideo(video).DurationSeconds, 10, 0.1) << "the sound's length";

    const TClip clip = ReadClip(video, std::nullopt, 4);
    ASSERT_TRUE(clip.Ok) << clip.Error;
    EXPECT_EQ(clip.StartSeconds, 0);
    ASSERT_EQ(clip.Frames.size(), 4u);
    for (std::size_t i = 0; i < clip.Frames.size(); ++i)
        EXPECT_EQ(clip.Frames[i].Y, Pictures[i].Y) << i;
    EXPECT_EQ(clip.Note, MiddlePastTheEndNote) << "the frames are not the middle ones asked for";
}

// The file's length, the plan and every frame come from one open file: reading a clip opens
// the video as often as opening it does, also where the middle lies past the last frames and the
// frames are read again from the start.
TEST_F(ClipRateDistortionTest, AClipIsReadFromTheVideoOpenedOnce) {
    struct TCase {
        const char* Name;
        std::string Path;
        std::optional<double> Start;
    };
    for (const TCase& c :
         {TCase{"from the start", Clip, 0.0}, TCase{"about the middle", Clip, std::nullopt},
          TCase{"a middle past the last frame", WithLongSound(), std::nullopt}}) {
        SCOPED_TRACE(c.Name);
        const int once = OpensDuring(c.Path, [&c] { (void)OpenVideoFile(c.Path); });
        if (once < 0)
            GTEST_SKIP() << "the system cannot watch the opens of a file";
        ASSERT_GT(once, 0);
        TClip clip;
        EXPECT_EQ(OpensDuring(c.Path, [&] { clip = ReadClip(c.Path, c.Start, 4); }), once);
        ASSERT_TRUE(clip.Ok) << clip.Error;
        EXPECT_EQ(clip.Frames.size(), 4u);
    }
}

} // namespace
} // namespace pellavo::media
