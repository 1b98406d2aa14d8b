/*
 * Tests the preview encoder. Its MPEG-2 stream must carry the chosen matrix pair and a single
 * quantiser scale in every slice, read back both through ffmpeg's trace_headers filter and through
 * ExtractStreamMatrices. Further tests check what coarser matrices cost, that the figures match
 * the decoded frames, range refusals, the equal-bits search and its reach note, the handling of
 * zeros and clipped coefficients, and 4080-wide pictures. TraceStream runs ffmpeg through
 * RunCommand on a temporary file, so every test that calls it needs ffmpeg available.
 */
#include "media/PreviewEncoder.h"
#include "MediaTestTools.h"
#include "core/model/ScanTables.h"
#include "core/picture/PictureMetrics.h"
#include "media/Picture.h"
#include "media/StreamMatrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <regex>
#include <sstream>

namespace pellavo::media {
namespace {

using pellavo::testing::RunCommand;
using pellavo::testing::TTempDir;

// What ffmpeg's trace_headers filter reads from a stream: the matrices of the sequence header
// (scan order in the trace, stored here in natural order) and every slice's quantiser scale.
struct TTracedStream {
    // Holds only the cells that the trace printed; any cell without a trace line stays 0.
    TMatrixPair Pair{};
    // Set from the load_ flag lines: true only when the trace printed the value 1.
    bool IntraLoaded = false;
    bool InterLoaded = false;
    // One entry per slice, in stream order.
    std::vector<int> SliceScales;
};

// Writes the stream to a temporary .m2v file and runs ffmpeg with stream copy, the trace_headers
// bitstream filter and null output. It then parses every trace line: matrix entries and load flags
// go into the pair and flags, and slice scale codes are appended.
TTracedStream TraceStream(const std::vector<std::uint8_t>& stream) {
    TTempDir dir;
    const std::string path = dir.File("preview.m2v");
    pellavo::testing::WriteBytes(path, std::string(stream.begin(), stream.end()));
    int status = -1;
    // The path is single-quoted for the shell; status starts at -1, so the check below can only
    // pass if RunCommand sets it to 0.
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
            // A load flag line carries no index; its value 1 means the header holds that matrix.
            if (match[1].matched) {
                (intra ? traced.IntraLoaded : traced.InterLoaded) = value == 1;
                continue;
            }
            // The trace's index counts entries in scan order; ZigZagScan gives the cell for that
            // position, and ScanRow/ScanColumn with CellIndex turn it into the natural-order slot.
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
    // Intra cells run from 9 up to 72 and inter cells from 200 down to 74, so no value repeats
    // within or across the two matrices.
    for (std::size_t i = 0; i < MatrixSize; ++i) {
        pair[IntraOffset + i] = static_cast<std::uint8_t>(9 + i);
        pair[InterOffset + i] = static_cast<std::uint8_t>(200 - 2 * i);
    }
    // Setting the DC cell to IntraDcValue keeps the pair identical after encoding, which the
    // equality checks below rely on.
    pair[IntraOffset] = IntraDcValue;
    return pair;
}

TEST(PreviewEncoderTest, StreamCarriesThePairAndTheFixedScale) {
    const TPicture picture = MakeTestPicture(64, 48);
    // 1 and 31 are the two ends of the allowed scale range.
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
        // The whole stream must yield exactly one pair, the distinct one passed in.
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
            // The integer division makes cells grow with the square of row + column. For example,
            // (0, 1) gives 16 + 10/4 = 18, and (1, 1) gives 16 + 40/4 = 26.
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
        // Both pairs share one picture and one scale, so only the matrices differ between the two
        // encodings.
        ASSERT_TRUE(flat.Ok && coarse.Ok) << flat.Error << coarse.Error;
        EXPECT_LT(coarse.Intra.Bits, flat.Intra.Bits) << scale;
        EXPECT_LT(coarse.Intra.PsnrY, flat.Intra.PsnrY) << scale;
        EXPECT_LT(coarse.Intra.SsimY, flat.Intra.SsimY) << scale;
        EXPECT_LT(coarse.Predicted.Bits, flat.Predicted.Bits) << scale;
        // Bits and PSNR are compared for both frames, SSIM only for the intra frame.
        EXPECT_LT(coarse.Predicted.PsnrY, flat.Predicted.PsnrY) << scale;
    }
}

TEST(PreviewEncoderTest, DecodedFramesMatchTheirOriginalsAndTheFiguresTheirStream) {
    const TPicture picture = MakeTestPicture(128, 96);
    const TPreviewEncoding encoding = EncodePreview(picture, MpegTemplate, 4);
    ASSERT_TRUE(encoding.Ok) << encoding.Error;
    EXPECT_EQ(encoding.QuantiserScale, 4);
    // TotalBits must equal the stream's whole size in bits.
    EXPECT_EQ(encoding.TotalBits(), static_cast<std::int64_t>(encoding.Stream.size()) * 8);
    // The predicted frame is measured against the moved picture, not the first one.
    const TPicture moved = PredictedSource(picture);
    EXPECT_GT(encoding.Predicted.PsnrY, 30);
    // The predicted frame must score at least 10 dB above the PSNR between the moved picture and
    // the original. Figures taken against the first picture would be capped near that lower value.
    EXPECT_GT(encoding.Predicted.PsnrY, LumaPsnr(moved, picture) + 10);
    EXPECT_GT(encoding.Intra.PsnrY, 30);
    // Exact equality holds because the figures must come from these decoded frames through the
    // same metric functions.
    EXPECT_DOUBLE_EQ(encoding.Intra.PsnrY, LumaPsnr(picture, encoding.DecodedIntra));
    EXPECT_DOUBLE_EQ(encoding.Predicted.SsimY, LumaSsim(moved, encoding.DecodedPredicted));
}

TEST(PreviewEncoderTest, RefusesScalesAndSizesOutOfRange) {
    const TPicture picture = MakeTestPicture(32, 32);
    // 0 and 32 lie just outside 1 to 31; -1 covers negatives.
    for (const int scale : {0, 32, -1}) {
        const TPreviewEncoding encoding = EncodePreview(picture, MpegTemplate, scale);
        EXPECT_FALSE(encoding.Ok);
        EXPECT_EQ(encoding.Error, "The quantiser scale must be 1 to 31");
    }
    // Only the width of 40 breaks the multiple-of-16 rule; 32 is a valid height.
    TPicture odd = BlankPicture(40, 32);
    const TPreviewEncoding encoding = EncodePreview(odd, MpegTemplate, 4);
    EXPECT_FALSE(encoding.Ok);
    EXPECT_EQ(encoding.Error, "The picture's size is not a multiple of 16");
}

TEST(PreviewEncoderTest, EqualBitsFindsTheClosestScale) {
    const TPicture picture = MakeTestPicture(128, 96);
    const TPicture moved = PredictedSource(picture);
    // Indexed directly by scale, so entry 0 stays unused.
    std::vector<std::int64_t> bits(MaxQuantiserScale + 1);
    for (int scale = MinQuantiserScale; scale <= MaxQuantiserScale; ++scale)
        bits[scale] = EncodePreview(picture, moved, Flat16(), scale).TotalBits();
    for (const int documentScale : {3, 10, 25}) {
        const std::int64_t target =
            EncodePreview(picture, moved, CoarseHighFrequencies(), documentScale).TotalBits();
        // The target comes from another pair, so it usually falls between two Flat16 scales rather
        // than on one.
        const TPreviewEncoding found = EncodeAtEqualBits(picture, moved, Flat16(), target);
        ASSERT_TRUE(found.Ok) << found.Error;
        // The found encoding must match a direct encode at its scale. No scale may come strictly
        // closer to the target, but a tie passes.
        EXPECT_EQ(found.TotalBits(), bits[found.QuantiserScale]);
        for (int scale = MinQuantiserScale; scale <= MaxQuantiserScale; ++scale)
            EXPECT_LE(std::llabs(found.TotalBits() - target), std::llabs(bits[scale] - target))
                << "scale " << scale << " is closer than " << found.QuantiserScale;
    }
}

} // namespace
} // namespace pellavo::media

namespace pellavo::media {
namespace {

// 128 bytes as any file of that length holds them: values from a fixed seed, with 0s where the
// case puts them.
TMatrixPair RandomPair(std::initializer_list<std::size_t> zeros) {
    // A fixed seed gives the same 128 bytes on every run.
    std::mt19937 random(128);
    TMatrixPair pair{};
    for (std::uint8_t& value : pair)
        value = static_cast<std::uint8_t>(random() % 256);
    for (const std::size_t at : zeros)
        pair[at] = 0;
    return pair;
}

TEST(PreviewEncoderTest, PairsHoldingZerosAreEncodedAsTheEncoderFilesGiveThem) {
    const TPicture picture = MakeTestPicture(64, 48);
    struct TCase {
        const char* Name;
        TMatrixPair Pair;
    };
    // Value-initialised, so every cell is 0.
    TMatrixPair zeros{};
    const TCase cases[] = {
        {"random with 0s, intra DC included", RandomPair({0, 5, 70, 127})},
        {"only the intra DC 0",
         [] {
             TMatrixPair pair = MpegTemplate;
             pair[IntraOffset] = 0;
             return pair;
         }()},
        {"all 0", zeros},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // What an encoder file gives: every 0 as 1, the intra DC entry as 8.
        TMatrixPair given = c.Pair;
        // The count is taken before the DC cell is overwritten, so a 0 at the DC position is
        // counted too.
        std::size_t zeroCount = 0;
        for (std::uint8_t& value : given)
            if (value == 0) {
                value = 1;
                ++zeroCount;
            }
        given[IntraOffset] = 8;
        // The raw pair with its zeros is encoded; given is only the expected reading of the
        // stream.
        const TPreviewEncoding encoding = EncodePreview(picture, c.Pair, 5);
        ASSERT_TRUE(encoding.Ok) << encoding.Error;
        EXPECT_EQ(TraceStream(encoding.Stream).Pair, given);
        // The stream must be byte-identical to encoding given directly, so the substitution
        // changes nothing else.
        EXPECT_EQ(encoding.Stream, EncodePreview(picture, given, 5).Stream);
        // Every case holds a 0 at the DC cell, so both the zero note and the DC note must appear,
        // in that order.
        ASSERT_GE(encoding.Notes.size(), 2u);
        EXPECT_EQ(encoding.Notes[0], "the pair holds 0 in " + std::to_string(zeroCount) +
                                         (zeroCount == 1 ? " cell" : " cells") +
                                         ", which the encoder is given as 1, as the encoder "
                                         "files give it");
        EXPECT_EQ(encoding.Notes[1], "the intra DC entry 0 is given as 8: MPEG-2 codes the "
                                     "intra DC apart from the matrix");
    }
    // A pair with no zeros gets no notes at all.
    EXPECT_TRUE(EncodePreview(picture, MpegTemplate, 5).Notes.empty());
}

TEST(PreviewEncoderTest, ClippedCoefficientsBecomeANote) {
    const TPicture picture = MakeTestPicture(); // its sharp text clips at matrix values of 1
    TMatrixPair ones{};
    ones.fill(1);
    ones[IntraOffset] = IntraDcValue;
    // A flat matrix of 1 at scale 1 is the finest quantisation these tests use.
    const TPreviewEncoding encoding = EncodePreview(picture, ones, 1);
    ASSERT_TRUE(encoding.Ok) << encoding.Error;
    ASSERT_EQ(encoding.Notes.size(), 1u);
    // coefficients? accepts one or many. regex_match requires the whole note to fit, and the count
    // must be positive.
    const std::regex clipped(R"(the encoder clipped (\d+) DCT coefficients? to the range the )"
                             R"(stream can code: a matrix value is too small for quantiser )"
                             R"(scale 1)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(encoding.Notes[0], match, clipped)) << encoding.Notes[0];
    EXPECT_GT(std::stoll(match[1]), 0);
}

// Pictures as large as MPEG-2 allows: 4096 is scaled to 4080, which the encoder takes.
TEST(PreviewEncoderTest, PicturesOf4096AreScaledToASizeTheEncoderTakes) {
    std::vector<std::uint8_t> rgb(4096 * 32 * 3);
    // A varied byte pattern rather than a solid fill gives the encoder real content across the
    // full width.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint8_t>(i * 7 % 251);
    const TPictureResult picture = PictureFromRgb(rgb.data(), 4096, 32, 4096 * 3);
    ASSERT_TRUE(picture.Ok) << picture.Error;
    // Scaling to 4080 turns the height of 32 into 31.875, truncated to 31 and then cropped to 16.
    EXPECT_EQ(picture.Picture.Width, 4080);
    const TPreviewEncoding encoding = EncodePreview(picture.Picture, MpegTemplate, 8);
    ASSERT_TRUE(encoding.Ok) << encoding.Error;
    EXPECT_EQ(encoding.DecodedIntra.Width, 4080);
}

// The bits difference in percent, and where equal bits lie, against the figures' own bits.
TEST(PreviewEncoderTest, EqualBitsSayHowFarOffTheyAre) {
    const TPicture picture = MakeTestPicture(64, 48);
    const TPicture moved = PredictedSource(picture);
    TMatrixPair coarsest{};
    // 255 in every cell is the coarsest byte matrix and 1 the finest. At q 31 and q 1 they set bit
    // targets that no Flat16 scale can reach.
    coarsest.fill(255);
    TMatrixPair finest{};
    finest.fill(1);
    struct TCase {
        const char* Name;
        TMatrixPair Document;
        int Scale;
        TEqualBitsReach Reach;
        const char* Words; // the scale's end and the direction, as the note says them
    };
    const TCase cases[] = {
        {"within", CoarseHighFrequencies(), 8, TEqualBitsReach::Within, ""},
        {"beyond q 31", coarsest, 31, TEqualBitsReach::BeyondCoarsest, "up to q 31 spends as few"},
        {"beyond q 1", finest, 1, TEqualBitsReach::BeyondFinest, "down to q 1 spends as many"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TPairComparison figures =
            ComparePairs(picture, moved, c.Document, Flat16(), c.Scale, true);
        ASSERT_TRUE(figures.Ok) << figures.Error;
        EXPECT_EQ(figures.EqualBitsReach, c.Reach);
        const double document =
            static_cast<double>(figures.Document.Intra.Bits + figures.Document.Predicted.Bits);
        const double equal =
            static_cast<double>(figures.EqualBits.Intra.Bits + figures.EqualBits.Predicted.Bits);
        // The percent is taken relative to the document's bits; a positive value means the
        // equal-bits encoding spends more.
        const double percent = 100.0 * (equal - document) / document;
        EXPECT_DOUBLE_EQ(BitsDifferencePercent(figures.EqualBits, figures.Document), percent);
        if (c.Reach == TEqualBitsReach::Within) {
            EXPECT_EQ(EqualBitsReachNote(figures), "");
            continue;
        }
        char amount[32];
        // The note gives the magnitude to one decimal; the sign appears only as the words more or
        // fewer.
        std::snprintf(amount, sizeof amount, "%.1f %%", std::abs(percent));
        // Every scale spends more (fewer) bits than the document's pair.
        for (int scale = MinQuantiserScale; scale <= MaxQuantiserScale; ++scale) {
            const std::int64_t bits = EncodePreview(picture, moved, Flat16(), scale).TotalBits();
            // Out of range means every Flat16 scale lies on the same side of the document's bits
            // as the closest one, matching the sign of the percent.
            EXPECT_EQ(bits > figures.Document.TotalBits(), percent > 0) << scale;
        }
        // The note names the end of the scale that was passed, the closest scale found and how far
        // off it is.
        EXPECT_EQ(EqualBitsReachNote(figures),
                  std::string("Equal bits are out of the scale range: no scale ") + c.Words +
                      " bits as the document's pair; the closest, q " +
                      std::to_string(figures.EqualBits.QuantiserScale) + ", spends " + amount +
                      (percent > 0 ? " more" : " fewer"));
    }
}

} // namespace
} // namespace pellavo::media
