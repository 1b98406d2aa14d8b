#pragma once
// The best of several candidates as they meet head to head: the one no other beats, not the
// one that beats a common reference by most. Rankings against a reference can disagree with
// the candidates' own comparisons (each figure rests on the quality range the two curves
// share), so the best is found among the candidates themselves.

#include <cstddef>
#include <vector>

namespace pellavo {

// versus[a][b]: candidate b against candidate a as the reference, e.g. a BD-rate (negative: b
// spends fewer bits, b beats a); +infinity where the two cannot be compared.
using TVersusTable = std::vector<std::vector<double>>;

struct THeadToHead {
    std::size_t Best = 0;
    // True when no candidate beats the best; false when the candidates beat one another in a
    // circle, the best then being the one of the circle beaten by the fewest.
    bool Undefeated = true;
    std::vector<std::size_t> Order; // the best first, then the others by their figure against it
};

// From `top` (e.g. the best against a reference), each step moves to the candidate that beats
// the current one by most, until none beats it.
[[nodiscard]] THeadToHead RankHeadToHead(const TVersusTable& versus, std::size_t top);

} // namespace pellavo
