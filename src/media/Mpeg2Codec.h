#pragma once
// libavcodec's MPEG-2 video encoder and decoder as the preview and the clip measurements set
// them up. Only the media layer's sources include this header.

#include "core/model/Matrix.h"
#include "media/AvOwners.h"
#include "media/Picture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pellavo::media {

// The group of pictures: an intra frame every GopSize frames, up to BFrames bidirectional
// frames between the others; a closed group never predicts from the one before.
struct TGopShape {
    int GopSize = 12;
    int BFrames = 2;
    bool ClosedGop = true;
};

// An encoder of the picture's size at a fixed quantiser scale with the pair's matrices, one
// thread; null with `error` set when it cannot be opened.
[[nodiscard]] TCodecContextPtr OpenEncoder(const TPicture& picture, const TMatrixPair& pair,
                                           int scale, std::string& error, const TGopShape& shape);

// A frame that points at the picture's planes (the encoder copies what it keeps), with the
// given presentation time and lambda.
[[nodiscard]] TFramePtr FrameOf(const TPicture& picture, std::int64_t pts, int quality);

// Sends one frame (or the end, for a null frame) and appends the packets it gives; an error
// text or nothing.
[[nodiscard]] std::string EncodeFrame(AVCodecContext* context, const AVFrame* frame,
                                      std::vector<std::vector<std::uint8_t>>& packets);

// Decodes a whole MPEG-2 stream's packets, appending the pictures in display order.
[[nodiscard]] std::string DecodePackets(const std::vector<std::vector<std::uint8_t>>& packets,
                                        std::vector<TPicture>& pictures);

} // namespace pellavo::media
