// Which pair for a clip: ranking the built-in candidates on 48 frames of 720 x 576 at five
// scales and at four bitrates as users encode, and a pair designed within a time allowed, at fixed
// scales and as users encode (the time is the point: the design must end within it, measuring and
// judging included). Set PELLAVO_BENCH_CLIP to a video file to measure real footage; otherwise the
// frames are the test picture moving a pixel a frame.
#include "core/rd/CandidatePairs.h"
#include "core/rd/PairDesign.h"
#include "media/ClipRateDistortion.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace pellavo {
namespace {

std::vector<TPicture> BenchFrames() {
    if (const char* path = std::getenv("PELLAVO_BENCH_CLIP")) {
        media::TClip clip = media::ReadClip(path, std::nullopt, DefaultClipFrames);
        if (clip.Ok)
            return clip.Frames;
    }
    const TPicture picture = MakeTestPicture(720, 576);
    std::vector<TPicture> frames;
    for (int i = 0; i < DefaultClipFrames; ++i)
        frames.push_back(MovedPicture(picture, i, i / 2));
    return frames;
}

// Reading the 48 frames about the middle of PELLAVO_BENCH_CLIP, as the footage window and rank
// read a clip: the file's length, the plan and the frames, from the file opened once.
void BM_ReadClip(benchmark::State& state) {
    const char* path = std::getenv("PELLAVO_BENCH_CLIP");
    if (!path) {
        state.SkipWithError("set PELLAVO_BENCH_CLIP to a video file");
        return;
    }
    for (auto _ : state) {
        const media::TClip clip = media::ReadClip(path, std::nullopt, DefaultClipFrames);
        if (!clip.Ok) {
            state.SkipWithError(clip.Error.c_str());
            break;
        }
        benchmark::DoNotOptimize(clip.Frames.data());
    }
}
BENCHMARK(BM_ReadClip)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<TMatrixPair> CandidatePairs() {
    std::vector<TMatrixPair> pairs;
    for (const TCandidateTable& candidate : BuiltInCandidates)
        pairs.push_back(candidate.Pair);
    return pairs;
}

// Rank's measurement: every built-in candidate at every point of the settings' encode.
void MeasureRank(benchmark::State& state, const TClipSettings& settings) {
    const std::vector<TPicture> frames = BenchFrames();
    const std::vector<TMatrixPair> pairs = CandidatePairs();
    for (auto _ : state) {
        const TClipMeasurement measured = media::MeasureClip(frames, pairs, settings);

        if (!measured.Ok)
            state.SkipWithError(measured.Error.c_str());
        benchmark::DoNotOptimize(measured.Curves.data());
    }
    state.counters["encodes"] = static_cast<double>(pairs.size() * PointCount(settings));
}

void BM_RankCandidates(benchmark::State& state) {
    MeasureRank(state, TClipSettings{});
}
BENCHMARK(BM_RankCandidates)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// As users encode: two passes at four bitrates with trellis quantisation and the
// rate-distortion macroblock decision; false, with the benchmark skipped, when libavcodec
// refuses the options.
bool SetTwoPassTrellis(benchmark::State& state, TClipSettings& settings) {
    settings.Bitrates = {2000000, 3500000, 5000000, 8000000};
    const std::string error = ParseEncoderOptions("-trellis 1 -mbd rd", settings.EncoderOptions);
    if (!error.empty())
        state.SkipWithError(error.c_str());
    return error.empty();
}

// Against bench/rank-vs-ffmpeg.sh, which times the ffmpeg command line doing the same encodes.
void BM_RankCandidatesTwoPassTrellis(benchmark::State& state) {
    TClipSettings settings;
    if (SetTwoPassTrellis(state, settings))
        MeasureRank(state, settings);
}
BENCHMARK(BM_RankCandidatesTwoPassTrellis)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A design in the settings' encode: its time, the pairs it measured, its held-out figures and
// the longest wait between two progress calls.
void MeasureDesign(benchmark::State& state, const TDesignSettings& settings) {
    const std::vector<TPicture> frames = BenchFrames();
    const std::vector<TCandidatePair> candidates = CandidatePairsOf(BuiltInCandidates);
    double longestSilence = 0;
    for (auto _ : state) {
        auto last = std::chrono::steady_clock::now();
        const TDesignResult result =
            DesignPair(media::MeasureFrames, frames, candidates, Mpeg2DefaultsCandidate,
                       std::nullopt, settings, [&](const TDesignProgress&) {
                           const auto now = std::chrono::steady_clock::now();
                           longestSilence = std::max(
                               longestSilence, std::chrono::duration<double>(now - last).count());
                           last = now;
                           return true;
                       });
        if (!result.Ok) {
            state.SkipWithError(result.Error.c_str());
            break;
        }
        state.counters["pairs"] = result.PairsMeasured;
        state.counters["design_s"] = result.Seconds;
        state.counters["levels_searched"] = result.LevelsSearched;
        state.counters["out_of_time"] = result.OutOfTime;
        state.counters["beats"] = result.Beats;
        state.counters["heldout_ssim_pct"] =
            100 * result.TestVsCandidates[result.TrainRanking.Best].Ssim.Rate;
        state.counters["heldout_psnr_pct"] =
            100 * result.TestVsCandidates[result.TrainRanking.Best].Psnr.Rate;
    }
    state.counters["longest_progress_gap_s"] = longestSilence;
}

// The argument is the time allowed in seconds.
void BM_DesignPair(benchmark::State& state) {
    TDesignSettings settings;
    settings.Seconds = static_cast<double>(state.range(0));
    MeasureDesign(state, settings);
}
BENCHMARK(BM_DesignPair)
    ->ArgName("seconds")
    ->Arg(300)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// The design in that encode, where the levels are searched too. The argument is the time
// allowed in seconds; the aim is a pair within 10 minutes, progress at least every 2 s.
void BM_DesignPairTwoPassTrellis(benchmark::State& state) {
    TDesignSettings settings;
    settings.Seconds = static_cast<double>(state.range(0));
    if (SetTwoPassTrellis(state, settings.Clip))
        MeasureDesign(state, settings);
}
BENCHMARK(BM_DesignPairTwoPassTrellis)
    ->ArgName("seconds")
    ->Arg(600)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
} // namespace pellavo
