#pragma once
// A pair designed for a clip: the candidates ranked on the first half of its frames, then a
// search with the real encoder in the loop for a pair that spends fewer bits than the best of
// them at equal quality, judged on the second half, which the search never saw.

#include "core/model/Matrix.h"
#include "core/rd/CandidatePairs.h"
#include "core/rd/ClipSettings.h"
#include "core/rd/PairRanking.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellavo {

struct TDesignSettings {
    TClipSettings Clip;
    TDesignMetric Metric = TDesignMetric::Both;
    double Seconds = 300;      // for the whole design, measuring included
    bool RefineBands = true;   // after the smooth family, one factor per frequency band
    double MinimumGain = 0.02; // the held-out gain a designed pair must reach to be taken
    double MinimumOverlap = DefaultMinimumOverlap;
};

struct TDesignProgress {
    std::string Phase;   // "measuring the candidates", "searching", ...
    double Fraction = 0; // of the time allowed, 0..1
    double SecondsElapsed = 0;
    double SecondsLeft = 0;
    int PairsMeasured = 0;    // pairs the search has measured so far
    double BestObjective = 0; // the best so far against the best candidate, training frames
    // The candidates ranked on the training frames, once they are (valid during the call).
    const TRanking* TrainRanking = nullptr;
};

// Called on the calling thread at least every 0.2 s while the design runs; false cancels it,
// keeping the best pair found so far.
using TDesignProgressFunction = std::function<bool(const TDesignProgress&)>;

struct TDesignCandidate {
    std::string Name;
    TMatrixPair Pair{}; // as measured: at the common level, or its own where levels are searched
    TRdCurve Train, Test;
};

struct TDesignResult {
    bool Ok = false;        // the candidates were measured and a pair was judged
    bool Cancelled = false; // the search was cut short by the caller (its best so far is kept)
    bool OutOfTime = false; // the search was cut short by the time allowed
    std::string Error;
    std::size_t TrainingFrames = 0, TestFrames = 0;
    std::vector<TDesignCandidate> Candidates;
    TRanking TrainRanking; // the candidates on the training frames
    TRanking TestRanking;  // and on the held-out frames

    TMatrixPair Designed{}; // the best candidate itself when the search found nothing better
    bool DesignedIsCandidate = false;
    TRdCurve DesignedTrain, DesignedTest;
    std::vector<TCurveComparison> TrainVsCandidates; // the designed pair against each
    std::vector<TCurveComparison> TestVsCandidates;
    double TrainObjective = 0; // against the best candidate, in the settings' metric
    double TestObjective = 0;
    // The flat pair at the designed pair's two levels, on the held-out frames, against the best
    // candidate: how much of the gain the levels alone give.
    TMatrixPair FlatAtLevels{};
    bool HasFlatAtLevels = false;
    TCurveComparison FlatVsBest;
    // On the held-out frames the designed pair beats the best candidate by MinimumGain in the
    // metric and loses on neither SSIM nor PSNR.
    bool Beats = false;
    // The encode the figures come from, in words, and whether it ran at fixed quantiser scales
    // (whose gain a rate controller may not keep).
    std::string Encode;
    bool AtFixedScales = true;
    // Whether every pair was measured and searched at its own levels, since the encoder
    // options LevelSensitive ("-trellis 1") make them matter, or normalised to one level.
    bool LevelsSearched = false;
    std::string LevelSensitive;
    // The words for a window, as the functions below give them: DesignedEncodeNote, and
    // GainSourceText (empty without the flat pair's figures).
    std::string EncodeNote;
    std::string GainSource;
    std::string Refusal; // RefusalText of JudgeDesigned for a searched pair that does not win
    int PairsMeasured = 0;
    double Seconds = 0;
};

// Whether a designed pair's held-out comparison with the best candidate is a win: at least
// the settings' MinimumGain fewer bits in their metric, and fewer bits at equal SSIM and at
// equal PSNR alike.
[[nodiscard]] bool HeldOutBeats(const TCurveComparison& heldOut, const TDesignSettings& settings);

// Which rule decides a held-out comparison: a win, or the rule that refuses the pair with its
// figure, checked in this order: too little overlap of the quality ranges, too little gain in
// the metric, a loss at equal SSIM or at equal PSNR.
enum class THeldOutRule { Wins, Overlap, Gain, Loss, LossToCandidate };
struct THeldOutVerdict {
    THeldOutRule Rule = THeldOutRule::Wins;
    bool Ssim = true;  // the metric of the figure
    double Figure = 0; // the BD-rate (Gain, Loss, Wins) or the share of the range (Overlap)
    std::string Candidate = {}; // LossToCandidate: the candidate the pair loses to
};
[[nodiscard]] THeldOutVerdict JudgeHeldOut(const TCurveComparison& heldOut,
                                           const TDesignSettings& settings);

// The designed pair's verdict: JudgeHeldOut against the best candidate of the training frames,
// then no loss on either metric against any candidate on the held-out frames where the figure
// is trusted, since the best of the training frames need not be the best of the held-out ones.
[[nodiscard]] THeldOutVerdict JudgeDesigned(const TDesignResult& result,
                                            const TDesignSettings& settings);

// The verdict in words: "the gain rule: -1.2 % at equal SSIM, and a pair is taken only at 2 %
// fewer bits or better"; empty for a win.
[[nodiscard]] std::string RefusalText(const THeldOutVerdict& verdict,
                                      const TDesignSettings& settings);

// The words that go with a written pair: in which encode it was designed and judged, and, at
// fixed quantiser scales, that under rate control its gain may differ.
[[nodiscard]] std::string DesignedEncodeNote(const TDesignResult& result);

// Where the designed pair's held-out gain over the best candidate comes from, per metric: "of
// -9.1 % at equal SSIM, -6.9 come from the levels, which a flat pair at 9/27 also gives, and
// -2.2 from the shape; ..., in this encode: ..."; empty without the flat pair's figures.
[[nodiscard]] std::string GainSourceText(const TDesignResult& result);

// Designs a pair for the frames (at least 4), each of their halves measured by `measure`:
// `candidates` (`defaultsIndex` the MPEG-2 defaults among them) are measured on both halves,
// normalised to a common level unless the encoder options make the levels matter
// (LevelSensitiveOptions), when the search moves the levels too; the search starts from the best of
// them, from `start` if given, and from a shape the measurements favour. Under a slow encode it
// searches from fewer starts with coarser steps, so that a pair comes within the time allowed.
// Blocks the calling thread (a window calls it from a worker thread) and encodes on every core;
// `progress` runs on the calling thread.
[[nodiscard]] TDesignResult
DesignPair(const TMeasureFrames& measure, const std::vector<TPicture>& frames,
           const std::vector<TCandidatePair>& candidates, std::size_t defaultsIndex,
           const std::optional<TMatrixPair>& start, const TDesignSettings& settings,
           const TDesignProgressFunction& progress = {});

// The objective of `test` against `reference` on the frames as the design's search scores it:
// both pairs measured (normalised to the common level unless the encode makes the levels
// matter), then compared in the metric.
// +infinity when they cannot be compared; nothing when the measurement failed.
[[nodiscard]] std::optional<double> ScoreAgainst(const TMeasureFrames& measure,
                                                 const std::vector<TPicture>& frames,
                                                 const TMatrixPair& reference,
                                                 const TMatrixPair& test,
                                                 const TDesignSettings& settings);

} // namespace pellavo
