#pragma once
// The sums a point's figures come from, taken picture by picture as a decoder gives them back:
// what the clip measurements of libavcodec's encodes and of other programs' streams share. Only
// the media layer's sources include this header.

#include "media/ClipRateDistortion.h"
#include "media/Mpeg2Codec.h"

#include <cstdint>
#include <functional>

namespace pellavo::media {

struct TPointSums {
    std::int64_t Bits = 0;
    std::uint64_t Squares = 0;
    std::uint64_t Samples = 0;
    double Ssim = 0;
    std::size_t Shown = 0; // pictures decoded and measured so far
};

// A taker that measures each decoded picture against the next of `frames` into `sums`, using
// `decoded` as its room, and calls `measured` after each.
[[nodiscard]] TPictureTaker MeasuringTaker(TFrameRange frames, TPointSums& sums, TPicture& decoded,
                                           std::function<void()> measured = {});

// The figures of the sums: bits, luma PSNR of the mean squared error, mean luma SSIM.
void FillPoint(const TPointSums& sums, TRdPoint& point);

} // namespace pellavo::media
