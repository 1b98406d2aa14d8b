#pragma once
// Matrix files (.xcm, .qmatrix, .cqm): exactly the 128 bytes of a pair, nothing else.

#include "core/io/AtomicFile.h"
#include "core/model/Matrix.h"

#include <string>

namespace pellavo {

struct TMatrixReadResult {
    bool Ok = false;
    std::size_t BytesRead = 0;
    std::string Error; // the system's description of the failure
};

// Reads one 128-byte block into `target`. A longer file is read no further. A shorter file
// fails after its bytes have replaced the beginning of `target` ("Read past end of file").
[[nodiscard]] TMatrixReadResult ReadMatrixBlock(const std::string& fileName, TMatrixPair& target);

// Writes the pair as the whole content of the file, atomically.
[[nodiscard]] TWriteResult WriteMatrixBlock(const std::string& fileName, const TMatrixPair& pair);

// "Error reading file "<name>":" CR CR <cause>
[[nodiscard]] std::string ReadErrorMessage(const std::string& fileName, const std::string& cause);
// "Error writing file "<name>":" CR CR <cause>
[[nodiscard]] std::string WriteErrorMessage(const std::string& fileName, const std::string& cause);

// The file name without folder and without extension.
[[nodiscard]] std::string BareFileName(const std::string& path);

extern const char* const ReadPastEndOfFile;

} // namespace pellavo
