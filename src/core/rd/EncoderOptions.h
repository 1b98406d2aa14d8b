#pragma once
// The encoder's settings as a user gives them to ffmpeg ("-trellis 1 -mbd rd -g 15 -bf 2"):
// each an AVOption of libavcodec's encoder, set on it by name before it opens, so that the
// figures come from the encode the user makes.

#include "core/rd/CandidatePairs.h"

#include <optional>
#include <string>
#include <vector>

namespace pellavo {

struct TEncoderOption {
    std::string Name; // without the dash and a stream specifier: "b" for "-b:v"
    std::string Value;
};
using TEncoderOptions = std::vector<TEncoderOption>;

[[nodiscard]] inline bool operator==(const TEncoderOption& a, const TEncoderOption& b) {
    return a.Name == b.Name && a.Value == b.Value;
}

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

// The encoders whose streams carry the pair: libavcodec's MPEG-2 encoder, its MPEG-4 part 2
// encoder with MPEG quantisation (-mpeg_quant 1), and libxvid.
enum class TCodec { Mpeg2, Mpeg4, Xvid };

// As the command line names them: "mpeg2", "mpeg4", "xvid".
[[nodiscard]] const char* CodecName(TCodec codec);
[[nodiscard]] std::optional<TCodec> CodecOfName(const std::string& name);
// The standard the stream follows: "MPEG-2", "MPEG-4 part 2".
[[nodiscard]] const char* CodecStandard(TCodec codec);
// The encoder in words: "MPEG-4 part 2 (libavcodec mpeg4, -mpeg_quant 1)".
[[nodiscard]] std::string CodecDescription(TCodec codec);

// The built-in candidates for the codec's streams, its standard's defaults first.
[[nodiscard]] inline const std::array<TCandidateTable, 5>& CandidateTables(TCodec codec) {
    return codec == TCodec::Mpeg2 ? BuiltInCandidates : Mpeg4Candidates;
}

// The encoder as the user sets it up for the preview: the codec and its options.
struct TEncoderSetup {
    TCodec Codec = TCodec::Mpeg2;
    TEncoderOptions Options;
};

[[nodiscard]] inline bool operator==(const TEncoderSetup& a, const TEncoderSetup& b) {
    return a.Codec == b.Codec && a.Options == b.Options;
}

} // namespace pellavo
