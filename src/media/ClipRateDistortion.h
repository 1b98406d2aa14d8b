#pragma once
// The rate-distortion curve of a pair on a clip: its frames encoded as a real MPEG-2 encode
// codes them (groups of intra, predicted and bidirectional frames) at a set of fixed quantiser
// scales, decoded back and measured. Encodes run on every core, one scale of one pair at a time.

#include "core/model/Matrix.h"
#include "core/rd/BdRate.h"
#include "media/Picture.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellavo::media {

constexpr int DefaultClipFrames = 48;
const std::vector<int>& DefaultClipScales(); // 2, 4, 8, 12, 16

struct TClipSettings {
    std::vector<int> Scales = DefaultClipScales();
    int GopSize = 12; // an intra frame every GopSize frames, each group closed
    int BFrames = 2;  // bidirectional frames between the others
    int Threads = 0;  // 0: one per core
};

// One scale's encode of every frame.
struct TRdPoint {
    int Scale = 0;
    std::int64_t Bits = 0; // all frames' coded sizes, headers included
    double PsnrY = 0;      // dB, from the mean squared error over all frames' luma
    double SsimY = 0;      // the mean of the frames' luma SSIM
};

struct TRdCurve {
    std::vector<TRdPoint> Points; // in the order of the settings' scales
};

enum class TQualityMetric { Ssim, Psnr };

// The curve as bits against one quality, for BdRate.
[[nodiscard]] std::vector<TRatePoint> RatePoints(const TRdCurve& curve, TQualityMetric metric);

// How far the work has come, 0..1. Called on the thread that asked for the work, at least
// every 0.2 s while it runs; returning false cancels it.
using TProgressFunction = std::function<bool(double fraction)>;

struct TClipMeasurement {
    bool Ok = false;
    bool Cancelled = false;
    std::string Error;
    std::vector<TRdCurve> Curves; // one per pair, in the pairs' order
};

// The curve of every pair on the frames (at least one, all of one size, a multiple of 16).
[[nodiscard]] TClipMeasurement MeasureClip(const std::vector<TPicture>& frames,
                                           const std::vector<TMatrixPair>& pairs,
                                           const TClipSettings& settings,
                                           const TProgressFunction& progress = {});

// The frames of a video that a measurement uses: `count` frames from `startSeconds`, or, without
// one, the `count` frames about the middle of the file.
struct TClip {
    bool Ok = false;
    std::string Error;
    std::string Note;
    double StartSeconds = 0;
    // The video's frame rate, 0 when its container does not say: what turns a clip's bits into
    // a rate.
    double FramesPerSecond = 0;
    std::vector<TPicture> Frames;
};

[[nodiscard]] TClip ReadClip(const std::string& path, std::optional<double> startSeconds,
                             int count = DefaultClipFrames);

// A clip's note where the middle that the file's length gives held too few frames (the length
// misstated, or sound that outlasts the pictures): the frames are then the file's first ones.
constexpr const char* MiddlePastTheEndNote =
    "The middle of the file's stated length lies past its last frames; the frames are taken "
    "from its start";

} // namespace pellavo::media
