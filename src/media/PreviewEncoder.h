#pragma once
// What a pair of quantization matrices does to a picture: libavcodec's MPEG-2 encoder codes it
// once as an intra frame and once, moved by a few pixels, as a predicted frame, at a fixed
// quantiser scale; both are decoded back and measured.

#include "core/model/Matrix.h"
#include "core/picture/Picture.h"
#include "core/picture/PreviewComparison.h"
#include "core/rd/EncoderOptions.h"

#include <cstdint>

namespace pellavo::media {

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
// `targetBits` (the lower scale, so the better picture, on a tie), and where equal bits lie.
[[nodiscard]] TPreviewEncoding EncodeAtEqualBits(const TPicture& picture,
                                                 const TPicture& predictedSource,
                                                 const TMatrixPair& pair, std::int64_t targetBits,
                                                 TEqualBitsReach* reach = nullptr);
[[nodiscard]] TPreviewEncoding
EncodeAtEqualBits(const TPicture& picture, const TPicture& predictedSource, const TMatrixPair& pair,
                  std::int64_t targetBits, TEqualBitsReach* reach, const TEncoderSetup& setup);

// Both pairs encoded here and compared (ComparePairs of the core).
[[nodiscard]] TPairComparison ComparePairs(const TPicture& picture, const TPicture& predictedSource,
                                           const TMatrixPair& document,
                                           const TMatrixPair& comparison, int quantiserScale,
                                           bool equalBits);

} // namespace pellavo::media
