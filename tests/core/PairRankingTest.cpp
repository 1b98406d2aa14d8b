// The ranking of candidates' curves: the best is the one no other beats head to head, on
// curves whose BD-rates are known.
#include "core/rd/PairRanking.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pellavo {
namespace {

// A curve whose log-bits rise linearly with quality from `low` over ten units (PSNR in dB,
// SSIM in hundredths): against another such curve, the BD-rate is exactly factor ratio - 1.
TRdCurve Curve(double low, double factor) {
    TRdCurve curve;
    for (int i = 0; i < 4; ++i) {
        const double quality = low + 10.0 * i / 3;
        const double bits = factor * 1e6 * std::exp(0.2 * (quality - 30));
        curve.Points.push_back({2 + i, std::llround(bits), quality, quality / 100});
    }
    return curve;
}

// kvcd beats the defaults by 10 %; flat16 shares too little of the defaults' range to be
// compared with them, but beats kvcd head to head by 11.1 %: flat16 is the best.
TEST(PairRankingTest, TheBestIsTheHeadToHeadWinnerNotTheBestAgainstTheDefaults) {
    const std::vector<TRdCurve> curves = {Curve(30, 1.0), Curve(33, 0.9), Curve(36, 0.8)};
    for (const TDesignMetric metric : {TDesignMetric::Ssim, TDesignMetric::Psnr}) {
        const TRanking ranking = RankCurves(curves, 0, metric);
        EXPECT_EQ(ranking.TopAgainstDefaults, 1u);
        EXPECT_EQ(ranking.Best, 2u);
        EXPECT_TRUE(ranking.Undefeated);
        EXPECT_EQ(ranking.Order, (std::vector<std::size_t>{2, 1, 0}));
        EXPECT_NEAR(ranking.VsDefaults[1].Ssim.Rate, -0.10, 1e-6);
        EXPECT_LT(ranking.VsDefaults[2].Psnr.ReferenceShare, DefaultMinimumOverlap);
        EXPECT_NEAR(ranking.VsBest[1].Ssim.Rate, 0.9 / 0.8 - 1, 1e-6);
        EXPECT_NEAR(ranking.VsBest[1].Psnr.Rate, 0.9 / 0.8 - 1, 1e-6);
    }
}

} // namespace
} // namespace pellavo
