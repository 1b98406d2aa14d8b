// pellavo-cli design: a pair designed for a clip, judged on frames the search never saw.
#include "cli/ClipOptions.h"
#include "core/rd/CandidatePairs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace pellavo::cli {

namespace {

constexpr const char* Command = "design";
// Used when --minutes is absent; RunDesign turns it into seconds and subtracts the time spent
// reading the frames.
constexpr double DefaultMinutes = 5;

const char* const DesignHelp =
    "Usage: pellavo-cli design VIDEO -o OUT [PAIR...] [--metric ssim|psnr|both] [--minutes M]\n"
    "                          [--from PAIR] [--force] [--frames N] [--start SECONDS]\n"
    "                          [--rate RATE] [--scales LIST] [--gop N] [--bframes N]\n"
    "                          [--encoder-options OPTIONS] [--codec CODEC] [--judge mpeg2enc]\n"
    "\n"
    "Designs a pair of matrices for a clip. The first half of the frames trains, the second\n"
    "half judges. The candidates of 'pellavo-cli rank' (and every PAIR named), each brought to\n"
    "one overall level so that no figure rests on a mere change of scale, are measured and\n"
    "ranked on the training frames; under encoder options that make a pair's absolute level\n"
    "matter (-trellis, -mbd rd) every pair keeps its own levels and the search moves them too.\n"
    "Then a search with the MPEG-2 encoder in the loop looks\n"
    "for a pair that spends fewer bits than the best candidate at equal SSIM and at equal PSNR\n"
    "at once: a pattern search from several starts over smooth matrices (their slope towards\n"
    "high frequencies, its curvature, the balance of horizontal and vertical frequencies, the\n"
    "inter matrix's level against the intra's), then over one factor per band of frequencies.\n"
    "\n"
    "The designed pair's BD-rates against every candidate are printed for both halves. OUT is\n"
    "written (its format by its extension) only when, on the held-out frames, the designed\n"
    "pair spends at least 2 % fewer bits than the best candidate in the metric and more bits\n"
    "in neither SSIM nor PSNR; otherwise the command says that the best candidate is already\n"
    "right, by how much and which rule refused the pair (the gain, a loss on the other metric,\n"
    "or too little overlap of the curves, with its figure), and writes nothing.\n"
    "\n"
    "Options:\n"
    "  -o OUT            the file for the designed pair (.xcm, .qmatrix, .cqm, .cfg, ...)\n"
    "  --metric M        both (the default): the worse of the BD-rates at equal SSIM and at\n"
    "                    equal PSNR; ssim or psnr: that one alone (a warning says what the\n"
    "                    other loses)\n"
    "  --minutes M       the time allowed, measuring included (default 5); Ctrl+C stops the\n"
    "                    search early and keeps the best pair so far\n"
    "  --from PAIR       also start the search from this pair\n"
    "  --force           write the designed pair even when it does not win\n"
    "  --frames N, --start SECONDS, --rate RATE, --scales LIST, --gop N, --bframes N,\n"
    "  --encoder-options OPTIONS\n"
    "                    the clip and its encode, as for 'pellavo-cli rank': the search and\n"
    "                    the held-out judgement both run in that encode\n"
    "  --codec CODEC     mpeg2, mpeg4 or xvid, as for 'pellavo-cli rank'\n"
    "  --judge mpeg2enc  also encode the designed pair and the best candidate on the held-out\n"
    "                    frames with the mpeg2enc program and print its figures beside\n"
    "                    libavcodec's\n"
    "  -h, --help        show this text\n"
    "\n"
    "Exit status: 0 when the design ran (whether or not OUT was written), 1 if a file cannot\n"
    "be read or written or the clip cannot be encoded, 2 on a usage error.\n"
    "\n"
    "Example:\n"
    "  pellavo-cli design holiday.mkv -o holiday.xcm --minutes 3\n";

// Set by the SIGINT handler and read by the progress callback in RunDesign, whose false return
// asks the search to stop. volatile sig_atomic_t is the type a signal handler may write.
volatile std::sig_atomic_t Interrupted = 0;

// Only sets the flag: the search notices it at its next progress call and keeps the best pair so
// far.
extern "C" void OnInterrupt(int) {
    Interrupted = 1;
}

// Ctrl+C asks the search to stop while the object lives.
class TInterruptGuard {
public:
    // Saves the previous handler and clears the flag, so a Ctrl+C that arrived before this guard
    // existed cannot stop the new search.
    TInterruptGuard() : Previous(std::signal(SIGINT, OnInterrupt)) { Interrupted = 0; }
    // Restoring the previous handler lets Ctrl+C outside the search act as it did before.
    ~TInterruptGuard() { std::signal(SIGINT, Previous); }
    // Copying is refused: two copies would each restore the saved handler in their destructors.
    TInterruptGuard(const TInterruptGuard&) = delete;
    TInterruptGuard& operator=(const TInterruptGuard&) = delete;

private:
    void (*Previous)(int);
};

// Seconds are truncated, not rounded: 12.9 s elapsed prints as "12 s". The best objective is left
// out while it is not finite, e.g. infinite or NaN.
std::string ProgressText(const TDesignProgress& progress) {
    std::ostringstream text;
    text << progress.Phase << ", " << static_cast<int>(progress.SecondsElapsed) << " s, about "
         << static_cast<int>(progress.SecondsLeft) << " s left, " << progress.PairsMeasured
         << " pairs measured";
    if (std::isfinite(progress.BestObjective))
        text << ", best " << PercentText(progress.BestObjective);
    return text.str();
}

// Flushes so that the ranking shows before the search goes on for its minutes.
void PrintTrainingRanking(std::ostream& out, const std::vector<TCandidatePair>& candidates,
                          const TRanking& ranking) {
    out << "\nCandidates on the training frames:\n";
    PrintRanking(out, candidates, ranking);
    out << "Best candidate: " << candidates[ranking.Best].Name << "\n" << std::flush;
}

// Row i uses the same index into Candidates, TrainVsCandidates and TestVsCandidates, so the three
// must stay parallel. Column widths are 24, then 13, 13, 16 and 16, matching the header.
void PrintComparisons(std::ostream& out, const TDesignResult& result) {
    out << std::left << std::setw(24) << "candidate" << std::right << std::setw(13) << "train SSIM"
        << std::setw(13) << "train PSNR" << std::setw(16) << "held-out SSIM" << std::setw(16)
        << "held-out PSNR"
        << "\n";
    for (std::size_t i = 0; i < result.Candidates.size(); ++i)
        out << std::left << std::setw(24) << result.Candidates[i].Name << std::right
            << std::setw(13) << RateText(result.TrainVsCandidates[i].Ssim) << std::setw(13)
            << RateText(result.TrainVsCandidates[i].Psnr) << std::setw(16)
            << RateText(result.TestVsCandidates[i].Ssim) << std::setw(16)
            << RateText(result.TestVsCandidates[i].Psnr) << "\n";
}

void PrintMetricWarning(std::ostream& out, const TDesignResult& result, TDesignMetric metric) {
    // Nothing to warn about when both metrics were weighed, or when the design kept a candidate
    // unchanged.
    if (metric == TDesignMetric::Both || result.DesignedIsCandidate)
        return;
    // The best candidate is chosen by the training ranking and then looked up among the held-out
    // comparisons.
    const TCurveComparison& heldOut = result.TestVsCandidates[result.TrainRanking.Best];
    const bool ssim = metric == TDesignMetric::Ssim;
    // The metric the search ignored: with --metric ssim this reports the PSNR BD-rate, and the
    // reverse.
    const TBdRate& other = ssim ? heldOut.Psnr : heldOut.Ssim;
    out << "Warning: the search weighed " << (ssim ? "SSIM" : "PSNR") << " alone; at equal "
        << (ssim ? "PSNR" : "SSIM") << " the designed pair spends " << RateText(other)
        << " against the best candidate on the held-out frames.\n";
}

// Where the designed pair's held-out gain comes from: the flat pair at its two levels.
void PrintGainSource(std::ostream& out, const TDesignResult& result) {
    // Prints nothing unless the result carries the flat pair's figures at its two levels.
    if (!result.HasFlatAtLevels)
        return;
    out << result.GainSource << "\n";
}

// Says whether the designed pair wins, or which rule refused it with its figure, and writes it
// when it wins (or when forced), saying in which encode it was designed.
int Conclude(TCliIo& io, const TDesignResult& result, const TParsedArgs& parsed,
             const TDesignSettings& settings) {
    // The best candidate is the training ranking's winner, not the best one on the held-out
    // frames.
    const std::string& bestName = result.Candidates[result.TrainRanking.Best].Name;
    const TCurveComparison& heldOut = result.TestVsCandidates[result.TrainRanking.Best];
    const std::string figures = RateText(heldOut.Ssim) + " at equal SSIM and " +
                                RateText(heldOut.Psnr) + " at equal PSNR on the held-out frames";
    // -o is always present here: CheckDesignOptions returns a usage error without it.
    const std::string output = *parsed.Value("-o");
    // Three outcomes: the pair beats the best candidate; no pair was searched at all; or a rule
    // refused the found pair. Only the first writes without --force.
    if (result.Beats) {
        io.Out << "\nThe designed pair beats " << bestName << ": " << figures << ".\n";
    } else if (result.DesignedIsCandidate && result.PairsMeasured == 0) {
        io.Out << "\nNo pair was searched: measuring the candidates took the time allowed, so "
               << bestName << " stands untested; allow more minutes.\n";
        // Status 0 even though nothing is written: the help promises 0 whenever the design ran.
        if (!parsed.Has("--force")) {
            io.Out << "Nothing written.\n";
            return ExitOk;
        }
    } else {
        // JudgeDesigned names the refusing rule; LossToCandidate means the pair beats the best
        // candidate but loses to some other candidate.
        const THeldOutVerdict verdict = JudgeDesigned(result, settings);
        if (result.DesignedIsCandidate)
            io.Out << "\n"
                   << bestName << " is already right for this footage: "
                   << "the search found no pair that beats it on the training frames.\n";
        else if (verdict.Rule == THeldOutRule::LossToCandidate)
            io.Out << "\nThe best pair the search found beats " << bestName << " (" << figures
                   << ") but not every candidate; refused by " << RefusalText(verdict, settings)
                   << ".\n";
        else
            io.Out << "\n"
                   << bestName << " is already right for this footage: "
                   << "the best pair the search found gives " << figures << "; refused by "
                   << RefusalText(verdict, settings) << ".\n";
        if (!parsed.Has("--force")) {
            io.Out << "Nothing written.\n";
            return ExitOk;
        }
    }
    // Reached when the pair beats the best candidate or --force was given. No explicit format, so
    // the extension decides; CheckDesignOptions has already made sure it names one.
    const int written = WriteOutputPair(io, Command, output, std::nullopt, result.Designed);
    // The note is printed only after a successful write. "(--force)" marks a pair written although
    // it did not win.
    if (written == ExitOk)
        io.Out << "Written to " << output << (result.Beats ? "" : " (--force)") << ". "
               << result.EncodeNote << "\n";
    return written;
}

// The designed pair against the best candidate on the held-out frames, by mpeg2enc; false
// after reporting a failure.
bool JudgeDesign(TCliIo& io, const media::TClip& clip, const TDesignResult& result,
                 const TDesignSettings& settings) {
    const TDesignCandidate& best = result.Candidates[result.TrainRanking.Best];
    // A kept candidate would only be compared with itself, so the run continues with true rather
    // than a failure.
    if (result.DesignedIsCandidate) {
        io.Out << "\nNothing for mpeg2enc to judge: the design kept " << best.Name << ".\n";
        return true;
    }
    // The held-out frames start right after the training ones. For example, with 11 frames and
    // TrainingFrames 5, the range covers the 6 frames at indices 5 to 10.
    const TFrameRange heldOut{clip.Frames.data() + result.TrainingFrames,
                              clip.Frames.size() - result.TrainingFrames};
    // The libavcodec curves are passed by address and point into `result`, which outlives this
    // call.
    return JudgeWithMpeg2enc(io, heldOut, "the held-out frames",
                             {"designed pair", result.Designed, &result.DesignedTest},
                             {best.Name, best.Pair, &best.Test}, settings.Clip);
}

std::string CheckDesignOptions(const TParsedArgs& parsed, TClipOptions& options, double& minutes) {
    // Set before parsing so that the default without --metric is both, not the Ssim of
    // TClipOptions.
    options.Metric = TDesignMetric::Both;
    if (std::string error = ParseClipOptions(parsed, {"ssim", "psnr", "both"}, options);
        !error.empty())
        return error;
    const std::optional<std::string> output = parsed.Value("-o");
    if (!output)
        return "-o OUT is needed: the file for the designed pair";
    // Checked now because Conclude writes with no explicit format and relies on the extension.
    if (!FormatFromExtension(*output))
        return "the extension of '" + *output +
               "' names no format (.xcm, .qmatrix, .cqm binary; .cfg x264)";
    if (const auto text = parsed.Value("--minutes")) {
        char* end = nullptr;
        minutes = std::strtod(text->c_str(), &end);
        // Refuses an empty text, trailing characters ("5m"), inf or nan, zero or below, and more
        // than a day (1440 minutes). "2.5" is accepted and gives 150 seconds.
        if (text->empty() || *end != '\0' || !std::isfinite(minutes) || minutes <= 0 ||
            minutes > 24 * 60)
            return "--minutes takes a number of minutes above 0, not '" + *text + "'";
    }
    // Four frames give each half at least two: training on frames 1-2, judging on 3-4.
    if (options.Frames < 4)
        return "--frames must be at least 4: half train, half judge";
    return {};
}

int RunDesign(const std::vector<std::string>& args, TCliIo& io) {
    // Beyond the clip options: -o, --minutes and --from take values and --force is a flag. The
    // first positional argument is VIDEO; up to 999 pair files may follow.
    std::set<std::string> valueOptions = ClipValueOptions();
    valueOptions.insert({"-o", "--minutes", "--from"});
    const TParsedArgs parsed = ParseArgs(args, valueOptions, {"--force"}, 1, 1000);
    TClipOptions options;
    double minutes = DefaultMinutes;
    if (const std::string error = CheckDesignOptions(parsed, options, minutes); !error.empty())
        return UsageError(io, Command, error);
    // Said now, not after the search has taken its minutes.
    if (!CheckOutputWritable(io, *parsed.Value("-o")))
        return ExitError;
    std::vector<TCandidatePair> candidates;
    // The pair files after VIDEO join the built-in candidates.
    const std::vector<std::string> files(parsed.Positional.begin() + 1, parsed.Positional.end());
    if (!ReadCandidates(io, files, options.Settings.Codec, candidates))
        return ExitError;
    std::optional<TMatrixPair> start;
    // --from is read by content (no format given) and converted by PairForMpegEncoders before it
    // seeds the search.
    if (const auto from = parsed.Value("--from")) {
        TImportedPair read;
        if (!ReadInputPair(io, *from, std::nullopt, read))
            return ExitError;
        start = PairForMpegEncoders(read.Pair);
    }
    // Started before the frames are read, so reading counts against the time allowed.
    const auto started = std::chrono::steady_clock::now();
    media::TClip clip;
    if (!ReadClipFrames(io, parsed.Positional.front(), options, clip))
        return ExitError;

    // The time allowed counts from here: reading the frames is part of it.
    const double reading =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    TDesignSettings settings;
    settings.Clip = options.Settings;
    settings.Metric = options.Metric;
    // The search gets the remaining time but never less than 1 s. For example, 5 minutes with 20 s
    // of reading leaves 280 s; a 400 s read still leaves 1 s.
    settings.Seconds = std::max(1.0, 60 * minutes - reading);
    // Used only for the printed ranges; an odd count gives the extra frame to judging: 11 frames
    // train on 1-5 and judge on 6-11.
    const std::size_t training = clip.Frames.size() / 2;
    // An empty text means no level-sensitive encoder option, so every candidate is brought to one
    // overall level.
    const std::string sensitive = LevelSensitiveOptions(settings.Clip.EncoderOptions);
    io.Out << "Training on frames 1-" << training << ", judging on frames " << training + 1 << "-"
           << clip.Frames.size()
           << (sensitive.empty() ? "; every candidate at one overall level.\n"
                                 : "; every pair at its own levels, which the search moves too: "
                                   "under " +
                                       sensitive + " a pair's absolute level matters.\n");
    TProgressLines lines(io, Command);
    // Makes sure the ranking prints once: from the first progress call that carries it, or after
    // the search if none did.
    bool rankingShown = false;
    // The guard lives until RunDesign returns, so Ctrl+C is caught through the search and through
    // any mpeg2enc judging after it.
    const TInterruptGuard interrupt;
    const TDesignResult result =
        DesignPair(media::MeasureFrames, clip.Frames, candidates, Mpeg2DefaultsCandidate, start,
                   settings, [&](const TDesignProgress& progress) {
                       if (progress.TrainRanking && !rankingShown) {
                           PrintTrainingRanking(io.Out, candidates, *progress.TrainRanking);
                           rankingShown = true;
                       }
                       lines.Show(ProgressText(progress));
                       // Returning false after Ctrl+C asks DesignPair to stop; the result then
                       // reports Cancelled.
                       return Interrupted == 0;
                   });
    // The error is brought to a single line before it is reported with status 1.
    if (!result.Ok)
        return Failure(io, OneLine(result.Error));
    if (!rankingShown)
        PrintTrainingRanking(io.Out, candidates, result.TrainRanking);
    io.Out << "\n"
           << (result.Cancelled   ? "Search stopped by Ctrl+C. "
               : result.OutOfTime ? "Search stopped at the time allowed. "
                                  : "Search done. ")
           << result.PairsMeasured << " pairs measured in " << static_cast<int>(result.Seconds)
           << " s; objective: " << MetricName(options.Metric) << ".\n"
           << "\nThe designed pair against every candidate (BD-rate; negative is fewer bits):\n";
    PrintComparisons(io.Out, result);
    PrintMetricWarning(io.Out, result, options.Metric);
    PrintGainSource(io.Out, result);
    // The mpeg2enc judgement runs before Conclude, so its failure ends the command with status 1
    // and nothing written.
    if (options.JudgeMpeg2enc && !JudgeDesign(io, clip, result, settings))
        return ExitError;
    return Conclude(io, result, parsed, settings);
}

} // namespace

// The short synopsis lists only some of the options; the help text gives them all.
PELLAVO_CLI_COMMAND("design",
                    "design VIDEO -o OUT [PAIR...] [--metric ssim|psnr|both] [--minutes M] "
                    "[--from PAIR] [--force] [--rate RATE] [--codec CODEC] "
                    "[--encoder-options OPTIONS]",
                    "design a pair for a clip in the encode you make, judged on held-out frames",
                    DesignHelp, RunDesign);

} // namespace pellavo::cli
