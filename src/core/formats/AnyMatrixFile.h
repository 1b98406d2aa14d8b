#pragma once
// A pair read from any file the editor understands without a video library: the 128-byte
// matrix file and the encoders' text formats, recognised by content.

#include "core/formats/EncoderFormats.h"

#include <string>
#include <string_view>

namespace pellavo {

// Text formats are small: a larger file is taken for something else (a video file, say)
// without being read.
constexpr std::size_t MaxMatrixTextSize = 1024 * 1024;

// Recognises the content: an ffmpeg option pair, an x264 CQM file, an mpeg2enc file, 64 values
// of one matrix, delimited text of 16 rows of 8 values, or, for any other content of exactly
// 128 bytes, the 128-byte file. A recognised text with a fault gives its error (Recognised
// true, Ok false); content that is none of these gives the reason (Recognised false).
[[nodiscard]] TImportedPair RecognisePairContent(std::string_view bytes);

// Text pasted from a post, a mail or an encoder's file: what RecognisePairContent reads, but
// never as 128 raw bytes, and then 128 or 64 values with or without labels
// (ParseLabelledValues). A text that is none of these gives the reason, and one longer than
// MaxMatrixTextSize is refused unread, as such a file is.
[[nodiscard]] TImportedPair RecognisePastedText(std::string_view text);

// The same for a file. Special files are refused, and a file too large for any text format is
// not read; both come back unrecognised with the reason.
[[nodiscard]] TImportedPair ReadPairFromAnyFile(const std::string& path);

// Reads the file as the given format, whatever its content looks like. The 128-byte file
// reads as File > Open does: its first 128 bytes, a shorter file failing.
[[nodiscard]] TImportedPair ReadPairAs(const std::string& path, TMatrixFormat format);

} // namespace pellavo
