#pragma once
// The rate-distortion curve of a pair on a clip: its frames encoded as a real MPEG-2 encode
// codes them (groups of intra, predicted and bidirectional frames) at a set of fixed quantiser
// scales, decoded back and measured. Encodes run on every core, one scale of one pair at a time.

#include "core/model/Matrix.h"
#include "core/picture/Picture.h"
#include "core/rd/ClipSettings.h"
#include "media/ClipMemory.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellavo::media {

// The encoder opened once on a small picture with the settings: libavcodec's own words for an
// option it refuses, before any work; and the group of pictures the options leave.
struct TEncodeCheck {
    std::string Error;
    int GopSize = 0;
    int BFrames = 0;
};
[[nodiscard]] TEncodeCheck CheckEncode(const TClipSettings& settings);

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
