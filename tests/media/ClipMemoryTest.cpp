// The memory a clip's measurement needs, said before it starts, and allocations that fail
// while it runs: an error for the caller, never an abort.
#include "media/ClipMemory.h"
#include "media/ClipRateDistortion.h"

#include "../core/LimitedChild.h"
#include "core/rd/CandidatePairs.h"

#include <gtest/gtest.h>

namespace pellavo::media {
namespace {

using pellavo::testing::RunWithAddressLimit;

constexpr std::uint64_t MiB = 1024 * 1024;

TEST(ClipMemoryTest, TheNeedHoldsTheFramesOnceAndAFewPicturesAWorker) {
    const std::uint64_t frames = 1000 * std::uint64_t{720 * 576 * 3 / 2};
    const std::uint64_t need = ClipMemoryNeed(720, 576, 1000, 2);
    EXPECT_GE(need, frames);
    EXPECT_LT(need, frames + 100 * MiB); // the 700 MB a thousand PAL frames may take
    EXPECT_GT(ClipMemoryNeed(720, 576, 1000, 4), need);
}

TEST(ClipMemoryTest, ARefusalGivesBothFiguresAndTheBound) {
    const TMemoryRoom room{300 * MiB, "left under the process's memory limit"};
    EXPECT_FALSE(ClipMemoryRefusal(720, 576, 100, 299 * MiB, room));
    EXPECT_EQ(ClipMemoryRefusal(1920, 1088, 2500, 7800 * MiB, room).value_or(""),
              "The clip needs about 7,800 MB of memory (2,500 frames of 1920 x 1088 and the "
              "encoders' work), but only 300 MB are left under the process's memory limit; take "
              "fewer frames");
}

TEST(ClipMemoryTest, TheRoomFollowsTheAddressSpaceLimit) {
    const int status = RunWithAddressLimit(200 * MiB, [] {
        const std::optional<TMemoryRoom> room = MemoryRoom();
        const bool limited = room && room->Bound == "left under the process's memory limit" &&
                             room->Bytes > 150 * MiB && room->Bytes <= 200 * MiB;
        return limited ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Frames in memory, then a limit that leaves the encoders too little: each margin ends in a
// result (the tightest in an error that says so), never in an abort.
TEST(ClipMemoryTest, AnAllocationThatFailsIsAnErrorNotAnAbort) {
    std::vector<TPicture> frames;
    const TPicture picture = MakeTestPicture(720, 576);
    for (int i = 0; i < 6; ++i)
        frames.push_back(MovedPicture(picture, i, i));
    TClipSettings settings;
    settings.Scales = {4, 8};
    settings.Threads = 2;
    int errors = 0;
    for (const std::uint64_t margin : {1 * MiB, 4 * MiB, 12 * MiB, 24 * MiB}) {
        const int status = RunWithAddressLimit(margin, [&] {
            const TClipMeasurement measured =
                MeasureClip(frames, {BuiltInCandidates[0].Pair}, settings);
            return measured.Ok ? 0 : measured.Error.empty() ? 2 : 1;
        });
        ASSERT_TRUE(WIFEXITED(status)) << "margin " << margin / MiB << " MB: killed by signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_NE(WEXITSTATUS(status), 2) << "an error without words";
        EXPECT_NE(WEXITSTATUS(status), pellavo::testing::ThrewStatus) << "an exception escaped";
        errors += WEXITSTATUS(status) == 1;
    }
    EXPECT_GT(errors, 0) << "no margin was tight enough to fail";
}

} // namespace
} // namespace pellavo::media
