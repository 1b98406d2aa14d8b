#pragma once
// The Bjontegaard delta rate: how many more (or fewer) bits one rate-distortion curve spends
// than another at equal quality, averaged over the quality range both curves cover.

#include <string>
#include <vector>

namespace pellavo {

// One point of a curve: the bits spent and the quality reached (PSNR in dB, SSIM, ...).
struct TRatePoint {
    double Bits = 0;
    double Quality = 0;
};

struct TBdRate {
    bool Ok = false;
    std::string Error; // when !Ok, e.g. "no overlap"
    // The test curve's bits over the reference's, minus 1, at equal quality: -0.05 is 5 % fewer.
    double Rate = 0;
    // The quality range both curves cover, and its share of each curve's own range.
    double QualityLow = 0;
    double QualityHigh = 0;
    double ReferenceShare = 0;
    double TestShare = 0;

    // The smaller of the two shares: how much of either curve the figure rests on.
    [[nodiscard]] double Overlap() const {
        return ReferenceShare < TestShare ? ReferenceShare : TestShare;
    }
};

// Below this share of the reference curve's quality range a figure is not trusted: a ranking
// puts a pair with such a figure last, and a design takes no pair on one.
constexpr double DefaultMinimumOverlap = 0.5;

// Whether a figure rests on enough of the reference curve's quality range to be used.
[[nodiscard]] inline bool Trusted(const TBdRate& bd,
                                  double minimumOverlap = DefaultMinimumOverlap) {
    return bd.Ok && bd.ReferenceShare >= minimumOverlap;
}

// Log-rate is interpolated over quality with monotone piecewise cubic Hermite interpolation
// (Fritsch and Carlson's derivatives, as PCHIP), integrated exactly over the overlapping
// quality range for both curves; the mean difference d gives exp(d) - 1. Points need positive
// bits and finite quality; points of equal quality are merged (mean log-rate). Each curve
// needs two distinct qualities.
[[nodiscard]] TBdRate BdRate(const std::vector<TRatePoint>& reference,
                             const std::vector<TRatePoint>& test);

// Monotone piecewise cubic interpolation of y over increasing x (at least two points), as the
// BD-rate uses it; exposed for tests and plots.
class TMonotoneCubic {
public:
    TMonotoneCubic(std::vector<double> x, std::vector<double> y);
    [[nodiscard]] double operator()(double at) const;
    // The exact integral over [from, to], both within the points' range.
    [[nodiscard]] double Integral(double from, double to) const;

private:
    [[nodiscard]] std::size_t Segment(double at) const;
    std::vector<double> X, Y, Slope;
};

} // namespace pellavo
