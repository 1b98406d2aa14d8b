/*
 * Ranks rate-distortion curves by their BD-rate against the curve at a chosen defaults index,
 * measured in both SSIM and PSNR. CompareCurves gives both BD-rates of a test curve against a
 * reference. Objective folds them into one figure for the design metric. RankCurves sorts every
 * curve by that figure, lowest first, and then compares every curve again against the best.
 */
#include "media/PairRanking.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace pellavo::media {

namespace {

// A comparison that failed, or whose ReferenceShare is below minimumOverlap, counts as infinity,
// so that curve sorts after every curve with a finite figure.
double Figure(const TBdRate& bd, double minimumOverlap) {
    return bd.Ok && bd.ReferenceShare >= minimumOverlap ? bd.Rate
                                                        : std::numeric_limits<double>::infinity();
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
    // For Both the larger figure is taken, so a curve ranks well only if it does well in both
    // metrics. If either comparison is unusable the result is infinity.
    return std::max(ssim, psnr);
}

TRanking RankCurves(const std::vector<TRdCurve>& curves, std::size_t defaultsIndex,
                    TDesignMetric metric, double minimumOverlap) {
    TRanking ranking;
    std::vector<double> objective;
    for (const TRdCurve& curve : curves) {
        // Every curve is compared with curves[defaultsIndex], the defaults curve itself included.
        // defaultsIndex must therefore be a valid index whenever curves is non-empty.
        ranking.VsDefaults.push_back(CompareCurves(curves[defaultsIndex], curve));
        objective.push_back(Objective(ranking.VsDefaults.back(), metric, minimumOverlap));
    }
    ranking.Order.resize(curves.size());
    std::iota(ranking.Order.begin(), ranking.Order.end(), std::size_t{0});
    // The sort is stable, so curves with equal objectives keep their input order and the earlier
    // one wins a tie. For example, several infinite curves stay in input order at the end.
    std::stable_sort(
        ranking.Order.begin(), ranking.Order.end(),
        [&objective](std::size_t a, std::size_t b) { return objective[a] < objective[b]; });
    // With no curves, Best is 0 and VsBest stays empty because the loop below never runs.
    ranking.Best = ranking.Order.empty() ? 0 : ranking.Order.front();
    for (const TRdCurve& curve : curves)
        ranking.VsBest.push_back(CompareCurves(curves[ranking.Best], curve));
    return ranking;
}

} // namespace pellavo::media
