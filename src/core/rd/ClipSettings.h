#pragma once
// The encode a clip's rate-distortion curves are measured in (its frames coded as a real MPEG-2
// encode codes them, at fixed quantiser scales or under two-pass rate control), the curves
// themselves, and what is said of them without an encoder: the rate control read from text, the
// encode in words, the stuck rule, the points BD-rate is computed on.

#include "core/picture/PreviewComparison.h"
#include "core/rd/BdRate.h"
#include "core/rd/EncoderOptions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellavo {

constexpr int DefaultClipFrames = 48;
const std::vector<int>& DefaultClipScales(); // 2, 4, 8, 12, 16

// A point's encode misses its target by more than this share: its rate control is stuck.
constexpr double StuckTolerance = 0.10;
// The frame rate the encodes are told: a bitrate's bits a frame are bitrate / ClipFrameRate.
constexpr int ClipFrameRate = 25;

struct TClipSettings {
    // Fixed quantiser scales, or without them a ladder of bitrates (bits a second), each
    // encoded in two passes as ffmpeg's -pass 1 and -pass 2 do.
    std::vector<int> Scales = DefaultClipScales();
    std::vector<std::int64_t> Bitrates;
    int GopSize = 12;               // an intra frame every GopSize frames, each group closed
    int BFrames = 2;                // bidirectional frames between the others
    int Threads = 0;                // 0: one per core
    TEncoderOptions EncoderOptions; // the user's, set over the above
    TCodec Codec = TCodec::Mpeg2;   // the encoder, and the decoder of its streams
};

// A quantiser scale as typed, "8": digits alone, MinQuantiserScale..MaxQuantiserScale.
[[nodiscard]] std::optional<int> ParseQuantiserScale(const std::string& text);

// The rate control of the text, "q:2,4,8" (fixed scales) or "bitrate:2M,3.5M,800k" (a ladder
// of two-pass encodes), into the settings; a usage error text, or nothing.
[[nodiscard]] std::string ParseRateControl(const std::string& text, TClipSettings& settings);

// Why libxvid runs without B-frames here: its B-frames come out packed, and the decoder gives
// them back short of frames and out of step (ffmpeg's own decoding loses them too).
constexpr const char* XvidBFramesText =
    "libxvid's B-frames come out as a packed stream that libavcodec's decoder does not give "
    "back frame for frame: encode with xvid without B-frames (-bf 0)";

// A bitrate as the ladder names it: "3.5M", "800k".
[[nodiscard]] std::string BitrateText(std::int64_t bitrate);
// The rate control in words: "fixed quantiser scales 2 4 8", "two-pass rate control at 2M 5M
// bits a second".
[[nodiscard]] std::string RateControlText(const TClipSettings& settings);

// The encode the figures come from, in words: codec, options, rate control.
[[nodiscard]] std::string EncodeDescription(const TClipSettings& settings);

// The preview's encode in words: "MPEG-2 (libavcodec mpeg2video), an intra frame and a
// predicted frame, encoder options -trellis 1, fixed quantiser scale 4".
[[nodiscard]] std::string PreviewEncodeDescription(const TEncoderSetup& setup, int quantiserScale);

// One scale's encode of every frame.
struct TRdPoint {
    int Scale = 0;            // the fixed scale, or 0
    std::int64_t Bits = 0;    // all frames' coded sizes, headers included
    double PsnrY = 0;         // dB, from the mean squared error over all frames' luma
    double SsimY = 0;         // the mean of the frames' luma SSIM
    std::int64_t Bitrate = 0; // the bitrate asked for, or 0
    double MeanScale = 0;     // the frames' mean quantiser scale, as the encoder coded them
    // The rate control could not reach the bitrate asked for (StuckTolerance): the point is
    // named and left out of the BD-rate.
    bool Stuck = false;
    std::string StuckReason = {};
};

struct TRdCurve {
    std::vector<TRdPoint> Points; // in the order of the settings' scales
};

enum class TQualityMetric { Ssim, Psnr };

// The number of points of the settings' curves: scales or bitrates.
[[nodiscard]] std::size_t PointCount(const TClipSettings& settings);

// Whether a two-pass encode that spent `bits` for a target of `targetBits`, at a mean scale
// of `meanScale` against the encoder's smallest `minimumScale`, fell short of its target by
// more than StuckTolerance, and why ("stuck at the smallest scale, 2: 40 % below its target",
// "fell short at a mean scale of 23.4 ..."); empty when it did not. Spending more than the target
// is the rate control's aim missed, not a point stuck: the curve uses the bits spent.
[[nodiscard]] std::string StuckReason(double bits, double targetBits, double meanScale,
                                      int minimumScale);

// "12 % below its target", "3 % above its target".
[[nodiscard]] std::string PercentOff(double bits, double targetBits);

// The curve as bits against one quality, for BdRate; stuck points left out.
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

// What measures the curve of every pair on frames in the settings' encode: the media layer's.
using TMeasureFrames = std::function<TClipMeasurement(
    TFrameRange frames, const std::vector<TMatrixPair>& pairs, const TClipSettings& settings,
    const TProgressFunction& progress)>;

} // namespace pellavo
