/*
 * Reads the path as a binary matrix block and copies its success and error text into the imported
 * pair, always tagged "binary".
 */
#include "core/AnyMatrixFile.h"

#include "core/MatrixFile.h"

namespace pellavo {

TImportedPair ReadPairFromAnyFile(const std::string& path) {
    TImportedPair imported;
    const TMatrixReadResult read = ReadMatrixBlock(path, imported.Pair);
    imported.Ok = read.Ok;
    imported.Error = read.Error;
    imported.Format = "binary";
    return imported;
}

} // namespace pellavo
