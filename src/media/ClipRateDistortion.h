#pragma once
// The rate-distortion curve of a pair on a clip: its frames encoded as a real MPEG-2 encode
// codes them (groups of intra, predicted and bidirectional frames) at a set of fixed quantiser
// scales, decoded back and measured. Encodes run on every core, one scale of one pair at a time.

#include "core/model/Matrix.h"
#include "core/rd/BdRate.h"
#include "media/ClipMemory.h"
#include "media/EncoderOptions.h"
#include "media/Picture.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellavo::media {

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

// The rate control of the text, "q:2,4,8" (fixed scales) or "bitrate:2M,3.5M,800k" (a ladder
// of two-pass encodes), into the settings; a usage error text, or nothing.
[[nodiscard]] std::string ParseRateControl(const std::string& text, TClipSettings& settings);

// The encoder opened once on a small picture with the settings: libavcodec's own words for an
// option it refuses, before any work; and the group of pictures the options leave.
struct TEncodeCheck {
    std::string Error;
    int GopSize = 0;
    int BFrames = 0;
};
[[nodiscard]] TEncodeCheck CheckEncode(const TClipSettings& settings);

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

// Frames held elsewhere, e.g. a part of a clip: every encode reads the same pictures.
struct TFrameRange {
    const TPicture* First = nullptr;
    std::size_t Count = 0;
    [[nodiscard]] const TPicture& operator[](std::size_t i) const { return First[i]; }
};

// The curve of every pair on the frames (at least one, all of one size, a multiple of 16).
// An allocation that fails is an error, not an abort.
[[nodiscard]] TClipMeasurement MeasureClip(const std::vector<TPicture>& frames,
                                           const std::vector<TMatrixPair>& pairs,
                                           const TClipSettings& settings,
                                           const TProgressFunction& progress = {});
[[nodiscard]] TClipMeasurement MeasureFrames(TFrameRange frames,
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

// What reading a clip will take, found before its frames are read: the frames it will hold
// (fewer than asked where the file's length says so), their size, and the memory a
// measurement of them needs against the memory there is. Not Ok, with the reason, when the file
// cannot be read or the machine cannot hold the clip; ReadClip refuses the same.
struct TClipPlan {
    bool Ok = false;
    std::string Error;
    int Width = 0, Height = 0;
    std::uint64_t Frames = 0;
    std::uint64_t NeedBytes = 0;
    std::optional<TMemoryRoom> Room; // nothing when the system does not say
};
[[nodiscard]] TClipPlan PlanClip(const std::string& path, std::optional<double> startSeconds,
                                 int count);

// Reads the clip's frames once; refuses, before reading, a clip the machine cannot hold, and
// turns an allocation that fails into an error.
[[nodiscard]] TClip ReadClip(const std::string& path, std::optional<double> startSeconds,
                             int count = DefaultClipFrames);

// A clip's note where the middle that the file's length gives held too few frames (the length
// misstated, or sound that outlasts the pictures): the frames are then the file's first ones.
constexpr const char* MiddlePastTheEndNote =
    "The middle of the file's stated length lies past its last frames; the frames are taken "
    "from its start";

} // namespace pellavo::media
