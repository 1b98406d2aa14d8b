#pragma once
// What the preview shows of two pairs' encodings of one picture: their figures, how their bits
// differ, and the notes that go with each column. The encodings themselves are the media layer's;
// everything here is said about encodings already made.

#include "core/picture/Picture.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pellavo {

constexpr int MinQuantiserScale = 1;
constexpr int MaxQuantiserScale = 31;
// How far the predicted frame's picture moves from the intra frame's.
constexpr int PredictedMoveX = 4;
constexpr int PredictedMoveY = 2;

struct TFrameFigures {
    std::int64_t Bits = 0; // the frame's coded size, headers included
    double PsnrY = 0;      // dB; +infinity when the decoded luma equals the original
    double SsimY = 0;
};

// A picture coded once as an intra frame and once, moved (PredictedSource), as a predicted
// frame, at a fixed quantiser scale, both decoded back and measured.
struct TPreviewEncoding {
    bool Ok = false;
    std::string Error;
    int QuantiserScale = 0;
    TFrameFigures Intra;
    TFrameFigures Predicted;
    TPicture DecodedIntra;
    TPicture DecodedPredicted;
    std::vector<std::uint8_t> Stream; // the MPEG-2 elementary stream of both frames
    // What the encoder was given or did that the figures depend on: values of 0 given as 1,
    // the intra DC entry given as 8, coefficients clipped.
    std::vector<std::string> Notes;

    [[nodiscard]] std::int64_t TotalBits() const { return Intra.Bits + Predicted.Bits; }
};

// The original of the predicted frame: the picture moved by PredictedMoveX, PredictedMoveY.
[[nodiscard]] TPicture PredictedSource(const TPicture& picture);

// Where equal bits lie: within the scale range, or beyond one of its ends, when every scale
// tried spends more bits than the target or every one fewer.
enum class TEqualBitsReach { Within, BeyondCoarsest, BeyondFinest };

// How many percent more (positive) or fewer (negative) bits `encoding` spends than `reference`.
[[nodiscard]] double BitsDifferencePercent(const TPreviewEncoding& encoding,
                                           const TPreviewEncoding& reference);

// The figures as both front ends write them: a luma PSNR in dB with two decimals ("38.21", "inf"
// for a picture decoded unchanged), an SSIM with four ("0.9876").
[[nodiscard]] std::string PsnrText(double psnr);
[[nodiscard]] std::string SsimText(double ssim);

// A bits difference in percent, signed, with one decimal: "+5.3 %" as the windows write it, or
// "+5.3%" in the command line's table of figures.
enum class TPercentSpacing { Spaced, Tight };
[[nodiscard]] std::string BitsDifferenceText(double percent,
                                             TPercentSpacing spacing = TPercentSpacing::Spaced);

// The document's pair and a pair to compare it with, on the same picture: both at the same
// quantiser scale, and with `equalBits` the comparison also at the scale whose bits come closest
// to the document's.
struct TPairComparison {
    bool Ok = false;
    std::string Error;
    TPreviewEncoding Document;
    TPreviewEncoding Comparison;
    bool HasEqualBits = false;
    TPreviewEncoding EqualBits;
    TEqualBitsReach EqualBitsReach = TEqualBitsReach::Within;
};

// The encodings' notes in the order of their columns (0 the document, 1 the comparison, 2 equal
// bits); of the equal-bits encoding only the notes the comparison's do not repeat.
struct TColumnNote {
    int Column = 0;
    std::string Text;
};
[[nodiscard]] std::vector<TColumnNote> ColumnNotes(const TPairComparison& comparison);

// One line saying that equal bits are out of the scale range and by how much; empty when they
// are within it.
[[nodiscard]] std::string EqualBitsReachNote(const TPairComparison& comparison);

// The comparison pair's encodings as a caller makes them, e.g. from what it kept: at the
// document's scale, and at the bits given (filling in the reach).
struct TComparisonEncoder {
    std::function<TPreviewEncoding()> AtScale;
    std::function<TPreviewEncoding(std::int64_t targetBits, TEqualBitsReach* reach)> AtEqualBits;
};

// The figures of the document's encoding against the comparison's, which is encoded only when
// the document's succeeded, and at equal bits only when asked for and the first one succeeded.
[[nodiscard]] TPairComparison ComparePairs(TPreviewEncoding document,
                                           const TComparisonEncoder& comparison, bool equalBits);

// Quantiser scales spread over 1..31, denser where the curve bends: those of the preview's
// rate-distortion curve of one picture.
[[nodiscard]] const std::vector<int>& PictureCurveScales();

} // namespace pellavo
