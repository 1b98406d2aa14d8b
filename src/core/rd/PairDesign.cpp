/*
 * Designs a quantiser matrix pair for a clip by measuring every candidate on both halves of the
 * frames, ranking them, and running a multi-start pattern search that scores each pair against the
 * best candidate on the first half. The best pair found is then judged on the second half.
 * TDesigner carries the shared state: Measure enforces cancelling and the deadline, Evaluate
 * caches scores per pair, and Consider keeps the best. DesignPair fixes the order: candidates are
 * measured before Reference, SecondsPerCurve and the tighter deadline are set, then Search runs,
 * then Judge. JudgeHeldOut, JudgeDesigned and RefusalText turn comparisons into a verdict and its
 * words.
 */
#include "core/rd/PairDesign.h"

#include "core/rd/PairFamily.h"
#include "core/rd/PatternSearch.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

namespace pellavo {

namespace {

using TClock = std::chrono::steady_clock;
// Lower objectives are better, so an unmeasured start or a pair that cannot be compared sits at
// +infinity and never becomes the best.
constexpr double Infinite = std::numeric_limits<double>::infinity();
// Starts beyond the best few are not searched from: each search takes minutes.
constexpr std::size_t SearchedStarts = 2;
// Below this many pairs measurable in the time left (a slow encode), the search takes one start
// with coarser steps: a finished coarse search beats a fine one cut short.
constexpr double PairsForAFullSearch = 150;

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// Levels are searched only when the encoder options contain something LevelSensitiveOptions
// reports; an empty answer means every pair is normalised.
bool LevelsMatter(const TDesignSettings& settings) {
    return !LevelSensitiveOptions(settings.Clip.EncoderOptions).empty();
}

// A pair as the design measures it: at its own level where levels are searched, else
// normalised to the common one.
TMatrixPair AsMeasured(const TMatrixPair& pair, bool levelsSearched) {
    // Candidates, the caller's start and ScoreAgainst all pass through here, so every pair that is
    // compared is measured the same way.
    return levelsSearched ? pair : NormaliseLevel(pair);
}

// A fraction as "-1.2 %", or as "-1.2" where the unit was just said.
std::string PercentText(double fraction, bool unit = true) {
    char text[32];
    // For example -0.012 becomes "-1.2 %", or "-1.2" without the unit; snprintf cuts short
    // anything longer than the buffer.
    std::snprintf(text, sizeof text, unit ? "%+.1f %%" : "%+.1f", 100 * fraction);
    return text;
}

// The search's state: the frames, the time allowed, what was measured and the best pair.
struct TDesigner {
    // Train takes the first floor(n/2) frames and Test the rest, so 5 frames split 2 and 3; both
    // are views into the caller's vector, which must outlive the designer.
    TDesigner(const TMeasureFrames& measure, const std::vector<TPicture>& frames,
              const TDesignSettings& settings, const TDesignProgressFunction& progress)
        : MeasureCurves(measure), Settings(settings), Progress(progress),
          LevelsSearched(LevelsMatter(settings)),
          Started(TClock::now()), Train{frames.data(), frames.size() / 2},
          Test{frames.data() + frames.size() / 2, frames.size() - frames.size() / 2} {
        // The whole allowance applies until DesignPair knows the measuring pace and lowers it.
        SearchDeadline = settings.Seconds;
    }

    // The curves of the pairs on the frames; nothing when cancelled, out of time (for
    // `bounded` work) or failed (Error says why). Judging the result, which takes a moment,
    // is not `cancellable`.
    std::optional<std::vector<TRdCurve>> Measure(TFrameRange frames,
                                                 const std::vector<TMatrixPair>& pairs,
                                                 const std::string& phase, bool bounded,
                                                 bool cancellable = true) {
        // An empty batch returns at once, without the deadline check, so a batch of points that
        // are all cached still succeeds after the deadline.
        if (pairs.empty())
            return std::vector<TRdCurve>{};
        // Checked before starting, so no bounded measurement begins past the deadline.
        if (bounded && SecondsSince(Started) >= SearchDeadline) {
            OutOfTime = true;
            return std::nullopt;
        }
        // Returning false from the callback stops the measurement. A false from Progress cancels
        // only cancellable work, so judging runs on even if the caller asks to stop.
        const TClipMeasurement measured = MeasureCurves(frames, pairs, Settings.Clip, [&](double) {
            if (!Report(phase) && cancellable) {
                Cancelled = true;
                return false;
            }
            if (bounded && SecondsSince(Started) >= SearchDeadline) {
                OutOfTime = true;
                return false;
            }
            return true;
        });
        // A failed measurement leaves its reason in Error; DesignPair reports Error only when it
        // is not empty.
        if (!measured.Ok) {
            Error = measured.Error;
            return std::nullopt;
        }
        return measured.Curves;
    }

    // Reports never cancel when no progress function was given.
    bool Report(const std::string& phase) {
        if (!Progress)
            return true;
        TDesignProgress report;
        report.Phase = phase;
        report.SecondsElapsed = SecondsSince(Started);
        report.SecondsLeft = std::max(0.0, Settings.Seconds - report.SecondsElapsed);
        // CheckDesignInput guarantees Seconds > 0, so there is no division by zero. For example,
        // 90 s of 300 gives Fraction 0.3 and SecondsLeft 210.
        report.Fraction = std::min(1.0, report.SecondsElapsed / Settings.Seconds);
        report.PairsMeasured = PairsMeasured;
        report.BestObjective = BestObjective;
        // Ranked stays null while the candidates are being measured, so early reports carry no
        // ranking.
        report.TrainRanking = Ranked;
        return Progress(report);
    }

    // The search's objective of the points (coordinates of the pair family): each pair's
    // objective against the best candidate on the training frames. Pairs that round to one
    // already measured are not measured again.
    std::optional<std::vector<double>> Evaluate(const std::vector<std::vector<double>>& points) {
        // `pairs` keeps one entry per point, in order. `unmeasured` holds each new pair once, so
        // repeated or co-rounding points in one batch cost a single measurement.
        std::vector<TMatrixPair> pairs, unmeasured;
        for (const std::vector<double>& point : points) {
            pairs.push_back(PairAt(point));
            if (!Scores.count(pairs.back()) &&
                std::find(unmeasured.begin(), unmeasured.end(), pairs.back()) == unmeasured.end())
                unmeasured.push_back(pairs.back());
        }
        const std::optional<std::vector<TRdCurve>> curves =
            Measure(Train, unmeasured, "searching", true);
        if (!curves)
            return std::nullopt;
        // Curves come back in the order of `unmeasured`. After Consider every pair is in Scores,
        // so Scores.at below finds each one.
        for (std::size_t i = 0; i < unmeasured.size(); ++i)
            Consider(unmeasured[i], (*curves)[i]);
        std::vector<double> values;
        for (const TMatrixPair& pair : pairs)
            values.push_back(Scores.at(pair));
        return values;
    }

    // The pair of the coordinates: at their level where levels are searched, else normalised.
    [[nodiscard]] TMatrixPair PairAt(const std::vector<double>& point) const {
        // Without level search the level coordinates are ignored and NormalLevel is used.
        return PairOfShape(CoordinatesToShape(point),
                           LevelsSearched ? LevelOfCoordinates(point) : NormalLevel);
    }

    // Pairs the search can still measure in the time left, one curve each on the training
    // frames, at the pace the candidates were measured.
    [[nodiscard]] double PairsAffordable() const {
        // Returns infinity until the pace is known, and a negative number once past the deadline.
        // For example, with a deadline of 280 s, 100 s elapsed and 2 s per curve, it gives 90
        // pairs, below PairsForAFullSearch, so the search is coarse.
        return SecondsPerCurve > 0 ? (SearchDeadline - SecondsSince(Started)) / SecondsPerCurve
                                   : Infinite;
    }

    void Consider(const TMatrixPair& pair, const TRdCurve& curve) {
        // Every pair is scored against Reference, the best training candidate. The strict < keeps
        // the earlier pair on a tie, and an infinite score never becomes the best.
        const double score =
            Objective(CompareCurves(Reference, curve), Settings.Metric, Settings.MinimumOverlap);
        Scores[pair] = score;
        ++PairsMeasured;
        if (score < BestObjective) {
            BestObjective = score;
            BestPair = pair;
            BestCurve = curve;
        }
    }

    const TMeasureFrames& MeasureCurves;
    const TDesignSettings& Settings;
    const TDesignProgressFunction& Progress;
    const bool LevelsSearched;
    TClock::time_point Started;
    double SearchDeadline = 0;  // seconds after the start
    double SecondsPerCurve = 0; // one pair on half the frames, as the candidates took
    TFrameRange Train, Test;    // the halves of the caller's frames, not copies
    TRdCurve Reference;         // the best candidate's curve on the training frames
    // Points into the result's TrainRanking, which DesignPair sets before searching.
    const TRanking* Ranked = nullptr;
    // Every pair measured so far with its objective, so a point that rounds to a known pair is
    // answered from here.
    std::map<TMatrixPair, double> Scores;
    double BestObjective = Infinite;
    TMatrixPair BestPair{};
    TRdCurve BestCurve;
    int PairsMeasured = 0;
    bool Cancelled = false;
    bool OutOfTime = false;
    std::string Error;
};

// Both halves are measured with no deadline but can be cancelled. The held-out half is measured
// only after the training half succeeds, and curves map back by index because `pairs` follows the
// candidates' order.
bool MeasureCandidates(TDesigner& designer, TDesignResult& result) {
    std::vector<TMatrixPair> pairs;
    for (const TDesignCandidate& candidate : result.Candidates)
        pairs.push_back(candidate.Pair);
    const auto train = designer.Measure(designer.Train, pairs, "measuring the candidates", false);
    const auto test =
        train ? designer.Measure(designer.Test, pairs, "measuring the candidates", false)
              : std::nullopt;
    if (!test)
        return false;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        result.Candidates[i].Train = (*train)[i];
        result.Candidates[i].Test = (*test)[i];
    }
    return true;
}

// The starts, each at its pair's level (which a normalising search ignores): the caller's
// pair, the best candidate, the favoured shape at the best candidate's level, the second best.
std::vector<TSearchPoint> Starts(const TDesigner& designer, const TDesignResult& result,
                                 const std::optional<TMatrixPair>& start) {
    // Gives three starts, or four with the caller's pair. order[0] exists because CheckDesignInput
    // rejects an empty candidate list.
    std::vector<TSearchPoint> points;
    const auto add = [&points](const TPairShape& shape, const TMatrixPair& levelOf) {
        // Every start's value stays +infinity until Search evaluates it.
        points.push_back({ShapeToCoordinates(shape, PairLevel(levelOf)), Infinite});
    };
    if (start)
        add(FitShape(*start), AsMeasured(*start, designer.LevelsSearched));
    const std::vector<std::size_t>& order = result.TrainRanking.Order;
    const TMatrixPair& best = result.Candidates[order[0]].Pair;
    add(FitShape(best), best);
    add(FavouredShape(), best);
    if (order.size() > 1)
        add(FitShape(result.Candidates[order[1]].Pair), result.Candidates[order[1]].Pair);
    return points;
}

// The search's moves: the smooth family's coordinates, and the level where it is searched.
TPatternSearchSettings FamilySettings(bool levels, bool coarse) {
    // Only the shape coordinates are free, plus the level when levels are searched; the band
    // factors stay fixed. A coarse search halves its steps once instead of twice.
    TPatternSearchSettings family;
    family.Steps = InitialSteps();
    family.Free.assign(family.Steps.size(), false);
    std::fill(family.Free.begin(), family.Free.begin() + ShapeCoordinates, true);
    family.Free[LevelCoordinate] = levels;
    family.Halvings = coarse ? 1 : 2;
    return family;
}

// The two levels alone, intra and inter: under trellis quantisation they decide the most, so
// they move first.
TPatternSearchSettings LevelSettings(const TPatternSearchSettings& family) {
    // Copies the family's steps but frees only the intra and inter levels, with one halving.
    TPatternSearchSettings levels = family;
    std::fill(levels.Free.begin(), levels.Free.end(), false);
    levels.Free[InterLevelCoordinate] = true;
    levels.Free[LevelCoordinate] = true;
    levels.Halvings = 1;
    return levels;
}

// Multi-start pattern search over the smooth family, then over the band factors.
void Search(TDesigner& designer, const TDesignResult& result,
            const std::optional<TMatrixPair>& start) {
    // All starts are evaluated in one batch, so duplicate starts are measured once.
    std::vector<TSearchPoint> starts = Starts(designer, result, start);
    std::vector<std::vector<double>> coordinates;
    for (const TSearchPoint& point : starts)
        coordinates.push_back(point.Coordinates);
    const std::optional<std::vector<double>> values = designer.Evaluate(coordinates);
    if (!values)
        return;
    for (std::size_t i = 0; i < starts.size(); ++i)
        starts[i].Value = (*values)[i];
    // The sort is stable, so among equal values the earlier start, the caller's pair first, goes
    // first. Infinite values sort last.
    std::stable_sort(
        starts.begin(), starts.end(),
        [](const TSearchPoint& a, const TSearchPoint& b) { return a.Value < b.Value; });
    // Coarseness is decided once, from the pace and the time left after the starts are measured.
    const bool coarse = designer.PairsAffordable() < PairsForAFullSearch;
    const TPatternSearchSettings family = FamilySettings(designer.LevelsSearched, coarse);
    const auto objective = [&designer](const std::vector<std::vector<double>>& points) {
        return designer.Evaluate(points);
    };
    // `best` only chooses where the band refinement starts; the designer's BestPair already
    // records every improvement through Consider.
    TSearchPoint best = starts.front();
    // A coarse search takes only the best start; otherwise the two best.
    for (std::size_t i = 0; i < std::min(coarse ? 1 : SearchedStarts, starts.size()); ++i) {
        // Starts are sorted, so the first non-finite value means none of the rest can be compared
        // either.
        if (!std::isfinite(starts[i].Value))
            break;
        TSearchPoint from = starts[i];
        if (designer.LevelsSearched) {
            const TPatternSearchResult levels =
                PatternSearch(from, LevelSettings(family), objective);
            // A stopped search ends all searching; the best pair so far is already held by the
            // designer.
            if (levels.Stopped)
                return;
            from = levels.Best;
        }
        const TPatternSearchResult found = PatternSearch(from, family, objective);
        if (found.Best.Value < best.Value)
            best = found.Best;
        if (found.Stopped)
            return;
    }
    // The band search is skipped when disabled or when no start could be compared. Its result is
    // discarded because Consider has already kept any better pair.
    if (!designer.Settings.RefineBands || !std::isfinite(best.Value))
        return;
    TPatternSearchSettings bands = family;
    bands.Halvings = 1;
    std::fill(bands.Free.begin(), bands.Free.end(), false);
    // Frees the coordinates between the shape coordinates and the level, that is, the band
    // factors.
    std::fill(bands.Free.begin() + ShapeCoordinates, bands.Free.begin() + LevelCoordinate, true);
    (void)PatternSearch(best, bands, objective);
}

void Judge(TDesigner& designer, TDesignResult& result) {
    const std::size_t best = result.TrainRanking.Best;
    // A searched pair is taken only with a negative objective, fewer bits than the best candidate.
    // For example -0.03 takes it, while 0, +infinity or NaN keep the candidate.
    result.DesignedIsCandidate = !(designer.BestObjective < 0);
    result.Designed = result.DesignedIsCandidate ? result.Candidates[best].Pair : designer.BestPair;
    result.DesignedTrain =
        result.DesignedIsCandidate ? result.Candidates[best].Train : designer.BestCurve;
    if (result.DesignedIsCandidate) {
        result.DesignedTest = result.Candidates[best].Test;
    } else {
        // Beside it, where the gain comes from: the flat pair at the designed pair's levels,
        // measured side by side with it.
        result.FlatAtLevels = FlatAtLevels(result.Designed);
        // Designed and flat pairs are measured together on the held-out frames, with no deadline
        // and no cancelling. A failure returns with Ok still false.
        const auto test = designer.Measure(designer.Test, {result.Designed, result.FlatAtLevels},
                                           "judging", false, false);
        if (!test)
            return;
        result.DesignedTest = (*test)[0];
        result.FlatVsBest = CompareCurves(result.Candidates[best].Test, (*test)[1]);
        result.HasFlatAtLevels = true;
    }
    for (const TDesignCandidate& candidate : result.Candidates) {
        // Each candidate is the reference and the designed pair the test, so a negative rate means
        // the designed pair spends fewer bits.
        result.TrainVsCandidates.push_back(CompareCurves(candidate.Train, result.DesignedTrain));
        result.TestVsCandidates.push_back(CompareCurves(candidate.Test, result.DesignedTest));
    }
    const TDesignSettings& settings = designer.Settings;
    result.TrainObjective =
        Objective(result.TrainVsCandidates[best], settings.Metric, settings.MinimumOverlap);
    result.TestObjective =
        Objective(result.TestVsCandidates[best], settings.Metric, settings.MinimumOverlap);
    // A candidate kept as the design never counts as beating.
    result.Beats =
        !result.DesignedIsCandidate && JudgeDesigned(result, settings).Rule == THeldOutRule::Wins;
    result.Ok = true;
}

std::string CheckDesignInput(const std::vector<TPicture>& frames,
                             const std::vector<TCandidatePair>& candidates,
                             std::size_t defaultsIndex, const TDesignSettings& settings) {
    // Four frames give two to train on and two to judge with.
    if (frames.size() < 4)
        return "A design needs at least 4 frames: half to train on, half to judge with";
    if (candidates.empty() || defaultsIndex >= candidates.size())
        return "A design needs the candidates, the MPEG-2 defaults among them";
    if (!(settings.Seconds > 0))
        return "A design needs some time";
    return {};
}

} // namespace

bool HeldOutBeats(const TCurveComparison& heldOut, const TDesignSettings& settings) {
    return JudgeHeldOut(heldOut, settings).Rule == THeldOutRule::Wins;
}

THeldOutVerdict JudgeHeldOut(const TCurveComparison& heldOut, const TDesignSettings& settings) {
    // Overlap is checked for SSIM first, then PSNR, before any rate is read. An untrusted figure
    // that did not compute reports a share of 0.
    for (const bool ssim : {true, false}) {
        const TBdRate& bd = ssim ? heldOut.Ssim : heldOut.Psnr;
        if (!Trusted(bd, settings.MinimumOverlap))
            return {THeldOutRule::Overlap, ssim, bd.Ok ? bd.ReferenceShare : 0.0};
    }
    const double ssim = heldOut.Ssim.Rate;
    const double psnr = heldOut.Psnr.Rate;
    // The metric the gain is asked of: the named one, or for both the worse of the two.
    const bool gainInSsim = settings.Metric == TDesignMetric::Ssim ||
                            (settings.Metric == TDesignMetric::Both && ssim >= psnr);
    const double gain = gainInSsim ? ssim : psnr;
    const double other = gainInSsim ? psnr : ssim;
    // A gain of exactly -MinimumGain passes.
    if (gain > -settings.MinimumGain)
        return {THeldOutRule::Gain, gainInSsim, gain};
    // A rate of exactly 0 in the other metric counts as a loss. SSIM -0.04 with PSNR -0.03 under
    // Both wins with figure -0.03.
    if (other >= 0)
        return {THeldOutRule::Loss, !gainInSsim, other};
    return {THeldOutRule::Wins, gainInSsim, gain};
}

THeldOutVerdict JudgeDesigned(const TDesignResult& result, const TDesignSettings& settings) {
    const THeldOutVerdict verdict =
        JudgeHeldOut(result.TestVsCandidates[result.TrainRanking.Best], settings);
    if (verdict.Rule != THeldOutRule::Wins)
        return verdict;
    // Candidates are checked in their own order, SSIM before PSNR, and the first trusted rate at
    // or above 0 refuses the pair. Untrusted figures are skipped.
    for (std::size_t i = 0; i < result.Candidates.size(); ++i)
        for (const bool ssim : {true, false}) {
            const TBdRate& bd =
                ssim ? result.TestVsCandidates[i].Ssim : result.TestVsCandidates[i].Psnr;
            if (Trusted(bd, settings.MinimumOverlap) && bd.Rate >= 0)
                return {THeldOutRule::LossToCandidate, ssim, bd.Rate, result.Candidates[i].Name};
        }
    return verdict;
}

std::string RefusalText(const THeldOutVerdict& verdict, const TDesignSettings& settings) {
    const auto percent = [](double fraction) { return PercentText(fraction); };
    const std::string metric = verdict.Ssim ? "SSIM" : "PSNR";
    // Wins breaks out of the switch and falls through to the empty return.
    switch (verdict.Rule) {
    case THeldOutRule::Wins:
        break;
    case THeldOutRule::Overlap: {
        char figures[96];
        std::snprintf(figures, sizeof figures,
                      "%.4f of the best candidate's %s range, against %.4g", verdict.Figure,
                      metric.c_str(), settings.MinimumOverlap);
        return std::string("the overlap rule: at equal ") + metric + " the comparison rests on " +
               figures + " needed for a figure to count";
    }
    case THeldOutRule::Gain:
        return "the gain rule: " + percent(verdict.Figure) + " at equal " + metric +
               ", and a pair is taken only at " +
               std::to_string(static_cast<int>(std::lround(100 * settings.MinimumGain))) +
               " % fewer bits or better";
    case THeldOutRule::Loss:
        return "the no-loss rule: " + percent(verdict.Figure) + " at equal " + metric +
               ", and a pair is taken only when it spends more bits at neither SSIM nor PSNR";
    case THeldOutRule::LossToCandidate:
        return "the no-loss rule: " + percent(verdict.Figure) + " against " + verdict.Candidate +
               " at equal " + metric +
               " on the held-out frames, and a pair is taken only when it spends more bits than "
               "no candidate there";
    }
    return {};
}

std::string DesignedEncodeNote(const TDesignResult& result) {
    if (result.AtFixedScales)
        return "The pair was designed and judged at fixed quantiser scales, in this encode: " +
               result.Encode + "; under rate control its gain may differ.";
    return "The pair was designed and judged in this encode: " + result.Encode + ".";
}

std::string GainSourceText(const TDesignResult& result) {
    // Only a searched pair judged on the held-out frames has the flat pair's figures.
    if (!result.HasFlatAtLevels)
        return {};
    const TMatrixPair& flat = result.FlatAtLevels;
    // Uses the flat pair's entries at IntraOffset + 1 and InterOffset as its intra and inter
    // levels.
    const std::string levels =
        std::to_string(flat[IntraOffset + 1]) + "/" + std::to_string(flat[InterOffset]);
    const TCurveComparison& designed = result.TestVsCandidates[result.TrainRanking.Best];
    std::string text;
    bool levelsNamed = false;
    for (const bool ssim : {true, false}) {
        const TBdRate& whole = ssim ? designed.Ssim : designed.Psnr;
        const TBdRate& fromLevels = ssim ? result.FlatVsBest.Ssim : result.FlatVsBest.Psnr;
        const std::string metric = ssim ? "SSIM" : "PSNR";
        text += text.empty() ? "" : "; ";
        if (!whole.Ok || !fromLevels.Ok) {
            text += "no split at equal " + metric + ", where a curve gives no figure";
            continue;
        }
        // The shape's share is whatever the levels do not explain. For example, -0.05 overall with
        // -0.03 from the levels gives "-2.0 from the shape". The levels are named only in the
        // first clause.
        text +=
            "of " + PercentText(whole.Rate) + " at equal " + metric + ", " +
            PercentText(fromLevels.Rate, false) + " come from the levels" +
            (levelsNamed ? "" : ", which a flat pair at " + levels + " (intra/inter) also gives,") +
            " and " + PercentText(whole.Rate - fromLevels.Rate, false) + " from the shape";
        levelsNamed = true;
    }
    // The loop always appends a clause for each metric, so the text is never empty here.
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text + ", against " + result.Candidates[result.TrainRanking.Best].Name +
           " on the held-out frames, in this encode: " + result.Encode + ".";
}

TDesignResult DesignPair(const TMeasureFrames& measure, const std::vector<TPicture>& frames,
                         const std::vector<TCandidatePair>& candidates, std::size_t defaultsIndex,
                         const std::optional<TMatrixPair>& start, const TDesignSettings& settings,
                         const TDesignProgressFunction& progress) {
    TDesignResult result;
    // Bad input returns at once with only Error set.
    if (result.Error = CheckDesignInput(frames, candidates, defaultsIndex, settings);
        !result.Error.empty())
        return result;
    TDesigner designer(measure, frames, settings, progress);
    result.TrainingFrames = designer.Train.Count;
    result.TestFrames = designer.Test.Count;
    result.Encode = EncodeDescription(settings.Clip);
    result.AtFixedScales = settings.Clip.Bitrates.empty();
    result.LevelSensitive = LevelSensitiveOptions(settings.Clip.EncoderOptions);
    result.LevelsSearched = designer.LevelsSearched;
    for (const TCandidatePair& candidate : candidates)
        result.Candidates.push_back(
            {candidate.Name, AsMeasured(candidate.Pair, designer.LevelsSearched), {}, {}});
    if (!MeasureCandidates(designer, result)) {
        result.Error = designer.Cancelled ? "Cancelled" : designer.Error;
        result.Cancelled = designer.Cancelled;
        return result;
    }
    std::vector<TRdCurve> train, test;
    for (const TDesignCandidate& candidate : result.Candidates) {
        train.push_back(candidate.Train);
        test.push_back(candidate.Test);
    }
    result.TrainRanking =
        RankCurves(train, defaultsIndex, settings.Metric, settings.MinimumOverlap);
    result.TestRanking = RankCurves(test, defaultsIndex, settings.Metric, settings.MinimumOverlap);
    // Reference and Ranked must be set before Search, since Consider and Report read them.
    designer.Reference = result.Candidates[result.TrainRanking.Best].Train;
    designer.Ranked = &result.TrainRanking;
    // Keep time to judge the designed pair and the flat pair at its levels (a curve each on half
    // the frames) and to stop the search mid-measurement.
    designer.SecondsPerCurve = SecondsSince(designer.Started) / (2.0 * candidates.size());
    // With that pace and 300 s allowed, the deadline becomes 300 - (25 + 1) = 274 s, leaving time
    // for the two judging curves and for stopping a measurement in progress.
    designer.SearchDeadline = settings.Seconds - (2.5 * designer.SecondsPerCurve + 1);
    Search(designer, result, start);
    result.Cancelled = designer.Cancelled;
    result.OutOfTime = designer.OutOfTime;
    // A measurement failure during the search ends the design without judging.
    if (!designer.Error.empty()) {
        result.Error = designer.Error;
        return result;
    }
    // Judge runs after a cancel or a timeout too, so the best pair found so far is still judged.
    Judge(designer, result);
    result.EncodeNote = DesignedEncodeNote(result);
    result.GainSource = GainSourceText(result);
    // A refusal is worded only for a judged, searched pair that does not win.
    if (result.Ok && !result.Beats && !result.DesignedIsCandidate)
        result.Refusal = RefusalText(JudgeDesigned(result, settings), settings);
    // A Judge that did not finish leaves Ok false. When the measurement left no error, the message
    // assumes a cancel.
    if (!result.Ok)
        result.Error = designer.Error.empty() ? "Cancelled before the designed pair was judged"
                                              : designer.Error;
    result.PairsMeasured = designer.PairsMeasured;
    result.Seconds = SecondsSince(designer.Started);
    return result;
}

std::optional<double> ScoreAgainst(const TMeasureFrames& measure,
                                   const std::vector<TPicture>& frames,
                                   const TMatrixPair& reference, const TMatrixPair& test,
                                   const TDesignSettings& settings) {
    const bool levels = LevelsMatter(settings);
    const TClipMeasurement measured =
        measure(AllFrames(frames), {AsMeasured(reference, levels), AsMeasured(test, levels)},
                settings.Clip, {});
    if (!measured.Ok)
        return std::nullopt;
    return Objective(CompareCurves(measured.Curves[0], measured.Curves[1]), settings.Metric,
                     settings.MinimumOverlap);
}

} // namespace pellavo
