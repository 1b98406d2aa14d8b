#include "core/rd/BdRate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pellavo {
namespace {

using TCurve = std::vector<TRatePoint>;

// A realistic curve: bits falling as quality falls, not a straight line in log-rate.
const TCurve Measured = {{9.1e6, 42.3}, {5.2e6, 38.9}, {2.6e6, 35.2}, {1.7e6, 33.0}, {1.3e6, 31.6}};

TCurve ScaledBits(const TCurve& curve, double factor) {
    TCurve scaled = curve;
    for (TRatePoint& point : scaled)
        point.Bits *= factor;
    return scaled;
}

TEST(BdRateTest, BitsScaledByKGiveKMinusOne) {
    for (const double k : {0.5, 0.93, 1.0, 1.07, 2.0}) {
        const TBdRate bd = BdRate(Measured, ScaledBits(Measured, k));
        ASSERT_TRUE(bd.Ok) << bd.Error;
        EXPECT_NEAR(bd.Rate, k - 1, 1e-12) << k;
        EXPECT_DOUBLE_EQ(bd.Overlap(), 1.0);
    }
}

TEST(BdRateTest, SwappingTheCurvesGivesTheInverse) {
    // A test curve of another shape, so that the difference is not constant.
    const TCurve other = {{8.0e6, 42.0}, {4.9e6, 39.5}, {2.2e6, 35.0}, {1.5e6, 32.5}};
    const TBdRate forward = BdRate(Measured, other);
    const TBdRate backward = BdRate(other, Measured);
    ASSERT_TRUE(forward.Ok && backward.Ok);
    EXPECT_NEAR(backward.Rate, 1 / (1 + forward.Rate) - 1, 1e-12);
    EXPECT_LT(forward.Rate, 0); // fewer bits at every quality
}

// Log-rate linear in quality is kept linear by the monotone cubic, so the mean difference
// integrates by hand: reference ln(bits) = 1 + (q - 30) / 10 on [30, 40].
struct THandCase {
    const char* Name;
    TCurve Test;
    double Rate;
    double Low, High, ReferenceShare, TestShare;
};

TEST(BdRateTest, HandIntegratedCases) {
    const TCurve reference = {{std::exp(1.0), 30}, {std::exp(1.5), 35}, {std::exp(2.0), 40}};
    const THandCase cases[] = {
        // ln(bits) = 1 + (q - 30) / 5: the difference (q - 30) / 10 averages 0.5.
        {"full overlap",
         {{std::exp(1.0), 30}, {std::exp(3.0), 40}},
         std::exp(0.5) - 1,
         30,
         40,
         1,
         1},
        // ln(bits) = 2 + (q - 35) / 20 on [35, 45]: over [35, 40] the difference
        // 0.5 - (q - 35) / 20 averages 0.375.
        {"half overlap",
         {{std::exp(2.0), 35}, {std::exp(2.5), 45}},
         std::exp(0.375) - 1,
         35,
         40,
         0.5,
         0.5},
        // Inside the reference's range: ln(bits) = 1.2 + (q - 30) / 10 on [32, 38], 0.2 above.
        {"inside", {{std::exp(1.4), 32}, {std::exp(2.0), 38}}, std::exp(0.2) - 1, 32, 38, 0.6, 1},
    };
    for (const THandCase& c : cases) {
        const TBdRate bd = BdRate(reference, c.Test);
        ASSERT_TRUE(bd.Ok) << c.Name << ": " << bd.Error;
        EXPECT_NEAR(bd.Rate, c.Rate, 1e-12) << c.Name;
        EXPECT_DOUBLE_EQ(bd.QualityLow, c.Low) << c.Name;
        EXPECT_DOUBLE_EQ(bd.QualityHigh, c.High) << c.Name;
        EXPECT_NEAR(bd.ReferenceShare, c.ReferenceShare, 1e-12) << c.Name;
        EXPECT_NEAR(bd.TestShare, c.TestShare, 1e-12) << c.Name;
    }
}

TEST(BdRateTest, CurvesThatDoNotOverlapOrCannotInterpolateAreRefused) {
    const struct {
        const char* Name;
        TCurve Reference, Test;
        const char* Error;
    } cases[] = {
        {"disjoint", {{1e6, 30}, {2e6, 34}}, {{3e6, 35}, {4e6, 38}}, "no overlap"},
        {"touching", {{1e6, 30}, {2e6, 34}}, {{2e6, 34}, {4e6, 38}}, "no overlap"},
        {"one quality", {{1e6, 30}, {2e6, 30}}, {{1e6, 29}, {3e6, 35}}, "two different"},
        {"zero bits", {{0, 30}, {2e6, 34}}, {{1e6, 29}, {3e6, 35}}, "positive bits"},
        {"infinite quality", {{1e6, 30}, {2e6, INFINITY}}, {{1e6, 29}, {3e6, 35}}, "finite"},
    };
    for (const auto& c : cases) {
        const TBdRate bd = BdRate(c.Reference, c.Test);
        EXPECT_FALSE(bd.Ok) << c.Name;
        EXPECT_NE(bd.Error.find(c.Error), std::string::npos) << c.Name << ": " << bd.Error;
    }
}

TEST(BdRateTest, InterpolationOfMonotoneDataNeverOvershoots) {
    // Steps that a plain cubic spline would overshoot between the points.
    const std::vector<double> x = {0, 1, 2, 3, 4, 5};
    const std::vector<double> y = {0, 0, 0.1, 5, 5, 5.2};
    const TMonotoneCubic curve(x, y);
    double previous = curve(0);
    for (double at = 0; at <= 5; at += 0.01) {
        const double value = curve(at);
        EXPECT_GE(value, previous - 1e-12) << at;
        EXPECT_GE(value, 0) << at;
        EXPECT_LE(value, 5.2 + 1e-12) << at;
        previous = value;
    }
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_DOUBLE_EQ(curve(x[i]), y[i]);
}

} // namespace
} // namespace pellavo
