#pragma once
// Any file a pair is imported from: a matrix file recognised by its content, else a video file,
// whose stream gives the first pair it uses.

#include "core/formats/AnyMatrixFile.h"

#include <string>

namespace pellavo::media {

// As ReadPairFromAnyFile, and for a regular file that no matrix format describes, the first
// pair of its video stream (Format "video (<codec>)"). When neither reads, Error gives both
// reasons.
[[nodiscard]] TImportedPair ReadPairFromAnyFileOrVideo(const std::string& path);

} // namespace pellavo::media
