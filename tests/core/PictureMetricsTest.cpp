/*
 * Checks luma PSNR and SSIM on identical pictures, on flat planes whose results have a closed
 * form, and on noisy planes measured against a direct computation. The direct SSIM averages every
 * 8 by 8 window at each whole-pixel offset, using unweighted means and variances divided by 64. A
 * w by h plane therefore has (w - 7)(h - 7) windows: 660 for 37 by 29, and one for 8 by 8.
 */
#include "core/picture/PictureMetrics.h"
#include "core/picture/Picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace pellavo {
namespace {

using Plane = std::vector<std::uint8_t>;

// SSIM written out directly from its definition, window by window, for comparison.
double ReferenceSsim(const Plane& a, const Plane& b, int width, int height) {
    // The usual SSIM constants, (0.01 L)^2 and (0.03 L)^2 with L = 255.
    const double c1 = std::pow(0.01 * 255, 2);
    const double c2 = std::pow(0.03 * 255, 2);
    double total = 0;
    int windows = 0;
    for (int top = 0; top + 8 <= height; ++top) {
        for (int left = 0; left + 8 <= width; ++left) {
            double meanA = 0, meanB = 0;
            for (int y = top; y < top + 8; ++y)
                for (int x = left; x < left + 8; ++x) {
                    meanA += a[y * width + x] / 64.0;
                    meanB += b[y * width + x] / 64.0;
                }
            double varA = 0, varB = 0, cov = 0;
            for (int y = top; y < top + 8; ++y)
                for (int x = left; x < left + 8; ++x) {
                    const double da = a[y * width + x] - meanA;
                    const double db = b[y * width + x] - meanB;
                    varA += da * da / 64.0;
                    varB += db * db / 64.0;
                    cov += da * db / 64.0;
                }
            total += (2 * meanA * meanB + c1) * (2 * cov + c2) /
                     ((meanA * meanA + meanB * meanB + c1) * (varA + varB + c2));
            ++windows;
        }
    }
    return total / windows;
}

// A fixed seed makes each plane the same on every run of one build.
Plane Noise(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, 255);
    Plane plane(static_cast<std::size_t>(width) * height);
    for (auto& sample : plane)
        sample = static_cast<std::uint8_t>(value(random));
    return plane;
}

TEST(PictureMetricsTest, IdenticalPicturesArePerfect) {
    const TPicture picture = MakeTestPicture(128, 96);
    // Zero error makes PSNR infinite, and the next check makes it positive infinity.
    EXPECT_TRUE(std::isinf(LumaPsnr(picture, picture)));
    EXPECT_GT(LumaPsnr(picture, picture), 0);
    EXPECT_DOUBLE_EQ(LumaSsim(picture, picture), 1.0);
}

TEST(PictureMetricsTest, ConstantOffsetOnAFlatPlaneHasItsClosedForm) {
    // Flat planes a and a + d: the error is d everywhere and both variances are zero, so
    // SSIM reduces to its luminance term.
    const double c1 = std::pow(0.01 * 255, 2);
    for (const auto& [level, offset] : {std::pair{100, 1}, {100, 5}, {30, 20}, {200, 50}}) {
        const Plane a(24 * 16, static_cast<std::uint8_t>(level));
        const Plane b(24 * 16, static_cast<std::uint8_t>(level + offset));
        const double mean = level, shifted = level + offset;
        // An error of d in every sample gives 20 log10(255 / d), about 34.15 dB for an offset of
        // 5.
        EXPECT_NEAR(PlanePsnr(a.data(), b.data(), 24, 16), 20 * std::log10(255.0 / offset), 1e-9);
        EXPECT_NEAR(PlaneSsim(a.data(), b.data(), 24, 16),
                    (2 * mean * shifted + c1) / (mean * mean + shifted * shifted + c1), 1e-12)
            << level << " + " << offset;
    }
}

TEST(PictureMetricsTest, NoiseMatchesTheDirectComputation) {
    // Sizes that are no multiple of the window, and a plane only just as large as it.
    for (const auto& [width, height] : {std::pair{37, 29}, {8, 8}, {64, 9}}) {
        const Plane a = Noise(width, height, 1);
        Plane b = a;
        const Plane noise = Noise(width, height, 2);
        double squares = 0;
        for (std::size_t i = 0; i < b.size(); ++i) {
            // (noise - 128) / 8 truncates toward zero, so the offsets lie in -16..15 before
            // clamping.
            b[i] = static_cast<std::uint8_t>(std::clamp(a[i] + (noise[i] - 128) / 8, 0, 255));
            squares += std::pow(a[i] - b[i], 2);
        }
        // Ten log10 of 255 squared times the sample count, over the sum of squared errors.
        const double psnr = 10 * std::log10(255.0 * 255.0 * a.size() / squares);
        EXPECT_NEAR(PlanePsnr(a.data(), b.data(), width, height), psnr, 1e-9);
        const double ssim = ReferenceSsim(a, b, width, height);
        EXPECT_NEAR(PlaneSsim(a.data(), b.data(), width, height), ssim, 1e-9)
            << width << " x " << height;
        EXPECT_LT(ssim, 1.0);
        // Unrelated noise is nearly unstructured.
        EXPECT_LT(PlaneSsim(a.data(), noise.data(), width, height), 0.1);
    }
}

} // namespace
} // namespace pellavo
