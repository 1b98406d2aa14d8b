#pragma once
// libavcodec's MPEG-2 video encoder and decoder as the preview and the clip measurements set
// them up, and in their place the MPEG-4 part 2 encoders (TCodec) with libavcodec's MPEG-4
// decoder. Only the media layer's sources include this header.

#include "core/model/Matrix.h"
#include "core/rd/EncoderOptions.h"
#include "media/AvOwners.h"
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
// How the encoder spends its bits: a fixed quantiser scale, or a bitrate in bits a second met
// by libavcodec's rate control, in one pass or as the first or second of two (the second
// reading the first's statistics), as ffmpeg's -pass 1 and -pass 2 run it.
struct TEncoderRate {
    int Scale = 0;                      // a fixed scale when above 0
    std::int64_t Bitrate = 0;           // otherwise
    int Pass = 0;                       // 0: one pass; 1 or 2
    const std::string* Stats = nullptr; // the first pass's statistics, for the second
};

// The user's `options` are set last, over these settings; one the encoder refuses fails the
// opening with libavcodec's own words.
// The codec's encoder takes the pair as its intra and inter matrices.
[[nodiscard]] TCodecContextPtr OpenEncoder(const TPicture& picture, const TMatrixPair& pair,
                                           const TEncoderRate& rate, std::string& error,
                                           const TGopShape& shape,
                                           const TEncoderOptions& options = {},
                                           TCodec codec = TCodec::Mpeg2);
[[nodiscard]] TCodecContextPtr OpenEncoder(const TPicture& picture, const TMatrixPair& pair,
                                           int scale, std::string& error, const TGopShape& shape,
                                           const TEncoderOptions& options = {},
                                           TCodec codec = TCodec::Mpeg2);

// Whether libavcodec's rate control takes a second pass at the rate's bitrate with the first
// pass's statistics; its own words when it refuses (the bitrate too low for the frames, the
// curve failing to converge). Tried in a child process: libavcodec 5 frees its rate control
// twice when it refuses one, which would end this process.
[[nodiscard]] std::string ProbeSecondPass(const TPicture& picture, const TMatrixPair& pair,
                                          const TEncoderRate& rate, const TGopShape& shape,
                                          const TEncoderOptions& options,
                                          TCodec codec = TCodec::Mpeg2);

// What an encode's packets tell beside their bytes: a first pass's statistics, and the
// quantiser the frames were coded with.
struct TEncodeRecord {
    std::string Stats;
    double LambdaSum = 0; // of the packets' quality
    int Packets = 0;
};

// A frame that points at the picture's planes (the encoder copies what it keeps), with the
// given presentation time and lambda.
[[nodiscard]] TFramePtr FrameOf(const TPicture& picture, std::int64_t pts, int quality);

// Sends one frame (or the end, for a null frame) and appends the packets it gives; an error
// text or nothing.
[[nodiscard]] std::string EncodeFrame(AVCodecContext* context, const AVFrame* frame,
                                      std::vector<std::vector<std::uint8_t>>& packets,
                                      TEncodeRecord* record = nullptr);

// A decoder of the codec's streams, one thread; null with `error` set when it cannot be opened.
[[nodiscard]] TCodecContextPtr OpenDecoder(std::string& error, TCodec codec = TCodec::Mpeg2);

// What takes each decoded picture: an error text stops the decoding.
using TPictureTaker = std::function<std::string(const AVFrame& frame)>;

// Sends one packet's bytes (or the end, for null) to the decoder and hands each picture it
// gives to `take`, in display order; an error text or nothing.
[[nodiscard]] std::string DecodePacket(AVCodecContext* context,
                                       const std::vector<std::uint8_t>* bytes,
                                       const TPictureTaker& take);

// The decoded frame's planes copied into `picture`, which takes the frame's size.
void CopyFrame(const AVFrame& frame, TPicture& picture);

// Decodes a whole stream's packets, appending the pictures in display order.
[[nodiscard]] std::string DecodePackets(const std::vector<std::vector<std::uint8_t>>& packets,
                                        std::vector<TPicture>& pictures,
                                        TCodec codec = TCodec::Mpeg2);

} // namespace pellavo::media
