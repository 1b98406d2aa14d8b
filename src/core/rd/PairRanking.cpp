/*
 * Scores candidate pairs' rate-distortion curves against one another through BD-rate at equal SSIM
 * and at equal PSNR. CompareCurves yields both BD-rates. Objective collapses them into one figure
 * where smaller is better and an untrusted figure counts as infinity. RankCurves fills a full
 * table of those figures for RankHeadToHead and then compares every curve against the winner.
 */
#include "core/rd/PairRanking.h"

#include <algorithm>
#include <limits>

namespace pellavo {

namespace {

double Figure(const TBdRate& bd, double minimumOverlap) {
    // An untrusted figure becomes +infinity, so it can never be a minimum unless all are.
    return Trusted(bd, minimumOverlap) ? bd.Rate : std::numeric_limits<double>::infinity();
}

} // namespace

TCurveComparison CompareCurves(const TRdCurve& reference, const TRdCurve& test) {
    return {
        BdRate(RatePoints(reference, TQualityMetric::Ssim), RatePoints(test, TQualityMetric::Ssim)),
        BdRate(RatePoints(reference, TQualityMetric::Psnr),
               RatePoints(test, TQualityMetric::Psnr))};
}

double Objective(const TCurveComparison& comparison, TDesignMetric metric, double minimumOverlap) {
    const double ssim = Figure(comparison.Ssim, minimumOverlap);
    const double psnr = Figure(comparison.Psnr, minimumOverlap);
    switch (metric) {
    case TDesignMetric::Ssim:
        return ssim;
    case TDesignMetric::Psnr:
        return psnr;
    case TDesignMetric::Both:
        break;
    }
    // For Both, an infinite figure in either metric makes the whole objective infinite.
    return std::max(ssim, psnr);
}

TRanking RankCurves(const std::vector<TRdCurve>& curves, std::size_t defaultsIndex,
                    TDesignMetric metric, double minimumOverlap) {
    TRanking ranking;
    if (curves.empty())
        return ranking;
    std::vector<double> objective;
    for (const TRdCurve& curve : curves) {
        ranking.VsDefaults.push_back(CompareCurves(curves[defaultsIndex], curve));
        objective.push_back(Objective(ranking.VsDefaults.back(), metric, minimumOverlap));
    }
    // The climb starts from the best against the defaults; every pair of candidates meets.
    const auto top = static_cast<std::size_t>(std::min_element(objective.begin(), objective.end()) -
                                              objective.begin());
    TVersusTable versus(curves.size(), std::vector<double>(curves.size(), 0.0));
    // versus[a][b] is curve b's objective with curve a as reference, and the diagonal stays 0; n
    // curves cost n(n-1) comparisons.
    for (std::size_t a = 0; a < curves.size(); ++a)
        for (std::size_t b = 0; b < curves.size(); ++b)
            if (a != b)
                versus[a][b] =
                    Objective(CompareCurves(curves[a], curves[b]), metric, minimumOverlap);
    const THeadToHead headToHead = RankHeadToHead(versus, top);
    ranking.Best = headToHead.Best;
    ranking.Undefeated = headToHead.Undefeated;
    ranking.Order = headToHead.Order;
    ranking.TopAgainstDefaults = top;
    for (const TRdCurve& curve : curves)
        ranking.VsBest.push_back(CompareCurves(curves[ranking.Best], curve));
    return ranking;
}

} // namespace pellavo
