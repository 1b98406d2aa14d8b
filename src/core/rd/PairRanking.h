#pragma once
// Which of several pairs serves a clip best: their curves compared by BD-rate at equal SSIM and
// at equal PSNR.

#include "core/rd/BdRate.h"
#include "core/rd/ClipSettings.h"
#include "core/rd/HeadToHead.h"

#include <cstddef>
#include <vector>

namespace pellavo {

// What counts: bits at equal SSIM, at equal PSNR, or the worse of the two.
enum class TDesignMetric { Both, Ssim, Psnr };

// A test curve against a reference curve at equal SSIM and at equal PSNR.
struct TCurveComparison {
    TBdRate Ssim;
    TBdRate Psnr;
};

[[nodiscard]] TCurveComparison CompareCurves(const TRdCurve& reference, const TRdCurve& test);

// The comparison's BD-rate in the metric (for Both the larger of the two); +infinity when a
// figure the metric needs is missing or rests on too little overlap.
[[nodiscard]] double Objective(const TCurveComparison& comparison, TDesignMetric metric,
                               double minimumOverlap = DefaultMinimumOverlap);

struct TRanking {
    std::size_t Best = 0;                 // the candidate no other beats head to head
    bool Undefeated = true;               // false when the candidates beat one another in a circle
    std::size_t TopAgainstDefaults = 0;   // the best by its figure against the reference
    std::vector<std::size_t> Order;       // candidates' indexes, best first
    std::vector<TCurveComparison> VsBest; // each candidate against the best one
    std::vector<TCurveComparison> VsDefaults; // each candidate against the reference candidate
};

// The best of the curves head to head (RankHeadToHead, from the best against the curve at
// `defaultsIndex`, the MPEG-2 defaults, say), then the others by their objective against it;
// curves that cannot be compared go last.
[[nodiscard]] TRanking RankCurves(const std::vector<TRdCurve>& curves, std::size_t defaultsIndex,
                                  TDesignMetric metric,
                                  double minimumOverlap = DefaultMinimumOverlap);

} // namespace pellavo
