#pragma once
// The encoder's settings as a user gives them to ffmpeg ("-trellis 1 -mbd rd -g 15 -bf 2"):
// each an AVOption of libavcodec's encoder, set on it by name before it opens, so that the
// figures come from the encode the user makes.

#include <string>
#include <vector>

namespace pellavo::media {

struct TEncoderOption {
    std::string Name; // without the dash and a stream specifier: "b" for "-b:v"
    std::string Value;
};
using TEncoderOptions = std::vector<TEncoderOption>;

// The options of the text, pairs of "-name value" separated by spaces; a usage error text, or
// nothing.
[[nodiscard]] std::string ParseEncoderOptions(const std::string& text, TEncoderOptions& options);

// The options as the user gave them: "-trellis 1 -mbd rd"; "none" for no option.
[[nodiscard]] std::string EncoderOptionsText(const TEncoderOptions& options);

// The options under which a pair's absolute level matters, not only its shape: trellis
// quantisation and the rate-distortion macroblock decision weigh bits against error with a
// multiplier tied to the quantiser scale, not to the matrix, so a pair and its multiple at
// another scale code differently. "-trellis 1 -mbd rd" as given; empty when none is on.
[[nodiscard]] std::string LevelSensitiveOptions(const TEncoderOptions& options);

} // namespace pellavo::media
