#pragma once
// The quantization matrices a video file was encoded with, read from its stream headers.
// Demuxing is libavformat's; the headers are parsed by the core's own stream readers.

#include "core/model/Matrix.h"
#include "core/streams/StreamMatrixParser.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pellavo::media {

struct TStreamPair {
    TMatrixPair Pair{};
    std::string Codec; // "mpeg1video", "mpeg2video", "mpeg4", "h264", "hevc"
    // Where the first picture using the pair lies: in an elementary stream the byte of its
    // start code, in a container the packet's position; -1 if unknown.
    std::int64_t BytePosition = 0;
    double Seconds = 0;    // that packet's presentation time, or a negative value if unknown
    bool Defaults = false; // the stream carries no matrices: the standard's defaults apply
    std::string Note;      // e.g. what was ignored (chroma or 4x4 lists)
    std::string Damage;    // why decoders refuse the header (a 0 in an MPEG-2 matrix), or empty
    std::vector<TNamedList> Lists; // HEVC: every scaling list in force
};

struct TStreamScanResult {
    bool Ok = false;
    std::string Error;              // why the file could not be read, when !Ok
    std::vector<TStreamPair> Pairs; // every distinct pair in order of first use
    bool CutShort = false;          // the stream has more distinct pairs than are listed
    std::string Note;               // e.g. which of several video streams was read
};

// How far into a file the search for the first header that sets matrices goes: a big file
// without a readable video stream (a transport stream of radio, say) is not read to its end.
constexpr int HeaderSearchLimitMiB = 64;

// Reads the first pair the file's video stream uses, or with `all` every distinct pair. The
// file's packets are read, never decoded; only regular files are opened. Where no pair is found
// in the first `searchLimitMiB` MiB, the search stops there and Error says so.
[[nodiscard]] TStreamScanResult ExtractStreamMatrices(const std::string& path, bool all,
                                                      int searchLimitMiB = HeaderSearchLimitMiB);

} // namespace pellavo::media
