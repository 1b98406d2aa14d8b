/*
 * Measures luma fidelity as PSNR, from a summed squared error, and as SSIM over every 8 x 8
 * window. PlaneSsim keeps a TColumnSums holding, for each column, the sums over the current eight
 * rows, and slides a TWindowSums across those columns. Each new window therefore costs a few
 * additions and subtractions instead of 64 samples.
 */
#include "core/picture/PictureMetrics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace pellavo {

std::uint64_t PlaneSquaredError(const std::uint8_t* a, const std::uint8_t* b, int width,
                                int height) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::uint64_t squares = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The difference is taken as an int, so its square, at most 65025, cannot wrap before it
        // is widened.
        const int difference = a[i] - b[i];
        squares += static_cast<std::uint64_t>(difference * difference);
    }
    return squares;
}

double PsnrOfSquaredError(std::uint64_t squares, std::uint64_t count) {
    // Zero error or zero samples gives infinity rather than dividing by zero.
    if (squares == 0 || count == 0)
        return std::numeric_limits<double>::infinity();
    const double meanSquare = static_cast<double>(squares) / static_cast<double>(count);
    // A mean squared error of 65.025 gives 10 log10(1000) = 30 dB.
    return 10.0 * std::log10(255.0 * 255.0 / meanSquare);
}

double PlanePsnr(const std::uint8_t* a, const std::uint8_t* b, int width, int height) {
    return PsnrOfSquaredError(PlaneSquaredError(a, b, width, height),
                              static_cast<std::uint64_t>(width) * height);
}

namespace {

constexpr int Window = 8;
constexpr double C1 = (0.01 * 255) * (0.01 * 255);
constexpr double C2 = (0.03 * 255) * (0.03 * 255);

// Column sums of a, b, a^2, b^2 and a*b over the window's rows. A window's sums stay below
// 64 x 255^2, so 32 bits hold them.
struct TColumnSums {
    explicit TColumnSums(int width) : A(width), B(width), AA(width), BB(width), AB(width) {}

    // Adds (sign 1) or removes (sign -1) one row of samples.
    void AddRow(const std::uint8_t* a, const std::uint8_t* b, int sign) {
        const std::size_t width = A.size();
        for (std::size_t x = 0; x < width; ++x) {
            const std::int32_t sa = a[x];
            const std::int32_t sb = b[x];
            A[x] += sign * sa;
            B[x] += sign * sb;
            AA[x] += sign * sa * sa;
            BB[x] += sign * sb * sb;
            AB[x] += sign * sa * sb;
        }
    }

    // One entry per column of the plane, each holding the sum over the eight rows the window
    // currently covers.
    std::vector<std::int32_t> A, B, AA, BB, AB;
};

struct TWindowSums {
    std::int32_t A = 0, B = 0, AA = 0, BB = 0, AB = 0;

    void Add(const TColumnSums& columns, std::size_t x, std::int32_t sign) {
        A += sign * columns.A[x];
        B += sign * columns.B[x];
        AA += sign * columns.AA[x];
        BB += sign * columns.BB[x];
        AB += sign * columns.AB[x];
    }

    [[nodiscard]] double Ssim() const {
        // Means and variances divide by all 64 samples. Identical windows give exactly 1, and flat
        // windows in both planes leave only the luminance term.
        constexpr double n = Window * Window;
        const double meanA = A / n;
        const double meanB = B / n;
        const double varianceA = AA / n - meanA * meanA;
        const double varianceB = BB / n - meanB * meanB;
        const double covariance = AB / n - meanA * meanB;
        return (2 * meanA * meanB + C1) * (2 * covariance + C2) /
               ((meanA * meanA + meanB * meanB + C1) * (varianceA + varianceB + C2));
    }
};

} // namespace

double PlaneSsim(const std::uint8_t* a, const std::uint8_t* b, int width, int height) {
    // Without room for one window, the planes are only compared sample for sample.
    if (width < Window || height < Window)
        return std::equal(a, a + static_cast<std::ptrdiff_t>(width) * height, b) ? 1.0 : 0.0;
    // Column sums over the window's rows move down one row at a time; along each row of windows
    // a sum of eight columns slides one column at a time.
    const auto row = [width](const std::uint8_t* plane, int y) {
        return plane + static_cast<std::ptrdiff_t>(y) * width;
    };
    TColumnSums columns(width);
    for (int y = 0; y < Window; ++y)
        columns.AddRow(row(a, y), row(b, y), 1);
    double total = 0;
    for (int top = 0;; ++top) {
        TWindowSums window;
        for (int x = 0; x < Window; ++x)
            window.Add(columns, x, 1);
        for (int left = 0;; ++left) {
            total += window.Ssim();
            // The test comes before sliding, so column width is never read; a 16-wide plane gives
            // nine windows per row.
            if (left + Window == width)
                break;
            window.Add(columns, left + Window, 1);
            window.Add(columns, left, -1);
        }
        if (top + Window == height)
            break;
        // Moving down drops row top and adds row top + 8; the break above keeps row height from
        // being read.
        columns.AddRow(row(a, top), row(b, top), -1);
        columns.AddRow(row(a, top + Window), row(b, top + Window), 1);
    }
    // The number of window positions: 16 x 16 gives 9 x 9 = 81.
    const double windows = static_cast<double>(width - Window + 1) * (height - Window + 1);
    return total / windows;
}

double LumaPsnr(const TPicture& a, const TPicture& b) {
    // b's luma must hold at least a.Width x a.Height samples, since only a's size is used.
    return PlanePsnr(a.Y.data(), b.Y.data(), a.Width, a.Height);
}

double LumaSsim(const TPicture& a, const TPicture& b) {
    // As with PSNR, b's luma must hold at least a.Width x a.Height samples.
    return PlaneSsim(a.Y.data(), b.Y.data(), a.Width, a.Height);
}

} // namespace pellavo
