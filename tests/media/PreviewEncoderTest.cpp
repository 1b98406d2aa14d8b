#include "media/PreviewEncoder.h"
#include "MediaTestTools.h"
#include "core/ScanTables.h"
#include "media/PictureMetrics.h"
#include "media/StreamMatrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

namespace pellavo::media {
namespace {

using pellavo::testing::RunCommand;
using pellavo::testing::TTempDir;

// What ffmpeg's trace_headers filter reads from a stream: the matrices of the sequence header
// (scan order in the trace, stored here in natural order) and every slice's quantiser scale.
struct TTracedStream {
    TMatrixPair Pair{};
    bool IntraLoaded = false;
    bool InterLoaded = false;
    std::vector<int> SliceScales;
};

TTracedStream TraceStream(const std::vector<std::uint8_t>& stream) {
    TTempDir dir;
    const std::string path = dir.File("preview.m2v");
    pellavo::testing::WriteBytes(path, std::string(stream.begin(), stream.end()));
    int status = -1;
    const std::string trace = RunCommand("ffmpeg -v trace -hide_banner -i '" + path +
                                             "' -c copy -bsf:v trace_headers -f null -",
                                         &status);
    EXPECT_EQ(status, 0) << trace;
    TTracedStream traced;
    const std::regex field(
        R"(\s(load_)?(intra|non_intra)_quantiser_matrix(\[(\d+)\])?\s+[01]+ = (\d+))");
    const std::regex slice(R"(\squantiser_scale_code\s+[01]+ = (\d+))");
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, field)) {
            const bool intra = match[2] == "intra";
            const int value = std::stoi(match[5]);
            if (match[1].matched) {
                (intra ? traced.IntraLoaded : traced.InterLoaded) = value == 1;
                continue;
            }
            const std::uint8_t cell = ZigZagScan[std::stoul(match[4])];
            traced.Pair[(intra ? IntraOffset : InterOffset) +
                        CellIndex(ScanRow(cell), ScanColumn(cell))] =
                static_cast<std::uint8_t>(value);
        } else if (std::regex_search(line, match, slice)) {
            traced.SliceScales.push_back(std::stoi(match[1]));
        }
    }
    return traced;
}

// A pair in which no two cells agree, and intra differs from inter and from its transpose.
TMatrixPair DistinctPair() {
    TMatrixPair pair{};
    for (std::size_t i = 0; i < MatrixSize; ++i) {
        pair[IntraOffset + i] = static_cast<std::uint8_t>(9 + i);
        pair[InterOffset + i] = static_cast<std::uint8_t>(200 - 2 * i);
    }
    pair[IntraOffset] = IntraDcValue;
    return pair;
}

TEST(PreviewEncoderTest, StreamCarriesThePairAndTheFixedScale) {
    const TPicture picture = MakeTestPicture(64, 48);
    for (const int scale : {1, 7, 31}) {
        const TPreviewEncoding encoding = EncodePreview(picture, DistinctPair(), scale);
        ASSERT_TRUE(encoding.Ok) << encoding.Error;
        const TTracedStream traced = TraceStream(encoding.Stream);
        EXPECT_TRUE(traced.IntraLoaded);
        EXPECT_TRUE(traced.InterLoaded);
        EXPECT_EQ(traced.Pair, DistinctPair());
        // Three slices (macroblock rows) in each of the two frames, all at the chosen scale.
        EXPECT_EQ(traced.SliceScales, std::vector<int>(6, scale));
        // The editor's own stream reader agrees.
        TTempDir dir;
        pellavo::testing::WriteBytes(dir.File("s.m2v"),
                                     std::string(encoding.Stream.begin(), encoding.Stream.end()));
        const TStreamScanResult scan = ExtractStreamMatrices(dir.File("s.m2v"), false);
        ASSERT_TRUE(scan.Ok) << scan.Error;
        ASSERT_EQ(scan.Pairs.size(), 1u);
        EXPECT_EQ(scan.Pairs[0].Pair, DistinctPair());
        EXPECT_EQ(scan.Pairs[0].Codec, "mpeg2video");
    }
}

// Intra and inter grow with frequency up to about 10 times flat 16 in the corner.
TMatrixPair CoarseHighFrequencies() {
    TMatrixPair pair{};
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column) {
            const auto value =
                static_cast<std::uint8_t>(16 + 10 * (row + column) * (row + column) / 4);
            pair[IntraOffset + CellIndex(row, column)] = value;
            pair[InterOffset + CellIndex(row, column)] = value;
        }
    pair[IntraOffset] = IntraDcValue;
    return pair;
}

TMatrixPair Flat16() {
    TMatrixPair pair{};
    pair.fill(16);
    pair[IntraOffset] = IntraDcValue;
    return pair;
}

TEST(PreviewEncoderTest, CoarseHighFrequenciesCostFewerBitsAndLosePsnr) {
    const TPicture picture = MakeTestPicture(320, 240);
    for (const int scale : {2, 8}) {
        const TPreviewEncoding flat = EncodePreview(picture, Flat16(), scale);
        const TPreviewEncoding coarse = EncodePreview(picture, CoarseHighFrequencies(), scale);
        ASSERT_TRUE(flat.Ok && coarse.Ok) << flat.Error << coarse.Error;
        EXPECT_LT(coarse.Intra.Bits, flat.Intra.Bits) << scale;
        EXPECT_LT(coarse.Intra.PsnrY, flat.Intra.PsnrY) << scale;
        EXPECT_LT(coarse.Intra.SsimY, flat.Intra.SsimY) << scale;
        EXPECT_LT(coarse.Predicted.Bits, flat.Predicted.Bits) << scale;
        EXPECT_LT(coarse.Predicted.PsnrY, flat.Predicted.PsnrY) << scale;
    }
}

TEST(PreviewEncoderTest, DecodedFramesMatchTheirOriginalsAndTheFiguresTheirStream) {
    const TPicture picture = MakeTestPicture(128, 96);
    const TPreviewEncoding encoding = EncodePreview(picture, MpegTemplate, 4);
    ASSERT_TRUE(encoding.Ok) << encoding.Error;
    EXPECT_EQ(encoding.QuantiserScale, 4);
    EXPECT_EQ(encoding.TotalBits(), static_cast<std::int64_t>(encoding.Stream.size()) * 8);
    // The predicted frame is measured against the moved picture, not the first one.
    const TPicture moved = PredictedSource(picture);
    EXPECT_GT(encoding.Predicted.PsnrY, 30);
    EXPECT_GT(encoding.Predicted.PsnrY, LumaPsnr(moved, picture) + 10);
    EXPECT_GT(encoding.Intra.PsnrY, 30);
    EXPECT_DOUBLE_EQ(encoding.Intra.PsnrY, LumaPsnr(picture, encoding.DecodedIntra));
    EXPECT_DOUBLE_EQ(encoding.Predicted.SsimY, LumaSsim(moved, encoding.DecodedPredicted));
}

TEST(PreviewEncoderTest, RefusesScalesAndSizesOutOfRange) {
    const TPicture picture = MakeTestPicture(32, 32);
    for (const int scale : {0, 32, -1}) {
        const TPreviewEncoding encoding = EncodePreview(picture, MpegTemplate, scale);
        EXPECT_FALSE(encoding.Ok);
        EXPECT_EQ(encoding.Error, "The quantiser scale must be 1 to 31");
    }
    TPicture odd = BlankPicture(40, 32);
    const TPreviewEncoding encoding = EncodePreview(odd, MpegTemplate, 4);
    EXPECT_FALSE(encoding.Ok);
    EXPECT_EQ(encoding.Error, "The picture's size is not a multiple of 16");
}

TEST(PreviewEncoderTest, EqualBitsFindsTheClosestScale) {
    const TPicture picture = MakeTestPicture(128, 96);
    const TPicture moved = PredictedSource(picture);
    std::vector<std::int64_t> bits(MaxQuantiserScale + 1);
    for (int scale = MinQuantiserScale; scale <= MaxQuantiserScale; ++scale)
        bits[scale] = EncodePreview(picture, moved, Flat16(), scale).TotalBits();
    for (const int documentScale : {3, 10, 25}) {
        const std::int64_t target =
            EncodePreview(picture, moved, CoarseHighFrequencies(), documentScale).TotalBits();
        const TPreviewEncoding found = EncodeAtEqualBits(picture, moved, Flat16(), target);
        ASSERT_TRUE(found.Ok) << found.Error;
        EXPECT_EQ(found.TotalBits(), bits[found.QuantiserScale]);
        for (int scale = MinQuantiserScale; scale <= MaxQuantiserScale; ++scale)
            EXPECT_LE(std::llabs(found.TotalBits() - target), std::llabs(bits[scale] - target))
                << "scale " << scale << " is closer than " << found.QuantiserScale;
    }
}

} // namespace
} // namespace pellavo::media
