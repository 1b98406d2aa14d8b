#pragma once
// A compass (pattern) search that needs no derivatives: from the best point so far, try a step
// up and down in every free coordinate, move to the best of them when it improves, else halve
// the steps. All trial points of a round are handed over at once, so that they can be measured
// side by side.

#include <functional>
#include <optional>
#include <vector>

namespace pellavo {

struct TSearchPoint {
    std::vector<double> Coordinates;
    double Value = 0; // smaller is better; +infinity for a point that was rejected
};

// Values of the points, in their order; nothing when the search must stop (cancelled or out
// of time): the best point so far is then the result.
using TBatchObjective =
    std::function<std::optional<std::vector<double>>(const std::vector<std::vector<double>>&)>;

struct TPatternSearchSettings {
    std::vector<double> Steps;        // the first step of each coordinate
    std::vector<bool> Free;           // which coordinates move
    int Halvings = 2;                 // the steps halve this often before the search ends
    double MinimumImprovement = 1e-4; // a move must improve the value by at least this
};

struct TPatternSearchResult {
    TSearchPoint Best;
    bool Stopped = false; // the objective asked to stop
    int Rounds = 0;
};

[[nodiscard]] TPatternSearchResult PatternSearch(const TSearchPoint& start,
                                                 const TPatternSearchSettings& settings,
                                                 const TBatchObjective& objective);

} // namespace pellavo
