#pragma once
// What a pair of quantization matrices does to a picture: libavcodec's MPEG-2 encoder codes it
// once as an intra frame and once, moved by a few pixels, as a predicted frame, at a fixed
// quantiser scale; both are decoded back and measured.

#include "core/model/Matrix.h"
#include "media/EncoderOptions.h"
#include "media/Picture.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pellavo::media {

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

// Encodes `picture` (intra frame) and `predictedSource` (predicted frame) with the pair's
// matrices at the quantiser scale (1..31), decodes both and measures them. The encoder is given
// the matrices as the encoder files give them (PairForMpegEncoders): a 0 as 1, the intra DC entry
// as 8.
[[nodiscard]] TPreviewEncoding EncodePreview(const TPicture& picture,
                                             const TPicture& predictedSource,
                                             const TMatrixPair& pair, int quantiserScale);
// The same with the codec and options of `setup` (the above: MPEG-2 without options).
[[nodiscard]] TPreviewEncoding EncodePreview(const TPicture& picture,
                                             const TPicture& predictedSource,
                                             const TMatrixPair& pair, int quantiserScale,
                                             const TEncoderSetup& setup);
// The same with the predicted frame's picture made here.
[[nodiscard]] TPreviewEncoding EncodePreview(const TPicture& picture, const TMatrixPair& pair,
                                             int quantiserScale);

// The encoding of the pair at the quantiser scale whose total bits come closest to
// `targetBits` (the lower scale, so the better picture, on a tie).
// Where equal bits lie: within the scale range, or beyond one of its ends, when every scale
// tried spends more bits than the target or every one fewer.
enum class TEqualBitsReach { Within, BeyondCoarsest, BeyondFinest };

[[nodiscard]] TPreviewEncoding EncodeAtEqualBits(const TPicture& picture,
                                                 const TPicture& predictedSource,
                                                 const TMatrixPair& pair, std::int64_t targetBits,
                                                 TEqualBitsReach* reach = nullptr);
[[nodiscard]] TPreviewEncoding
EncodeAtEqualBits(const TPicture& picture, const TPicture& predictedSource, const TMatrixPair& pair,
                  std::int64_t targetBits, TEqualBitsReach* reach, const TEncoderSetup& setup);

// The preview's encode in words: "MPEG-2 (libavcodec mpeg2video), an intra frame and a
// predicted frame, encoder options -trellis 1, fixed quantiser scale 4".
[[nodiscard]] std::string PreviewEncodeDescription(const TEncoderSetup& setup, int quantiserScale);

// How many percent more (positive) or fewer (negative) bits `encoding` spends than `reference`.
[[nodiscard]] double BitsDifferencePercent(const TPreviewEncoding& encoding,
                                           const TPreviewEncoding& reference);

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

[[nodiscard]] TPairComparison ComparePairs(const TPicture& picture, const TPicture& predictedSource,
                                           const TMatrixPair& document,
                                           const TMatrixPair& comparison, int quantiserScale,
                                           bool equalBits);

} // namespace pellavo::media
