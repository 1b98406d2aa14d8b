#pragma once
// A compass (pattern) search that needs no derivatives: coordinate by coordinate, try a step
// up and down from the best point so far and move at once when one improves; after a pass with
// no move, halve the steps. The two trial points of a coordinate are handed over together, so
// that they can be measured side by side, and a search cut short loses at most those two.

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
    int Rounds = 0;       // calls of the objective
};

[[nodiscard]] TPatternSearchResult PatternSearch(const TSearchPoint& start,
                                                 const TPatternSearchSettings& settings,
                                                 const TBatchObjective& objective);

} // namespace pellavo
