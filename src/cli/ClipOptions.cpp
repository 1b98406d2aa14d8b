/*
 * Turns a clip command's options into TClipOptions, reads the video clip and the candidate pairs,
 * and prints the tables that follow the measurement. ParseClipOptions validates in a fixed order:
 * numbers first, then rate, codec and metric, then the encoder check and mpeg2enc, since the later
 * checks need the settings the earlier ones set. ReadClipFrames and ReadCandidates report each
 * failure and return false. The printers only format figures already computed.
 */
#include "cli/ClipOptions.h"

#include "core/formats/IniDocument.h"
#include "core/rd/CandidatePairs.h"
#include "core/stores/IniMatrixStore.h"
#include "media/ChildProgram.h"
#include "media/MediaError.h"
#include "media/Mpeg2encJudge.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace pellavo::cli {

namespace {

std::optional<int> WholeNumber(const std::string& text, int least, int most) {
    // Digits only, and at most six of them, so stoi cannot overflow or see a sign: "007" is 7,
    // while "-1" and "1e3" are refused.
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int value = std::stoi(text);
    if (value < least || value > most)
        return std::nullopt;
    return value;
}

// --rate q:LIST (fixed scales) or bitrate:LIST (two passes each), or --scales LIST.
std::string RateOption(const TParsedArgs& parsed, TClipSettings& settings) {
    const std::optional<std::string> scales = parsed.Value("--scales");
    const std::optional<std::string> rate = parsed.Value("--rate");
    if (scales && rate)
        return "--scales and --rate cannot both be given";
    if (scales) {
        const std::string error = ParseRateControl("q:" + *scales, settings);
        // --scales LIST is parsed as "--rate q:LIST"; only the option name in the error changes.
        return error.empty() ? error : "--scales" + error.substr(2); // "q: takes ..."
    }
    if (!rate)
        return {};
    // rfind from position 0 is a prefix test: "q:2,4" and "bitrate:3M" pass, "q2" does not.
    if (rate->rfind("q:", 0) != 0 && rate->rfind("bitrate:", 0) != 0)
        return "--rate takes q:SCALES or bitrate:BITRATES, not '" + *rate + "'";
    const std::string error = ParseRateControl(*rate, settings);
    return error.empty() ? error : "--rate " + error;
}

std::string IntOption(const TParsedArgs& parsed, const char* option, int least, int most,
                      int& value) {
    const std::optional<std::string> text = parsed.Value(option);
    // An absent option leaves `value` as the caller set it, keeping the default.
    if (!text)
        return {};
    const std::optional<int> number = WholeNumber(*text, least, most);
    if (!number)
        return std::string(option) + " takes " + std::to_string(least) + " to " +
               std::to_string(most) + ", not '" + *text + "'";
    value = *number;
    return {};
}

std::string SecondsText(double seconds) {
    std::ostringstream text;
    // Fixed with two decimals: 1.5 gives "1.50".
    text << std::fixed << std::setprecision(2) << seconds;
    return text.str();
}

std::string CodecOption(const TParsedArgs& parsed, TClipSettings& settings) {
    const std::optional<std::string> name = parsed.Value("--codec");
    if (!name)
        return {};
    const std::optional<TCodec> codec = CodecOfName(*name);
    if (!codec)
        return "--codec takes mpeg2, mpeg4 or xvid, not '" + *name + "'";
    settings.Codec = *codec;
    // An explicit --bframes still wins over this default.
    if (*codec == TCodec::Xvid && !parsed.Value("--bframes"))
        settings.BFrames = 0; // see XvidBFramesText
    return {};
}

// The user's encoder options (and codec), tried on the encoder before any work: libavcodec's
// own words for one it refuses. The group of pictures follows what the options leave.
std::string CheckEncoderOptions(const TParsedArgs& parsed, TClipSettings& settings) {
    const std::optional<std::string> text = parsed.Value("--encoder-options");
    // Plain MPEG-2 with no options needs no trial encode; any other codec is tried even without
    // options.
    if (!text && settings.Codec == TCodec::Mpeg2)
        return {};
    if (text)
        if (std::string error = ParseEncoderOptions(*text, settings.EncoderOptions); !error.empty())
            return "--encoder-options: " + error;
    const media::TEncodeCheck check = media::CheckEncode(settings);
    if (!check.Error.empty())
        return (text ? "--encoder-options: " : "--codec: ") + OneLine(check.Error);
    // The encoder's own group length and B-frames replace --gop and --bframes, so the two are
    // checked against each other again.
    settings.GopSize = check.GopSize;
    settings.BFrames = check.BFrames;
    if (settings.BFrames >= settings.GopSize)
        return "--encoder-options: -bf must be smaller than -g";
    return {};
}

// --judge mpeg2enc: refused before any work where mpeg2enc cannot judge the encode or is not
// installed.
std::string JudgeOption(const TParsedArgs& parsed, TClipOptions& options) {
    const std::optional<std::string> judge = parsed.Value("--judge");
    if (!judge)
        return {};
    // Checks go from cheap to costly: the name, then whether mpeg2enc can judge these settings,
    // then a PATH search.
    if (*judge != media::Mpeg2encProgram)
        return "--judge takes mpeg2enc, not '" + *judge + "'";
    if (std::string refusal = media::Mpeg2encRefusal(options.Settings); !refusal.empty())
        return "--judge mpeg2enc: " + refusal;
    if (!media::FindProgram(media::Mpeg2encProgram))
        return "--judge mpeg2enc: mpeg2enc was not found on the PATH (it comes with mjpegtools)";
    options.JudgeMpeg2enc = true;
    return {};
}

} // namespace

// The options that take a value, for ParseArgs' valueOptions.
std::set<std::string> ClipValueOptions() {
    return {"--frames",  "--start",           "--scales", "--metric", "--gop",
            "--bframes", "--encoder-options", "--rate",   "--codec",  "--judge"};
}

const char* MetricName(TDesignMetric metric) {
    switch (metric) {
    case TDesignMetric::Ssim:
        return "ssim";
    case TDesignMetric::Psnr:
        return "psnr";
    case TDesignMetric::Both:
        break;
    }
    // Both leaves the switch and lands here, as does any value the switch does not name.
    return "both";
}

std::string ParseClipOptions(const TParsedArgs& parsed, const std::vector<std::string>& metrics,
                             TClipOptions& options) {
    // A parse error from ParseArgs wins over any option error.
    if (!parsed.Error.empty())
        return parsed.Error;
    std::string error = IntOption(parsed, "--frames", 2, 100000, options.Frames);
    if (error.empty())
        error = IntOption(parsed, "--gop", 1, 1000, options.Settings.GopSize);
    if (error.empty())
        error = IntOption(parsed, "--bframes", 0, 4, options.Settings.BFrames);
    // The number options stop at the first bad one; later options are not looked at.
    if (!error.empty())
        return error;
    // Checked before CodecOption, which may still set BFrames to 0 for Xvid.
    if (options.Settings.BFrames >= options.Settings.GopSize)
        return "--bframes must be smaller than --gop";
    if (const auto text = parsed.Value("--start")) {
        char* end = nullptr;
        const double seconds = std::strtod(text->c_str(), &end);
        // strtod leaves end at the start of an empty string, pointing at '\0', so empty text needs
        // its own test. "1.5s", "inf" and "-2" are refused.
        if (text->empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0)
            return "--start takes seconds from the file's start, not '" + *text + "'";
        options.Start = seconds;
    }
    if (std::string rateError = RateOption(parsed, options.Settings); !rateError.empty())
        return rateError;
    if (std::string codecError = CodecOption(parsed, options.Settings); !codecError.empty())
        return codecError;
    if (const auto text = parsed.Value("--metric")) {
        std::string names;
        for (const std::string& name : metrics) {
            names += (names.empty() ? "" : ", ") + name;
            if (*text == name)
                options.Metric = name == "ssim"   ? TDesignMetric::Ssim
                                 : name == "psnr" ? TDesignMetric::Psnr
                                                  : TDesignMetric::Both;
        }
        // metrics limits what this command accepts; a name outside it is refused even if it is a
        // known metric.
        if (std::find(metrics.begin(), metrics.end(), *text) == metrics.end())
            return "--metric takes " + names + ", not '" + *text + "'";
    }
    // Runs after CodecOption because the trial encode needs the chosen codec.
    if (std::string encodeError = CheckEncoderOptions(parsed, options.Settings);
        !encodeError.empty())
        return encodeError;
    // JudgeOption comes last, since mpeg2enc's refusal depends on every setting decided above.
    return JudgeOption(parsed, options);
}

bool ReadClipFrames(TCliIo& io, const std::string& video, const TClipOptions& options,
                    media::TClip& clip) {
    media::QuietLibraryLog(); // errors come back as text and are printed on one line
    // Planned before reading, so the memory estimate is printed and flushed before the long read
    // starts.
    const media::TClipPlan plan = media::PlanClip(video, options.Start, options.Frames);
    if (!plan.Ok) {
        Failure(io, video + ": " + OneLine(plan.Error));
        return false;
    }
    io.Out << "Memory: about " << media::MegabytesText(plan.NeedBytes) << " for " << plan.Frames
           << " frames of " << plan.Width << " x " << plan.Height
           << " held once and the encoders' work";
    // A second figure and its bound follow only when the plan has Room.
    if (plan.Room)
        io.Out << "; " << media::MegabytesText(plan.Room->Bytes) << " " << plan.Room->Bound;
    io.Out << "\n" << std::flush;
    // ReadClip is given the same start and count the plan used.
    clip = media::ReadClip(video, options.Start, options.Frames);
    if (!clip.Ok) {
        Failure(io, video + ": " + OneLine(clip.Error));
        return false;
    }
    if (!clip.Note.empty())
        io.Err << "pellavo-cli: note: " << video << ": " << OneLine(clip.Note) << "\n";
    // The clip line takes its size from the first frame read.
    const TPicture& first = clip.Frames.front();
    io.Out << "Clip: " << video << ", " << clip.Frames.size() << " frames of " << first.Width
           << " x " << first.Height << " from " << SecondsText(clip.StartSeconds)
           << " s; closed groups of " << options.Settings.GopSize << " frames with "
           << options.Settings.BFrames << " B-frames; ";
    // With no bitrates the run uses fixed scales, so those are listed instead.
    if (options.Settings.Bitrates.empty()) {
        io.Out << "scales";
        for (const int scale : options.Settings.Scales)
            io.Out << " " << scale;
    } else {
        io.Out << "bitrates";
        for (const std::int64_t bitrate : options.Settings.Bitrates)
            io.Out << " " << BitrateText(bitrate);
    }
    io.Out << "\nEncode: " << EncodeDescription(options.Settings) << "\n";
    return true;
}

namespace {

constexpr const char* IniPrefix = "ini:";

// "ini:FILE:NAME": an entry of an encoder's INI store.
bool ReadIniCandidate(TCliIo& io, const std::string& text, TMatrixPair& pair) {
    const std::string rest = text.substr(std::string(IniPrefix).size());
    // The last colon splits, so FILE may hold colons and NAME may not: "ini:a:b.ini:Flat" reads
    // entry Flat of a:b.ini.
    const std::size_t colon = rest.rfind(':');
    // colon 0 means an empty FILE, as in "ini::Flat".
    if (colon == std::string::npos || colon == 0) {
        Failure(io, text + ": an INI entry is named ini:FILE:NAME");
        return false;
    }
    const std::string path = rest.substr(0, colon);
    const std::string name = rest.substr(colon + 1);
    // Failures are reported with the file path alone, not the whole ini: argument.
    const TIniLoadResult loaded = LoadIniFile(path);
    if (!loaded.Ok) {
        Failure(io, path + ": " + loaded.Error);
        return false;
    }
    const TIniEntriesResult read = ReadIniEntries(loaded.Document);
    if (read.Error) {
        Failure(io, path + ": " + *read.Error);
        return false;
    }
    const auto found = FindIniEntry(read.Entries, name);
    if (found == read.Entries.end()) {
        Failure(io, path + ": no entry named '" + name + "'");
        return false;
    }
    pair = found->Pair;
    return true;
}

} // namespace

bool ReadCandidates(TCliIo& io, const std::vector<std::string>& paths, TCodec codec,
                    std::vector<TCandidatePair>& candidates) {
    // The codec's built-in candidates come first; each user pair is appended in argument order and
    // named by its argument text.
    candidates = CandidatePairsOf(CandidateTables(codec));
    for (const std::string& path : paths) {
        TMatrixPair pair{};
        if (path.rfind(IniPrefix, 0) == 0) {
            // The first unreadable candidate stops the loop, leaving the ones read so far in
            // `candidates`.
            if (!ReadIniCandidate(io, path, pair))
                return false;
        } else {
            TImportedPair read;
            if (!ReadInputPair(io, path, std::nullopt, read))
                return false;
            pair = read.Pair;
        }
        // Every user pair goes through PairForMpegEncoders before it is stored.
        candidates.push_back({path, PairForMpegEncoders(pair)});
    }
    return true;
}

void TProgressLines::Show(const std::string& text) {
    const auto now = std::chrono::steady_clock::now();
    // At most one line every two seconds; text arriving sooner is dropped, not queued.
    if (now - Last < std::chrono::seconds(2))
        return;
    Last = now;
    Io.Err << "pellavo-cli: " << Command << ": " << text << "\n" << std::flush;
}

std::string PercentText(double fraction) {
    if (!std::isfinite(fraction))
        return "n/a";
    std::ostringstream text;
    // Signed, one decimal, as a percentage: 0.05 gives "+5.0 %" and -0.0314 gives "-3.1 %".
    text << std::showpos << std::fixed << std::setprecision(1) << 100 * fraction << " %";
    return text.str();
}

std::string RateText(const TBdRate& bd) {
    if (!bd.Ok)
        return bd.Error.rfind("no overlap", 0) == 0 ? "no overlap" : "n/a";
    return PercentText(bd.Rate);
}

namespace {
// "q 4", "3.5M"
std::string PointRateText(const TRdPoint& point) {
    // A positive Bitrate marks a bitrate point; otherwise the fixed scale is shown.
    return point.Bitrate > 0 ? BitrateText(point.Bitrate) : "q " + std::to_string(point.Scale);
}
} // namespace

void PrintCurves(std::ostream& out, const std::vector<TCandidatePair>& candidates,
                 const std::vector<TRdCurve>& curves) {
    out << std::left << std::setw(24) << "candidate" << std::right << std::setw(8) << "rate"
        << std::setw(12) << "bits" << std::setw(10) << "PSNR Y" << std::setw(9) << "SSIM Y"
        << std::setw(8) << "scale"
        << "\n";
    std::vector<std::string> stuck;
    // curves runs parallel to candidates, one curve per candidate at the same index.
    for (std::size_t i = 0; i < candidates.size(); ++i)
        for (const TRdPoint& point : curves[i].Points) {
            const std::string rate = PointRateText(point);
            out << std::left << std::setw(24)
                << (&point == &curves[i].Points.front() ? candidates[i].Name : "") << std::right
                << std::setw(8) << rate << std::setw(12) << point.Bits << std::setw(10)
                << PsnrText(point.PsnrY) << std::setw(9) << SsimText(point.SsimY) << std::fixed
                << std::setprecision(2) << std::setw(8) << point.MeanScale
                << (point.Stuck ? "  stuck" : "") << "\n";
            // Stuck points stay in the table and are listed again below it, with their reason.
            if (point.Stuck)
                stuck.push_back(candidates[i].Name + " at " + rate + ": " + point.StuckReason);
        }
    if (!stuck.empty()) {
        // Printed only when some point was stuck.
        out << "Left out of the BD-rates, their rate control unable to reach the bitrate asked "
               "for:\n";
        for (const std::string& line : stuck)
            out << "  " << line << "\n";
    }
}

std::string DefaultsName(TCodec codec) {
    return std::string("the ") + CodecStandard(codec) + " defaults";
}

namespace {

void PrintFigures(std::ostream& out, const TRdPoint& point) {
    out << std::setw(12) << point.Bits << std::setw(9) << PsnrText(point.PsnrY) << std::setw(9)
        << SsimText(point.SsimY);
}

// Both encoders' points of each pair, side by side.
void PrintJudgedCurves(std::ostream& out, const std::vector<const TJudgedPair*>& pairs,
                       const std::vector<TRdCurve>& judged) {
    out << std::left << std::setw(24) << "" << std::setw(8) << "" << std::right << std::setw(30)
        << "mpeg2enc" << std::setw(30) << "libavcodec"
        << "\n"
        << std::left << std::setw(24) << "pair" << std::right << std::setw(8) << "rate";
    for (int encoder = 0; encoder < 2; ++encoder)
        out << std::setw(12) << "bits" << std::setw(9) << "PSNR Y" << std::setw(9) << "SSIM Y";
    out << "\n";
    for (std::size_t i = 0; i < pairs.size(); ++i)
        for (std::size_t p = 0; p < judged[i].Points.size(); ++p) {
            const TRdPoint& point = judged[i].Points[p];
            // A pair's name is shown only on its first point's row.
            out << std::left << std::setw(24) << (p == 0 ? pairs[i]->Name : "") << std::right
                << std::setw(8) << PointRateText(point);
            PrintFigures(out, point);
            // mpeg2enc's points set the rows; a libavcodec point is printed beside one only where
            // it exists at the same index.
            if (p < pairs[i]->Libavcodec->Points.size())
                PrintFigures(out, pairs[i]->Libavcodec->Points[p]);
            out << "\n";
        }
}

} // namespace

bool JudgeWithMpeg2enc(TCliIo& io, TFrameRange frames, const std::string& which,
                       const TJudgedPair& test, const TJudgedPair& reference,
                       const TClipSettings& settings) {
    // Flushed, so the heading shows before mpeg2enc's progress lines.
    io.Out << "\nJudged by mpeg2enc on " << which << ": " << media::Mpeg2encDescription(settings)
           << "; beside libavcodec's figures in the encode above.\n"
           << std::flush;
    TProgressLines lines(io, "judge");
    const TClipMeasurement judged = media::MeasureWithMpeg2enc(
        frames, {test.Pair, reference.Pair}, settings, [&lines](double fraction) {
            lines.Show("mpeg2enc, " + std::to_string(static_cast<int>(100 * fraction)) + " %");
            return true;
        });
    // On failure no table is printed.
    if (!judged.Ok) {
        Failure(io, OneLine(judged.Error));
        return false;
    }
    PrintJudgedCurves(io.Out, {&test, &reference}, judged.Curves);
    // Curves come back in the order passed, test at 0 and reference at 1. So both comparisons take
    // the reference first and the test second.
    const TCurveComparison outside = CompareCurves(judged.Curves[1], judged.Curves[0]);
    const TCurveComparison inside = CompareCurves(*reference.Libavcodec, *test.Libavcodec);
    io.Out << test.Name << " against " << reference.Name << " (BD-rate; negative is fewer bits): "
           << "mpeg2enc " << RateText(outside.Ssim) << " at equal SSIM and "
           << RateText(outside.Psnr) << " at equal PSNR; libavcodec " << RateText(inside.Ssim)
           << " and " << RateText(inside.Psnr) << ".\n";
    return true;
}

namespace {

constexpr const char* UntrustedMark = " *";

// A figure of the ranking's table, marked where the ranking does not trust it.
std::string RankingCell(const TBdRate& bd) {
    // Only a computed figure can be marked; "n/a" and "no overlap" never get the star.
    return RateText(bd) + (bd.Ok && !Trusted(bd) ? UntrustedMark : "");
}

} // namespace

void PrintRanking(std::ostream& out, const std::vector<TCandidatePair>& candidates,
                  const TRanking& ranking) {
    out << std::left << std::setw(4) << "#" << std::setw(24) << "candidate" << std::right
        << std::setw(14) << "vs best SSIM" << std::setw(14) << "vs best PSNR" << std::setw(18)
        << "vs defaults SSIM" << std::setw(18) << "vs defaults PSNR"
        << "\n";
    bool marked = false;
    for (std::size_t place = 0; place < ranking.Order.size(); ++place) {
        // Order lists candidate indices best first; VsBest and VsDefaults are indexed by
        // candidate, not by place.
        const std::size_t i = ranking.Order[place];
        const TCurveComparison& best = ranking.VsBest[i];
        const TCurveComparison& defaults = ranking.VsDefaults[i];
        for (const TBdRate* bd : {&best.Ssim, &best.Psnr, &defaults.Ssim, &defaults.Psnr})
            marked = marked || (bd->Ok && !Trusted(*bd));
        out << std::left << std::setw(4) << place + 1 << std::setw(24) << candidates[i].Name
            << std::right << std::setw(14) << RankingCell(best.Ssim) << std::setw(14)
            << RankingCell(best.Psnr) << std::setw(18) << RankingCell(defaults.Ssim)
            << std::setw(18) << RankingCell(defaults.Psnr) << "\n";
    }
    if (marked)
        out << "*: resting on less than half of the other curve's quality range, not trusted; a "
               "candidate with such a figure against the best is ranked last\n";
}

} // namespace pellavo::cli
