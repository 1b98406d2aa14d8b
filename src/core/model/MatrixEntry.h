#pragma once
// One named pair of an encoder store (registry list, INI file, text file).

#include "core/model/Matrix.h"

#include <string>

namespace pellavo {

struct TMatrixEntry {
    // The name as the store holds it: bytes as read (UTF-8, or a Windows code page for INI files
    // that the encoder wrote), written back as they are.
    std::string Name;
    // The store marks the entry as a program default; only the INI store sets it.
    bool ReadOnly = false;
    // A reader that fills fewer than 128 bytes leaves the rest zero.
    TMatrixPair Pair{};
};

} // namespace pellavo
