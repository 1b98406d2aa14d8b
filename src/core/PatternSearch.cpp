/*
 * Each round, Neighbours builds the trial points around the best point and the objective measures
 * them in one batch. The search then moves to the smallest value or halves every step. It ends
 * once the halvings exceed the setting, no coordinate is free, or the objective returns nothing.
 */
#include "core/PatternSearch.h"

#include <algorithm>

namespace pellavo {

namespace {

std::vector<std::vector<double>> Neighbours(const std::vector<double>& centre,
                                            const std::vector<double>& steps,
                                            const std::vector<bool>& free) {
    std::vector<std::vector<double>> points;
    for (std::size_t i = 0; i < centre.size(); ++i) {
        if (!free[i])
            continue;
        // The +step point precedes the -step one, and min_element keeps the first of equal values,
        // so ties favour +step.
        for (const double sign : {1.0, -1.0}) {
            std::vector<double> point = centre;
            point[i] += sign * steps[i];
            points.push_back(std::move(point));
        }
    }
    return points;
}

} // namespace

TPatternSearchResult PatternSearch(const TSearchPoint& start,
                                   const TPatternSearchSettings& settings,
                                   const TBatchObjective& objective) {
    TPatternSearchResult result;
    result.Best = start;
    std::vector<double> steps = settings.Steps;
    int halvings = 0;
    // With Halvings 2 the search tries full, half and quarter steps, ending on the third round
    // without improvement.
    while (halvings <= settings.Halvings) {
        const std::vector<std::vector<double>> trials =
            Neighbours(result.Best.Coordinates, steps, settings.Free);
        if (trials.empty())
            break;
        const std::optional<std::vector<double>> values = objective(trials);
        // Rounds counts each objective call, including one that asked to stop.
        ++result.Rounds;
        if (!values) {
            result.Stopped = true;
            break;
        }
        const auto best = std::min_element(values->begin(), values->end());
        // A rejected point at +infinity never passes this test. A move leaves the steps unchanged.
        if (*best < result.Best.Value - settings.MinimumImprovement) {
            result.Best = {trials[static_cast<std::size_t>(best - values->begin())], *best};
            continue;
        }
        for (double& step : steps)
            step /= 2;
        ++halvings;
    }
    return result;
}

} // namespace pellavo
