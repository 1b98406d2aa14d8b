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

// The same for a file that ReadPairFromAnyFile read already and did not recognise (`read`),
// which is not read as a matrix file again.
[[nodiscard]] TImportedPair ReadPairFromVideo(const std::string& path, const TImportedPair& read);

} // namespace pellavo::media
