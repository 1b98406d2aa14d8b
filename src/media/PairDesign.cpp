/*
 * Designs a quantisation matrix pair for a set of frames. The frames are split into a training
 * half and a held-out half, and the candidates are measured and ranked on both. A time-limited
 * pattern search from a few starting points then looks for pairs whose training curve beats the
 * best training candidate, and the result is judged on the held-out half. TDesigner holds the
 * shared state: the reference curve, a cache of scores per pair, the best pair found so far, and
 * the cancel, out-of-time and error flags. DesignPair calls things in this order:
 * CheckDesignInput, MeasureCandidates, ranking, setting Reference and SearchDeadline, Search, then
 * Judge. A lower objective is better.
 */
#include "media/PairDesign.h"

#include "core/rd/PairFamily.h"
#include "core/rd/PatternSearch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

namespace pellavo::media {

namespace {

using TClock = std::chrono::steady_clock;
// Used as the value of start points not yet evaluated and as the starting best objective.
constexpr double Infinite = std::numeric_limits<double>::infinity();
// Starts beyond the best few are not searched from: each search takes minutes.
constexpr std::size_t SearchedStarts = 2;

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// The search's state: the frames, the time allowed, what was measured and the best pair.
struct TDesigner {
    // Train is the first half, rounded down, and Test is the rest; for example, 7 frames give 3
    // and 4. SearchDeadline begins as the whole budget and is lowered by DesignPair once the
    // candidates are measured.
    TDesigner(const std::vector<TPicture>& frames, const TDesignSettings& settings,
              const TDesignProgressFunction& progress)
        : Settings(settings), Progress(progress),
          Started(TClock::now()), Train{frames.data(), frames.size() / 2},
          Test{frames.data() + frames.size() / 2, frames.size() - frames.size() / 2} {
        SearchDeadline = settings.Seconds;
    }

    // The curves of the pairs on the frames; nothing when cancelled, out of time (for
    // `bounded` work) or failed (Error says why). Judging the result, which takes a moment,
    // is not `cancellable`.
    std::optional<std::vector<TRdCurve>> Measure(TFrameRange frames,
                                                 const std::vector<TMatrixPair>& pairs,
                                                 const std::string& phase, bool bounded,
                                                 bool cancellable = true) {
        // An empty batch returns without measuring and without checking the clock, so a batch of
        // only cached pairs costs nothing.
        if (pairs.empty())
            return std::vector<TRdCurve>{};
        // The deadline is checked before the measurement starts as well as during it.
        if (bounded && SecondsSince(Started) >= SearchDeadline) {
            OutOfTime = true;
            return std::nullopt;
        }
        // Report runs on every progress tick. A refusal from the caller stops the measurement only
        // when it is cancellable; otherwise the refusal is ignored. Bounded work also stops as
        // soon as the deadline passes.
        const TClipMeasurement measured = MeasureFrames(frames, pairs, Settings.Clip, [&](double) {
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
        // Any failed measurement stores its Error. Callers use Cancelled and OutOfTime to tell a
        // stop from a failure.
        if (!measured.Ok) {
            Error = measured.Error;
            return std::nullopt;
        }
        return measured.Curves;
    }

    // Returns the caller's answer, or true when there is no callback. Fraction is the elapsed
    // share of the budget, capped at 1. For example, 30 s of a 120 s budget give 0.25, with
    // SecondsLeft at 90.
    bool Report(const std::string& phase) {
        if (!Progress)
            return true;
        TDesignProgress report;
        report.Phase = phase;
        report.SecondsElapsed = SecondsSince(Started);
        report.SecondsLeft = std::max(0.0, Settings.Seconds - report.SecondsElapsed);
        report.Fraction = std::min(1.0, report.SecondsElapsed / Settings.Seconds);
        report.PairsMeasured = PairsMeasured;
        report.BestObjective = BestObjective;
        report.TrainRanking = Ranked;
        return Progress(report);
    }

    // The search's objective of the points (coordinates of the pair family): each pair's
    // objective against the best candidate on the training frames. Pairs that round to one
    // already measured are not measured again.
    std::optional<std::vector<double>> Evaluate(const std::vector<std::vector<double>>& points) {
        // Several points can round to the same pair. A pair is measured only if it is not already
        // in Scores and not already queued in this batch.
        std::vector<TMatrixPair> pairs, unmeasured;
        for (const std::vector<double>& point : points) {
            pairs.push_back(PairOfShape(CoordinatesToShape(point)));
            if (!Scores.count(pairs.back()) &&
                std::find(unmeasured.begin(), unmeasured.end(), pairs.back()) == unmeasured.end())
                unmeasured.push_back(pairs.back());
        }
        // Measured on the training half, bounded by the deadline. An empty result passes out of
        // time, a cancel or an error on to the pattern search.
        const std::optional<std::vector<TRdCurve>> curves =
            Measure(Train, unmeasured, "searching", true);
        if (!curves)
            return std::nullopt;
        // The curves come back in the order of `unmeasured`, so index i pairs each curve with its
        // pair.
        for (std::size_t i = 0; i < unmeasured.size(); ++i)
            Consider(unmeasured[i], (*curves)[i]);
        std::vector<double> values;
        // There is one value per input point, duplicates included, and every pair is now in
        // Scores.
        for (const TMatrixPair& pair : pairs)
            values.push_back(Scores.at(pair));
        return values;
    }

    // Scores the curve against Reference and caches the score. The comparison is strict, so the
    // first pair to reach a score stays the best. PairsMeasured counts the distinct pairs measured
    // in the search.
    void Consider(const TMatrixPair& pair, const TRdCurve& curve) {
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

    const TDesignSettings& Settings;
    const TDesignProgressFunction& Progress;
    TClock::time_point Started;
    double SearchDeadline = 0; // seconds after the start
    TFrameRange Train, Test;   // the halves of the caller's frames, not copies
    TRdCurve Reference;        // the best candidate's curve on the training frames
    // Points at the result's training ranking once DesignPair has set it, and is included in
    // progress reports. It is null before that.
    const TRanking* Ranked = nullptr;
    std::map<TMatrixPair, double> Scores;
    double BestObjective = Infinite;
    TMatrixPair BestPair{};
    TRdCurve BestCurve;
    int PairsMeasured = 0;
    bool Cancelled = false;
    bool OutOfTime = false;
    std::string Error;
};

// Measures every candidate on the training half, then on the test half, without the deadline. The
// test half is skipped if the training half failed, and false means either half is missing.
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

// The starts, in order: the caller's pair if any, the best training candidate, the favoured shape,
// and the second-best candidate when there is one. Each start's Value stays Infinite until it is
// evaluated.
std::vector<TSearchPoint> Starts(const TDesignResult& result,
                                 const std::optional<TMatrixPair>& start) {
    std::vector<TPairShape> shapes;
    if (start)
        shapes.push_back(FitShape(*start));
    const std::vector<std::size_t>& order = result.TrainRanking.Order;
    shapes.push_back(FitShape(result.Candidates[order[0]].Pair));
    shapes.push_back(FavouredShape());
    if (order.size() > 1)
        shapes.push_back(FitShape(result.Candidates[order[1]].Pair));
    std::vector<TSearchPoint> points;
    for (const TPairShape& shape : shapes)
        points.push_back({ShapeToCoordinates(shape), Infinite});
    return points;
}

// Multi-start pattern search over the smooth family, then over the band factors.
void Search(TDesigner& designer, const TDesignResult& result,
            const std::optional<TMatrixPair>& start) {
    // All the starts are evaluated in one batch, so a duplicate start is measured only once.
    std::vector<TSearchPoint> starts = Starts(result, start);
    std::vector<std::vector<double>> coordinates;
    for (const TSearchPoint& point : starts)
        coordinates.push_back(point.Coordinates);
    const std::optional<std::vector<double>> values = designer.Evaluate(coordinates);
    if (!values)
        return;
    for (std::size_t i = 0; i < starts.size(); ++i)
        starts[i].Value = (*values)[i];
    // The sort is stable, so among equal values the earlier start stays first. Because the order
    // is ascending, once one start is not finite, none after it is either.
    std::stable_sort(
        starts.begin(), starts.end(),
        [](const TSearchPoint& a, const TSearchPoint& b) { return a.Value < b.Value; });
    // The first search moves only the shape coordinates. Every later coordinate is held where the
    // start put it.
    TPatternSearchSettings family;
    family.Steps = InitialSteps();
    family.Free.assign(family.Steps.size(), false);
    std::fill(family.Free.begin(), family.Free.begin() + ShapeCoordinates, true);
    const auto objective = [&designer](const std::vector<std::vector<double>>& points) {
        return designer.Evaluate(points);
    };
    // The best start stands as the result unless a search finds something strictly lower.
    TSearchPoint best = starts.front();
    // At most SearchedStarts of the sorted starts are searched from.
    for (std::size_t i = 0; i < std::min(SearchedStarts, starts.size()); ++i) {
        if (!std::isfinite(starts[i].Value))
            break;
        const TPatternSearchResult found = PatternSearch(starts[i], family, objective);
        if (found.Best.Value < best.Value)
            best = found.Best;
        // A stopped search ends the whole design search, skipping the band refinement.
        if (found.Stopped)
            return;
    }
    // The bands are refined only when asked for and when some finite objective was found.
    if (!designer.Settings.RefineBands || !std::isfinite(best.Value))
        return;
    // The band search inverts the free set: the shape is held and only the band coordinates move,
    // with Halvings set to 1.
    TPatternSearchSettings bands = family;
    bands.Halvings = 1;
    std::fill(bands.Free.begin(), bands.Free.end(), true);
    std::fill(bands.Free.begin(), bands.Free.begin() + ShapeCoordinates, false);
    (void)PatternSearch(best, bands, objective);
}

// The search's pair is used only when its objective is below 0. Otherwise, including when the
// search measured nothing and BestObjective is still Infinite, the design falls back to the best
// training candidate and reuses that candidate's curves. A search pair is measured on the test
// half without the deadline or cancel. If that measurement fails, Judge returns with Ok left
// false.
void Judge(TDesigner& designer, TDesignResult& result) {
    const std::size_t best = result.TrainRanking.Best;
    result.DesignedIsCandidate = !(designer.BestObjective < 0);
    result.Designed = result.DesignedIsCandidate ? result.Candidates[best].Pair : designer.BestPair;
    result.DesignedTrain =
        result.DesignedIsCandidate ? result.Candidates[best].Train : designer.BestCurve;
    if (result.DesignedIsCandidate) {
        result.DesignedTest = result.Candidates[best].Test;
    } else {
        const auto test =
            designer.Measure(designer.Test, {result.Designed}, "judging", false, false);
        if (!test)
            return;
        result.DesignedTest = test->front();
    }
    // If the flat pair cannot be measured, HasFlatAtLevels stays false but the judgement still
    // completes.
    if (!result.DesignedIsCandidate) {
        // Where the gain comes from: the flat pair at the designed pair's levels.
        result.FlatAtLevels = FlatAtLevels(result.Designed);
        if (const auto flat =
                designer.Measure(designer.Test, {result.FlatAtLevels}, "judging", false, false)) {
            result.FlatVsBest = CompareCurves(result.Candidates[best].Test, flat->front());
            result.HasFlatAtLevels = true;
        }
    }
    // Each comparison uses the candidate as the reference and the designed pair as the test.
    for (const TDesignCandidate& candidate : result.Candidates) {
        result.TrainVsCandidates.push_back(CompareCurves(candidate.Train, result.DesignedTrain));
        result.TestVsCandidates.push_back(CompareCurves(candidate.Test, result.DesignedTest));
    }
    const TDesignSettings& settings = designer.Settings;
    result.TrainObjective =
        Objective(result.TrainVsCandidates[best], settings.Metric, settings.MinimumOverlap);
    result.TestObjective =
        Objective(result.TestVsCandidates[best], settings.Metric, settings.MinimumOverlap);
    // Beats is never true for a candidate, because it requires both a searched pair and the
    // held-out Wins verdict.
    result.Beats =
        !result.DesignedIsCandidate && HeldOutBeats(result.TestVsCandidates[best], settings);
    result.Ok = true;
}

// Four frames is the least that gives each half two frames. The form !(Seconds > 0) also refuses a
// NaN budget.
std::string CheckDesignInput(const std::vector<TPicture>& frames,
                             const std::vector<TCandidatePair>& candidates,
                             std::size_t defaultsIndex, const TDesignSettings& settings) {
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
    for (const bool ssim : {true, false}) {
        const TBdRate& bd = ssim ? heldOut.Ssim : heldOut.Psnr;
        if (!bd.Ok || bd.ReferenceShare < settings.MinimumOverlap)
            return {THeldOutRule::Overlap, ssim, bd.Ok ? bd.ReferenceShare : 0.0};
    }
    const double ssim = heldOut.Ssim.Rate;
    const double psnr = heldOut.Psnr.Rate;
    // The metric the gain is asked of: the named one, or for both the worse of the two.
    const bool gainInSsim = settings.Metric == TDesignMetric::Ssim ||
                            (settings.Metric == TDesignMetric::Both && ssim >= psnr);
    const double gain = gainInSsim ? ssim : psnr;
    const double other = gainInSsim ? psnr : ssim;
    if (gain > -settings.MinimumGain)
        return {THeldOutRule::Gain, gainInSsim, gain};
    if (other >= 0)
        return {THeldOutRule::Loss, !gainInSsim, other};
    return {THeldOutRule::Wins, gainInSsim, gain};
}

// A Wins verdict gives an empty string. The percent helper shows a fraction as a signed percent:
// -0.062 becomes "-6.2 %".
std::string RefusalText(const THeldOutVerdict& verdict, const TDesignSettings& settings) {
    const auto percent = [](double fraction) {
        char text[32];
        std::snprintf(text, sizeof text, "%+.1f %%", 100 * fraction);
        return std::string(text);
    };
    const std::string metric = verdict.Ssim ? "SSIM" : "PSNR";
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
    }
    return {};
}

TDesignResult DesignPair(const std::vector<TPicture>& frames,
                         const std::vector<TCandidatePair>& candidates, std::size_t defaultsIndex,
                         const std::optional<TMatrixPair>& start, const TDesignSettings& settings,
                         const TDesignProgressFunction& progress) {
    TDesignResult result;
    if (result.Error = CheckDesignInput(frames, candidates, defaultsIndex, settings);
        !result.Error.empty())
        return result;
    TDesigner designer(frames, settings, progress);
    result.TrainingFrames = designer.Train.Count;
    result.TestFrames = designer.Test.Count;
    for (const TCandidatePair& candidate : candidates)
        result.Candidates.push_back({candidate.Name, NormaliseLevel(candidate.Pair), {}, {}});
    // A failure here stops the design before any ranking is done.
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
    designer.Reference = result.Candidates[result.TrainRanking.Best].Train;
    designer.Ranked = &result.TrainRanking;
    // Keep time to judge the designed pair (one curve on half the frames) and to stop the search
    // mid-measurement.
    const double perCurve = SecondsSince(designer.Started) / (2.0 * candidates.size());
    designer.SearchDeadline = settings.Seconds - (2 * perCurve + 1);
    Search(designer, result, start);
    result.Cancelled = designer.Cancelled;
    result.OutOfTime = designer.OutOfTime;
    // Only an error skips judging. A cancel or running out of time still leads to Judge, whose
    // measurements ignore the deadline.
    if (!designer.Error.empty()) {
        result.Error = designer.Error;
        return result;
    }
    Judge(designer, result);
    // Judge is not Ok only when measuring the designed pair on the test half failed.
    if (!result.Ok)
        result.Error = designer.Error.empty() ? "Cancelled before the designed pair was judged"
                                              : designer.Error;
    result.PairsMeasured = designer.PairsMeasured;
    result.Seconds = SecondsSince(designer.Started);
    return result;
}

// Measures both pairs, level-normalised, on all the frames without splitting them, with
// `reference` as the first curve. The result is empty if the measurement fails.
std::optional<double> ScoreAgainst(const std::vector<TPicture>& frames,
                                   const TMatrixPair& reference, const TMatrixPair& test,
                                   const TDesignSettings& settings) {
    const TClipMeasurement measured =
        MeasureClip(frames, {NormaliseLevel(reference), NormaliseLevel(test)}, settings.Clip);
    if (!measured.Ok)
        return std::nullopt;
    return Objective(CompareCurves(measured.Curves[0], measured.Curves[1]), settings.Metric,
                     settings.MinimumOverlap);
}

} // namespace pellavo::media
