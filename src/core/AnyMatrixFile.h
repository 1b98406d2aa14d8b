#pragma once
// A pair read from any file the editor understands without a video library: the 128-byte
// matrix file and the encoders' text formats, recognised by content.

#include "core/Matrix.h"

#include <string>
#include <vector>

namespace pellavo {

struct TImportedPair {
    bool Ok = false;
    TMatrixPair Pair{};
    std::string Format;             // the format's command-line name: "binary", "ffmpeg", ...
    std::string Error;              // when !Ok: what is wrong, naming line and field
    std::vector<std::string> Notes; // what was read but not used, e.g. x264's 4x4 lists
};

[[nodiscard]] TImportedPair ReadPairFromAnyFile(const std::string& path);

} // namespace pellavo
