// The best candidate is the one no other beats head to head, whatever a reference says.
#include "core/rd/HeadToHead.h"

#include <gtest/gtest.h>

#include <limits>

namespace pellavo {
namespace {

constexpr double None = std::numeric_limits<double>::infinity();

TEST(HeadToHeadTest, TheBestIsTheOneNoOtherBeats) {
    const struct {
        const char* Case;
        TVersusTable Versus; // [a][b]: b against a, negative when b beats a
        std::size_t Top;
        std::size_t Best;
        bool Undefeated;
        std::vector<std::size_t> Order;
    } cases[] = {
        // 1 beats 0; 2 beats 1 (and 0 cannot be compared with 2): 2 from the top 1.
        {"a chain", {{0, -0.10, None}, {0.11, 0, -0.03}, {None, 0.03, 0}}, 1, 2, true, {2, 1, 0}},
        // the top already stands: none beats 0
        {"the top stands",
         {{0, 0.05, 0.02}, {-0.05, 0, -0.01}, {-0.02, 0.01, 0}},
         0,
         0,
         true,
         {0, 2, 1}},
        // 0 beats 1, 1 beats 2, 2 beats 0, and 3 loses to all: of the circle, 1 is beaten by
        // the smallest margin
        {"a circle",
         {{0, 0.01, -0.02, 0.05},
          {-0.01, 0, 0.03, 0.04},
          {0.02, -0.03, 0, 0.06},
          {-0.05, -0.04, -0.06, 0}},
         3,
         1,
         false,
         {1, 0, 2, 3}},
    };
    for (const auto& c : cases) {
        const THeadToHead ranking = RankHeadToHead(c.Versus, c.Top);
        EXPECT_EQ(ranking.Best, c.Best) << c.Case;
        EXPECT_EQ(ranking.Undefeated, c.Undefeated) << c.Case;
        EXPECT_EQ(ranking.Order, c.Order) << c.Case;
    }
}

} // namespace
} // namespace pellavo
