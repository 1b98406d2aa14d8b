#pragma once
// How close a decoded picture is to its original, on the luma plane.

#include "core/picture/Picture.h"

#include <cstdint>

namespace pellavo {

// The sum of squared differences of two planes' samples.
[[nodiscard]] std::uint64_t PlaneSquaredError(const std::uint8_t* a, const std::uint8_t* b,
                                              int width, int height);

// Peak signal-to-noise ratio in dB for 8-bit samples: 10 log10(255^2 / mean squared error).
// Identical planes give +infinity.
[[nodiscard]] double PlanePsnr(const std::uint8_t* a, const std::uint8_t* b, int width, int height);

// Structural similarity (Wang, Bovik, Sheikh, Simoncelli 2004) with an 8 x 8 window of equal
// weights moved one pixel at a time, C1 = (0.01 * 255)^2, C2 = (0.03 * 255)^2, means and
// (co)variances over the window's 64 samples (divided by 64); the mean of every window's index.
// Planes smaller than the window give 1 when equal, else 0.
[[nodiscard]] double PlaneSsim(const std::uint8_t* a, const std::uint8_t* b, int width, int height);

// The PSNR of a mean squared error `squares` / `count` (+infinity for none).
[[nodiscard]] double PsnrOfSquaredError(std::uint64_t squares, std::uint64_t count);

[[nodiscard]] double LumaPsnr(const TPicture& a, const TPicture& b);
[[nodiscard]] double LumaSsim(const TPicture& a, const TPicture& b);

} // namespace pellavo
