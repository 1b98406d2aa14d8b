/*
 * Ranks candidates from a square table in which versus[a][b] < 0 means b beats a, by the size of
 * that figure. RankHeadToHead starts at `top` and keeps moving to the StrongestChallenger of the
 * current candidate. It stops when a candidate stands unbeaten or when the walk revisits one. In a
 * cycle, Defeats and then WorstDefeat choose among the visited candidates, and Order lists the
 * winner first and the rest by their figure against it.
 */
#include "core/rd/HeadToHead.h"

#include <algorithm>
#include <numeric>

namespace pellavo {

namespace {

// The candidate that beats `current` by most, or `current` when none beats it.
std::size_t StrongestChallenger(const TVersusTable& versus, std::size_t current) {
    std::size_t strongest = current;
    double figure = 0;
    for (std::size_t other = 0; other < versus.size(); ++other)
        if (other != current && versus[current][other] < figure) {
            figure = versus[current][other];
            strongest = other;
        }
    return strongest;
}

std::size_t Defeats(const TVersusTable& versus, std::size_t candidate) {
    std::size_t count = 0;
    for (std::size_t other = 0; other < versus.size(); ++other)
        count += other != candidate && versus[candidate][other] < 0;
    return count;
}

// The figure of the strongest candidate against this one (0 when none beats it).
double WorstDefeat(const TVersusTable& versus, std::size_t candidate) {
    double worst = 0;
    for (std::size_t other = 0; other < versus.size(); ++other)
        if (other != candidate)
            worst = std::min(worst, versus[candidate][other]);
    return worst;
}

} // namespace

THeadToHead RankHeadToHead(const TVersusTable& versus, std::size_t top) {
    THeadToHead ranking;
    if (versus.empty())
        return ranking;
    std::vector<std::size_t> visited;
    // A `top` past the end is clamped to the last candidate.
    std::size_t current = std::min(top, versus.size() - 1);
    // Each pass adds a new candidate to visited, so the walk ends within versus.size() steps,
    // either at an unbeaten candidate or on a revisit.
    while (std::find(visited.begin(), visited.end(), current) == visited.end()) {
        visited.push_back(current);
        const std::size_t next = StrongestChallenger(versus, current);
        if (next == current)
            break;
        current = next;
    }
    ranking.Best = current;
    ranking.Undefeated = StrongestChallenger(versus, current) == current;
    // In a circle: the one beaten by the fewest, then by the smallest margin.
    if (!ranking.Undefeated)
        ranking.Best = *std::min_element(
            visited.begin(), visited.end(), [&versus](std::size_t a, std::size_t b) {
                const std::size_t defeatsA = Defeats(versus, a), defeatsB = Defeats(versus, b);
                if (defeatsA != defeatsB)
                    return defeatsA < defeatsB;
                // With equal defeat counts, the larger worst figure, nearer 0, wins: -0.02 is
                // preferred over -0.05.
                return WorstDefeat(versus, a) > WorstDefeat(versus, b);
            });
    ranking.Order.resize(versus.size());
    std::iota(ranking.Order.begin(), ranking.Order.end(), std::size_t{0});
    const std::vector<double>& against = versus[ranking.Best];
    std::stable_sort(ranking.Order.begin(), ranking.Order.end(), [&](std::size_t a, std::size_t b) {
        // Best always sorts first, and versus[Best][Best] is never compared.
        if (a == ranking.Best || b == ranking.Best)
            return a == ranking.Best && b != ranking.Best;
        // Ascending order puts first those that beat Best by most, then those Best beats narrowly.
        // With against = {0, 0.08, 0.02} and Best 0, the order is 0, 2, 1, and stable_sort keeps
        // index order on ties.
        return against[a] < against[b];
    });
    return ranking;
}

} // namespace pellavo
