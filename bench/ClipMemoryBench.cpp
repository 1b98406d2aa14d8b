// The memory a ranking takes: the built-in candidates measured on 1,000 frames of 720 x 576 at
// the default scales, as 'pellavo-cli rank --frames 1000' measures them, in a child process
// whose peak resident set (getrusage's ru_maxrss, from wait4) is the figure. The frames are
// held once, so the peak should stay near their own size (622 MB) and under 700 MB. Set
// PELLAVO_BENCH_CLIP to a video of at least 1,000 frames to read them as rank does; otherwise
// they are the test picture moving a pixel a frame. Run by hand: it takes minutes.
#include "core/rd/CandidatePairs.h"
#include "media/ClipRateDistortion.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace pellavo {
namespace {

constexpr int RankedFrames = 1000;
constexpr double BudgetMegabytes = 700;

std::vector<TPicture> Frames(int count) {
    if (const char* path = std::getenv("PELLAVO_BENCH_CLIP")) {
        media::TClip clip = media::ReadClip(path, 0.0, count);
        return clip.Ok ? std::move(clip.Frames) : std::vector<TPicture>{};
    }
    const TPicture picture = MakeTestPicture(720, 576);
    std::vector<TPicture> frames;
    frames.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        frames.push_back(MovedPicture(picture, i % 64, i % 32));
    return frames;
}

// The child's work: exit status 0 when the ranking's measurement succeeded.
[[noreturn]] void RankInChild(int count) {
    const std::vector<TPicture> frames = Frames(count);
    std::vector<TMatrixPair> pairs;
    for (const TCandidateTable& candidate : BuiltInCandidates)
        pairs.push_back(candidate.Pair);
    const TClipMeasurement measured =
        frames.empty() ? TClipMeasurement{} : media::MeasureClip(frames, pairs, TClipSettings{});
    _exit(measured.Ok ? 0 : 1);
}

void BM_RankPeakMemory(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    double peakMegabytes = 0;
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0)
            RankInChild(count);
        int status = 0;
        rusage usage{};
        if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("the ranking failed in the child");
            return;
        }
        peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024; // ru_maxrss is in KiB
    }
    state.counters["peak_rss_MB"] = peakMegabytes;
    state.counters["budget_MB"] = BudgetMegabytes;
    state.counters["within_budget"] = peakMegabytes < BudgetMegabytes ? 1 : 0;
}
BENCHMARK(BM_RankPeakMemory)
    ->ArgName("frames")
    ->Arg(RankedFrames)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
} // namespace pellavo
