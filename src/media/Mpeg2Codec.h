#pragma once
// libavcodec's MPEG-2 video encoder and decoder as the preview and the clip measurements set
// them up. Only the media layer's sources include this header.

#include "core/model/Matrix.h"
#include "media/AvOwners.h"
#include "media/EncoderOptions.h"
#include "media/Picture.h"

#include <cstdint>
#include <functional>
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
// The user's `options` are set last, over these settings; one the encoder refuses fails the
// opening with libavcodec's own words.
[[nodiscard]] TCodecContextPtr OpenEncoder(const TPicture& picture, const TMatrixPair& pair,
                                           int scale, std::string& error, const TGopShape& shape,
                                           const TEncoderOptions& options = {});

// A frame that points at the picture's planes (the encoder copies what it keeps), with the
// given presentation time and lambda.
[[nodiscard]] TFramePtr FrameOf(const TPicture& picture, std::int64_t pts, int quality);

// Sends one frame (or the end, for a null frame) and appends the packets it gives; an error
// text or nothing.
[[nodiscard]] std::string EncodeFrame(AVCodecContext* context, const AVFrame* frame,
                                      std::vector<std::vector<std::uint8_t>>& packets);

// An MPEG-2 decoder, one thread; null with `error` set when it cannot be opened.
[[nodiscard]] TCodecContextPtr OpenDecoder(std::string& error);

// What takes each decoded picture: an error text stops the decoding.
using TPictureTaker = std::function<std::string(const AVFrame& frame)>;

// Sends one packet's bytes (or the end, for null) to the decoder and hands each picture it
// gives to `take`, in display order; an error text or nothing.
[[nodiscard]] std::string DecodePacket(AVCodecContext* context,
                                       const std::vector<std::uint8_t>* bytes,
                                       const TPictureTaker& take);

// The decoded frame's planes copied into `picture`, which takes the frame's size.
void CopyFrame(const AVFrame& frame, TPicture& picture);

// Decodes a whole MPEG-2 stream's packets, appending the pictures in display order.
[[nodiscard]] std::string DecodePackets(const std::vector<std::vector<std::uint8_t>>& packets,
                                        std::vector<TPicture>& pictures);

} // namespace pellavo::media
