/*
 * Computes a BD-rate between two rate-quality curves. BdRate cleans each point list with
 * PrepareCurve, which takes the log of the bits and sorts and merges the points by quality. It
 * then intersects the two quality ranges, builds one TMonotoneCubic per curve and compares their
 * integrals over the shared range. TMonotoneCubic takes its node slopes from MonotoneSlopes once,
 * at construction. Evaluation and integration both use Segment to find the cubic piece that holds
 * a quality.
 */
#include "core/rd/BdRate.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pellavo {

namespace {

// Fritsch-Carlson derivatives: the harmonic mean of neighbouring secants where they agree in
// sign, zero at extrema, one-sided three-point formulas at the ends clamped to keep monotony.
std::vector<double> MonotoneSlopes(const std::vector<double>& x, const std::vector<double>& y) {
    // Needs at least two points with strictly increasing x, which BdRate's curves have once
    // PrepareCurve has merged equal qualities.
    const std::size_t n = x.size();
    std::vector<double> h(n - 1), secant(n - 1), slope(n, 0.0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h[i] = x[i + 1] - x[i];
        secant[i] = (y[i + 1] - y[i]) / h[i];
    }
    // Two points give a straight line; the end formula below reads h[1] and secant[1], which exist
    // only from three points on.
    if (n == 2) {
        slope[0] = slope[1] = secant[0];
        return slope;
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // Secants of opposite sign, or a flat one, mark an extremum or plateau: the slope stays 0
        // so the cubic cannot overshoot there.
        if (secant[i - 1] * secant[i] <= 0)
            continue;
        const double w1 = 2 * h[i] + h[i - 1];
        const double w2 = h[i] + 2 * h[i - 1];
        // A weighted harmonic mean of the two secants. With equal spacing h = 1, w1 = w2 = 3, so
        // secants 1 and 3 give 6 / (3 + 1) = 1.5.
        slope[i] = (w1 + w2) / (w1 / secant[i - 1] + w2 / secant[i]);
    }
    const auto end = [](double h0, double h1, double s0, double s1) {
        // A one-sided three-point estimate. It is set to 0 when it points against the end secant,
        // and capped at three times that secant when the next secant turns.
        double d = ((2 * h0 + h1) * s0 - h0 * s1) / (h0 + h1);
        if (d * s0 <= 0)
            d = 0;
        else if (s0 * s1 <= 0 && std::abs(d) > std::abs(3 * s0))
            d = 3 * s0;
        return d;
    };
    slope[0] = end(h[0], h[1], secant[0], secant[1]);
    // The last slope mirrors the first: the last interval and secant take the place of the first
    // ones.
    slope[n - 1] = end(h[n - 2], h[n - 3], secant[n - 2], secant[n - 3]);
    return slope;
}

struct TCurve {
    std::vector<double> Quality, LogRate;
};

// Sorted by quality, equal qualities merged; empty with the reason when unusable.
TCurve PrepareCurve(const std::vector<TRatePoint>& points, std::string& error) {
    std::vector<std::pair<double, double>> sorted;
    for (const TRatePoint& point : points) {
        // !(Bits > 0) also refuses NaN bits, since every comparison with NaN is false; the log
        // below needs positive bits.
        if (!(point.Bits > 0) || !std::isfinite(point.Bits) || !std::isfinite(point.Quality)) {
            error = "a point has no positive bits or no finite quality";
            return {};
        }
        sorted.emplace_back(point.Quality, std::log(point.Bits));
    }
    // Sorting the pairs orders them by quality and brings equal qualities together for the merge.
    std::sort(sorted.begin(), sorted.end());
    TCurve curve;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        double sum = 0;
        // Qualities 30, 30, 32 with log-rates 1, 3, 5 give nodes 30 -> 2 and 32 -> 5.
        for (; j < sorted.size() && sorted[j].first == sorted[i].first; ++j)
            sum += sorted[j].second;
        curve.Quality.push_back(sorted[i].first);
        curve.LogRate.push_back(sum / static_cast<double>(j - i));
        i = j;
    }
    // Fewer than two distinct qualities leave no interval to interpolate over.
    if (curve.Quality.size() < 2) {
        error = "a curve needs points of two different qualities";
        return {};
    }
    return curve;
}

} // namespace

TMonotoneCubic::TMonotoneCubic(std::vector<double> x, std::vector<double> y)
    : X(std::move(x)), Y(std::move(y)), Slope(MonotoneSlopes(X, Y)) {}

std::size_t TMonotoneCubic::Segment(double at) const {
    // The piece starts one node before the first node above `at`. The clamp sends points before
    // the first node to piece 0 and points at or past the last node to the last piece, so those
    // are extrapolated. With X = {1, 2, 3}, 2 and 3 both give piece 1, and 0.5 gives piece 0.
    const auto upper = std::upper_bound(X.begin(), X.end(), at);
    const std::size_t index = static_cast<std::size_t>(upper - X.begin());
    return std::clamp<std::size_t>(index == 0 ? 0 : index - 1, 0, X.size() - 2);
}

double TMonotoneCubic::operator()(double at) const {
    const std::size_t i = Segment(at);
    const double h = X[i + 1] - X[i];
    const double t = (at - X[i]) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    // Hermite form on t in [0, 1]: the cubic meets Y at both nodes, with the node slopes scaled by
    // the piece width h.
    return (2 * t3 - 3 * t2 + 1) * Y[i] + (t3 - 2 * t2 + t) * h * Slope[i] +
           (-2 * t3 + 3 * t2) * Y[i + 1] + (t3 - t2) * h * Slope[i + 1];
}

double TMonotoneCubic::Integral(double from, double to) const {
    // Each piece is a cubic, which Simpson's rule integrates exactly.
    const auto simpson = [this](double a, double b) {
        return (b - a) / 6 * ((*this)(a) + 4 * (*this)((a + b) / 2) + (*this)(b));
    };
    double total = 0;
    double a = from;
    // A `from` at or above `to` gives 0.
    while (a < to) {
        const std::size_t i = Segment(a);
        // Each step ends at the next node or at `to`, so every Simpson call stays inside one
        // cubic, and the last piece runs straight to `to`. With X = {1, 2, 3}, the range 1.5 to
        // 2.5 sums [1.5, 2] and [2, 2.5].
        const double b = i + 2 < X.size() ? std::min(to, X[i + 1]) : to;
        total += simpson(a, b);
        // A step that makes no progress ends the loop.
        if (b <= a)
            break;
        a = b;
    }
    return total;
}

TBdRate BdRate(const std::vector<TRatePoint>& reference, const std::vector<TRatePoint>& test) {
    TBdRate result;
    const TCurve a = PrepareCurve(reference, result.Error);
    // The test curve is read only when the reference succeeded, so Error keeps the reason of the
    // first failure.
    const TCurve b = a.Quality.empty() ? TCurve{} : PrepareCurve(test, result.Error);
    if (b.Quality.empty())
        return result;
    result.QualityLow = std::max(a.Quality.front(), b.Quality.front());
    result.QualityHigh = std::min(a.Quality.back(), b.Quality.back());
    if (!(result.QualityHigh > result.QualityLow)) {
        result.Error = "no overlap: the curves cover no common quality range";
        return result;
    }
    const double width = result.QualityHigh - result.QualityLow;
    // Both denominators are positive, because each curve has two distinct qualities.
    result.ReferenceShare = width / (a.Quality.back() - a.Quality.front());
    result.TestShare = width / (b.Quality.back() - b.Quality.front());
    const TMonotoneCubic referenceRate(a.Quality, a.LogRate);
    const TMonotoneCubic testRate(b.Quality, b.LogRate);
    const double difference = testRate.Integral(result.QualityLow, result.QualityHigh) -
                              referenceRate.Integral(result.QualityLow, result.QualityHigh);
    // difference / width is the mean log-rate gap d, and expm1 gives exp(d) - 1. A test curve that
    // spends 10 % fewer bits at every quality has d = ln 0.9, so Rate is -0.1.
    result.Rate = std::expm1(difference / width);
    result.Ok = true;
    return result;
}

} // namespace pellavo
