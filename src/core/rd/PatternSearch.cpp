/*
 * Runs a compass search that asks the batch objective for two values for each free coordinate. It
 * updates the best point at once, so later coordinates in the same pass start from the new point.
 */
#include "core/rd/PatternSearch.h"

#include <algorithm>

namespace pellavo {

namespace {

// The point a step up and a step down coordinate `i`.
std::vector<std::vector<double>> Trials(const std::vector<double>& centre, std::size_t i,
                                        double step) {
    std::vector<std::vector<double>> points(2, centre);
    points[0][i] += step;
    points[1][i] -= step;
    return points;
}

} // namespace

TPatternSearchResult PatternSearch(const TSearchPoint& start,
                                   const TPatternSearchSettings& settings,
                                   const TBatchObjective& objective) {
    TPatternSearchResult result;
    result.Best = start;
    std::vector<double> steps = settings.Steps;
    // halvings counts passes with no move. With Halvings 2, steps s, s/2 and s/4 each end in one
    // fruitless pass before the loop stops. Free needs an entry for each step.
    for (int halvings = 0; halvings <= settings.Halvings;) {
        bool moved = false;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (!settings.Free[i])
                continue;
            const std::vector<std::vector<double>> trials =
                Trials(result.Best.Coordinates, i, steps[i]);
            const std::optional<std::vector<double>> values = objective(trials);
            ++result.Rounds;
            if (!values) {
                result.Stopped = true;
                return result;
            }
            // On a tie the step up is chosen. An infinite value never beats the best by
            // MinimumImprovement.
            const std::size_t best = (*values)[1] < (*values)[0] ? 1 : 0;
            if ((*values)[best] < result.Best.Value - settings.MinimumImprovement) {
                result.Best = {trials[best], (*values)[best]};
                moved = true;
            }
        }
        if (!moved) {
            for (double& step : steps)
                step /= 2;
            ++halvings;
        }
    }
    return result;
}

} // namespace pellavo
