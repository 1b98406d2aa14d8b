#pragma once
// What the rank and design commands share: the clip's options, the candidates, progress lines
// and the printing of rate-distortion figures.

#include "cli/CliArgs.h"
#include "core/rd/PairDesign.h"
#include "core/rd/PairRanking.h"
#include "media/ClipRateDistortion.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pellavo::cli {

// The options every clip command takes, with a value.
[[nodiscard]] std::set<std::string> ClipValueOptions();

struct TClipOptions {
    int Frames = DefaultClipFrames;
    std::optional<double> Start;
    TClipSettings Settings;
    TDesignMetric Metric = TDesignMetric::Ssim;
    bool JudgeMpeg2enc = false; // --judge mpeg2enc
};

// The clip options of the arguments; a usage error text, or nothing. `metrics` are the names
// --metric accepts ("ssim", "psnr", "both").
[[nodiscard]] std::string ParseClipOptions(const TParsedArgs& parsed,
                                           const std::vector<std::string>& metrics,
                                           TClipOptions& options);

// The clip's frames, with a line that says which; false after reporting the failure.
[[nodiscard]] bool ReadClipFrames(TCliIo& io, const std::string& video, const TClipOptions& options,
                                  media::TClip& clip);

// The codec's built-in candidates, then the pairs of the named files; false after reporting a
// file that cannot be read.
[[nodiscard]] bool ReadCandidates(TCliIo& io, const std::vector<std::string>& paths, TCodec codec,
                                  std::vector<TCandidatePair>& candidates);

// A pair to judge with mpeg2enc, and its curve as libavcodec measured it on the same frames.
struct TJudgedPair {
    std::string Name;
    TMatrixPair Pair{};
    const TRdCurve* Libavcodec = nullptr;
};

// Measures `test` and `reference` with mpeg2enc on the frames (`which` says which frames) and
// prints both encoders' figures side by side and the BD-rates of `test` against `reference`
// in each; false after reporting a failure.
[[nodiscard]] bool JudgeWithMpeg2enc(TCliIo& io, TFrameRange frames, const std::string& which,
                                     const TJudgedPair& test, const TJudgedPair& reference,
                                     const TClipSettings& settings);

// "the MPEG-2 defaults", "the MPEG-4 part 2 defaults".
[[nodiscard]] std::string DefaultsName(TCodec codec);

// A progress line on stderr at most every two seconds.
class TProgressLines {
public:
    TProgressLines(TCliIo& io, std::string command) : Io(io), Command(std::move(command)) {}
    void Show(const std::string& text);

private:
    TCliIo& Io;
    std::string Command;
    std::chrono::steady_clock::time_point Last = std::chrono::steady_clock::now();
};

// A BD-rate as "-12.3 %", or why there is none.
[[nodiscard]] std::string RateText(const TBdRate& bd);
[[nodiscard]] std::string PercentText(double fraction);

// The rate-distortion table: one line per candidate and scale.
void PrintCurves(std::ostream& out, const std::vector<TCandidatePair>& candidates,
                 const std::vector<TRdCurve>& curves);

// The ranking: every candidate's BD-rates against the best and against the MPEG-2 defaults,
// best first.
void PrintRanking(std::ostream& out, const std::vector<TCandidatePair>& candidates,
                  const TRanking& ranking);

[[nodiscard]] const char* MetricName(TDesignMetric metric);

} // namespace pellavo::cli
