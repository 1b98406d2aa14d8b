// pellavo-cli rank: which candidate pair serves a clip best, by BD-rate at equal quality.
#include "cli/ClipOptions.h"
#include "core/rd/CandidatePairs.h"

#include <ostream>

namespace pellavo::cli {

namespace {

// The command's name, as usage errors and the progress lines put it.
constexpr const char* Command = "rank";

// The text that -h or --help prints for this command, handed to the registration at the end along
// with the synopsis and summary.
const char* const RankHelp =
    "Usage: pellavo-cli rank VIDEO [PAIR...] [--frames N] [--start SECONDS] [--rate RATE]\n"
    "                        [--scales LIST] [--metric ssim|psnr] [--gop N] [--bframes N]\n"
    "                        [--encoder-options OPTIONS] [--codec CODEC] [--judge mpeg2enc]\n"
    "\n"
    "Measures which pair of matrices serves a clip best. The clip's frames are decoded once\n"
    "and encoded with the MPEG-2 video encoder as a real encode codes them (closed groups of\n"
    "intra, predicted and bidirectional frames) at fixed quantiser scales, with each candidate\n"
    "pair: the MPEG-2 defaults, flat 16, mpeg2enc's kvcd, tmpgenc and hi-res pairs, and the\n"
    "pair of every PAIR named: any matrix file, encoder file or video the editor reads, or\n"
    "ini:FILE:NAME for an entry of an encoder's INI store (a registry entry is saved to a\n"
    "file first with 'pellavo-cli registry read EDITION NAME -o FILE').\n"
    "\n"
    "For every candidate and scale the command prints the bits of all frames, the luma PSNR\n"
    "(from the mean squared error over all frames) and the mean luma SSIM. Then it ranks the\n"
    "candidates by BD-rate: the bits a candidate spends against another at equal quality,\n"
    "averaged over the quality range both cover (negative is fewer bits), against the best\n"
    "candidate and against the MPEG-2 defaults, at equal SSIM and at equal PSNR, and names the\n"
    "best for this footage: the candidate no other beats head to head. A figure resting on less\n"
    "than half of the other curve's quality range is not trusted: such a candidate goes last.\n"
    "\n"
    "The encode is the user's: the encoder options are those ffmpeg's MPEG-2 encoder takes,\n"
    "set through libavcodec's AVOptions (an option it refuses is refused before any work, in\n"
    "libavcodec's words), and the rate control is fixed scales or a ladder of bitrates, each\n"
    "encoded in two passes as ffmpeg's -pass 1 and -pass 2 do (-maxrate and -bufsize through\n"
    "the options). The curves use the bits spent. A bitrate the rate control cannot reach\n"
    "(stuck at the smallest scale, held by the buffer, or refused as too low) is named and\n"
    "left out of the BD-rates. Every report names the encode its figures come from.\n"
    "\n"
    "The frames are held in memory once; the memory the clip needs is said before it is read,\n"
    "and a clip the machine cannot hold (its available memory, or the process's address-space\n"
    "limit) is refused with both figures.\n"
    "\n"
    "Options:\n"
    "  --frames N        the number of frames (default 48)\n"
    "  --start SECONDS   where the frames start (default: the frames about the middle)\n"
    "  --rate RATE       q:LIST, fixed quantiser scales (default q:2,4,8,12,16), or\n"
    "                    bitrate:LIST, bits a second encoded in two passes, e.g.\n"
    "                    bitrate:2M,3.5M,5M,8M\n"
    "  --scales LIST     the same as --rate q:LIST\n"
    "  --encoder-options OPTIONS\n"
    "                    the encoder's settings as ffmpeg takes them, in one argument, e.g.\n"
    "                    \"-trellis 1 -mbd rd -g 15 -bf 2\" (over --gop and --bframes)\n"
    "  --metric M        rank at equal ssim (the default) or psnr\n"
    "  --gop N           frames in a group of pictures (default 12)\n"
    "  --bframes N       bidirectional frames between the others (default 2)\n"
    "  --codec CODEC     mpeg2 (the default: libavcodec's MPEG-2 encoder), mpeg4 (its MPEG-4\n"
    "                    part 2 encoder with -mpeg_quant 1) or xvid (libxvid); an MPEG-4\n"
    "                    encode is decoded by libavcodec's MPEG-4 decoder and its candidates\n"
    "                    are the MPEG-4 defaults, flat 16, the MPEG-2 defaults, kvcd and hi-res\n"
    "  --judge mpeg2enc  also encode the best pair and the defaults (or, where the defaults\n"
    "                    are best, the next) with the mpeg2enc program (mjpegtools), its matrix\n"
    "                    file and its own -q scales or -b bitrates, decode its streams with\n"
    "                    libavcodec and print its figures beside libavcodec's\n"
    "  -h, --help        show this text\n"
    "\n"
    "Exit status: 0 on success, 1 if a file cannot be read or the clip cannot be encoded,\n"
    "2 on a usage error.\n"
    "\n"
    "Example:\n"
    "  pellavo-cli rank holiday.mkv mine.xcm --frames 24\n"
    "  pellavo-cli rank holiday.mkv --rate bitrate:2M,3.5M,5M,8M --encoder-options \"-trellis "
    "1\"\n";

// Picks the BD-rate for the metric the ranking was made at, so every figure PrintBest prints is at
// the same quality measure as the ranking's order. The reference points into the comparison passed
// in, so that comparison has to outlive its use.
const TBdRate& InMetric(const TCurveComparison& comparison, bool ssim) {
    return ssim ? comparison.Ssim : comparison.Psnr;
}

// The head-to-head best, how the next fares against it, and where the best against the
// defaults differs from it, why.
void PrintBest(std::ostream& out, const std::vector<TCandidatePair>& candidates,
               const TRanking& ranking, TDesignMetric metric, TCodec codec) {
    const std::string defaults = DefaultsName(codec);
    const std::size_t best = ranking.Best;
    const bool ssim = metric == TDesignMetric::Ssim;
    const char* quality = ssim ? "SSIM" : "PSNR";
    out << "\nBest for this footage: " << candidates[best].Name;
    // When Undefeated is false, no candidate beats all the others head to head, and the wording
    // says that Best is the one beaten by the fewest.
    out << (ranking.Undefeated
                ? ", which no other candidate beats head to head in this encode"
                : ", beaten head to head by the fewest (the candidates beat one another in a "
                  "circle)");
    // Order lists the candidates best first, as the ranking's heading says, so its second entry is
    // the runner-up. With a single candidate there is none, and the clause is left out.
    if (ranking.Order.size() > 1) {
        // VsBest[next] is the runner-up's BD-rate against the best, so a positive figure here
        // means it needs more bits for the same quality.
        const std::size_t next = ranking.Order[1];
        out << "; the next, " << candidates[next].Name << ", spends "
            << RateText(InMetric(ranking.VsBest[next], ssim)) << " against it at equal " << quality;
    }
    // A BD-rate of the defaults against themselves would say nothing, so the defaults are named
    // instead of being given a figure.
    if (best == DefaultsCandidate)
        out << " (" << defaults << " themselves)";
    else
        out << "; against " << defaults << " " << RateText(InMetric(ranking.VsDefaults[best], ssim))
            << " at equal " << quality;
    out << "\n";
    // The candidate that saves most against the defaults need not be the head-to-head best. When
    // they differ, a second line gives both of its figures, so the reader sees why it was not
    // chosen.
    const std::size_t top = ranking.TopAgainstDefaults;
    if (top != best)
        out << candidates[top].Name << " gains more against " << defaults << " ("
            << RateText(InMetric(ranking.VsDefaults[top], ssim)) << "), but head to head it spends "
            << RateText(InMetric(ranking.VsBest[top], ssim)) << " against " << candidates[best].Name
            << ".\n";
}

int RunRank(const std::vector<std::string>& args, TCliIo& io) {
    // Takes the clip options' value options and no flags, with one to 1000 positionals: the video
    // first, then up to 999 named pairs.
    const TParsedArgs parsed = ParseArgs(args, ClipValueOptions(), {}, 1, 1000);
    TClipOptions options;
    // The metric may only be ssim or psnr. A bad option stops the command with a usage error
    // before any file is read.
    if (const std::string error = ParseClipOptions(parsed, {"ssim", "psnr"}, options);
        !error.empty())
        return UsageError(io, Command, error);
    std::vector<TCandidatePair> candidates;
    const std::vector<std::string> files(parsed.Positional.begin() + 1, parsed.Positional.end());
    // The pairs are read before the clip's frames are decoded, so a pair that cannot be read fails
    // before any decoding is done. The codec is passed along because the built-in candidates
    // depend on it.
    if (!ReadCandidates(io, files, options.Settings.Codec, candidates))
        return ExitError;
    media::TClip clip;
    if (!ReadClipFrames(io, parsed.Positional.front(), options, clip))
        return ExitError;
    // MeasureClip takes bare matrix pairs. Index i here, in candidates and in measured.Curves all
    // refer to the same candidate, and PrintCurves, RankCurves and the judged pairs rely on that.
    std::vector<TMatrixPair> pairs;
    for (const TCandidatePair& candidate : candidates)
        pairs.push_back(candidate.Pair);
    TProgressLines lines(io, Command);
    const TClipMeasurement measured =
        media::MeasureClip(clip.Frames, pairs, options.Settings, [&lines](double fraction) {
            // The fraction is turned into a whole percent by truncation, so 0.456 shows as "45 %".
            // The callback returns true every time.
            lines.Show("measuring, " + std::to_string(static_cast<int>(100 * fraction)) + " %");
            return true;
        });
    // A failed measurement prints its error and ends with the error status, before any table is
    // printed.
    if (!measured.Ok)
        return Failure(io, OneLine(measured.Error));
    io.Out << "\nRate-distortion (bits of all frames, luma PSNR from their mean squared error, "
              "mean luma SSIM):\n";
    PrintCurves(io.Out, candidates, measured.Curves);
    // DefaultsCandidate is the index of the defaults among the candidates, and it is what
    // VsDefaults is measured against.
    const TRanking ranking = RankCurves(measured.Curves, DefaultsCandidate, options.Metric);
    io.Out << "\nBD-rate (bits at equal quality; negative is fewer), best first at equal "
           << (options.Metric == TDesignMetric::Ssim ? "SSIM" : "PSNR") << ":\n";
    PrintRanking(io.Out, candidates, ranking);
    PrintBest(io.Out, candidates, ranking, options.Metric, options.Settings.Codec);
    // Without --judge mpeg2enc, the command ends once the ranking and the verdict are printed.
    if (!options.JudgeMpeg2enc)
        return ExitOk;
    const std::size_t best = ranking.Best;
    // The best is set against the defaults, or against the runner-up when the defaults are
    // themselves the best. at(1) throws std::out_of_range if the ranking holds fewer than two
    // candidates.
    const std::size_t other = best != DefaultsCandidate ? DefaultsCandidate : ranking.Order.at(1);
    // Each judged pair holds a pointer into measured.Curves. That pointer stays valid because
    // measured lives until RunRank returns.
    const auto judged = [&](std::size_t i) {
        return TJudgedPair{candidates[i].Name, candidates[i].Pair, &measured.Curves[i]};
    };
    // The frames are passed as their data pointer and count. A true result from the judge gives
    // exit 0, a false one gives 1.
    return JudgeWithMpeg2enc(io, {clip.Frames.data(), clip.Frames.size()}, "all the frames",
                             judged(best), judged(other), options.Settings)
               ? ExitOk
               : ExitError;
}

} // namespace

// Registers the command under "rank" with its synopsis, summary, help and runner. main finds it
// there by name.
PELLAVO_CLI_COMMAND(
    "rank",
    "rank VIDEO [PAIR...] [--frames N] [--start SECONDS] [--rate RATE] [--codec CODEC] "
    "[--encoder-options OPTIONS] [--metric ssim|psnr]",
    "rank candidate pairs for a clip by BD-rate at equal SSIM or PSNR, in the encode you make",
    RankHelp, RunRank);

} // namespace pellavo::cli
