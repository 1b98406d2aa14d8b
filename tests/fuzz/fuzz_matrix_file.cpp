// The matrix file reader on files of any content and size: a file of 128 bytes or more gives
// its first 128 bytes; a shorter one fails with its bytes at the start of the target and the
// target's old bytes behind them. A written pair reads back as it was.

#include "FuzzCheck.h"
#include "core/formats/MatrixFile.h"

#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
std::string ScratchFile(const char* name) {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/pellavo-fuzz-" +
           std::to_string(::getpid()) + "-" + name;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pellavo;
    static const std::string path = ScratchFile("matrix.xcm");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.good());
    }

    TMatrixPair target{};
    for (std::size_t i = 0; i < target.size(); ++i)
        target[i] = static_cast<std::uint8_t>(0xA5 ^ i);
    const TMatrixPair before = target;

    const TMatrixReadResult read = ReadMatrixBlock(path, target);
    const std::size_t expected = std::min(size, PairSize);
    FUZZ_CHECK(read.BytesRead == expected);
    FUZZ_CHECK(read.Ok == (size >= PairSize));
    FUZZ_CHECK(read.Ok == read.Error.empty());
    if (!read.Ok)
        FUZZ_CHECK(read.Error == ReadPastEndOfFile);
    FUZZ_CHECK(expected == 0 || std::memcmp(target.data(), data, expected) == 0);
    FUZZ_CHECK(
        std::memcmp(target.data() + expected, before.data() + expected, PairSize - expected) == 0);

    if (read.Ok) {
        const TWriteResult written = WriteMatrixBlock(path, target);
        FUZZ_CHECK(written.Ok);
        TMatrixPair again{};
        const TMatrixReadResult reread = ReadMatrixBlock(path, again);
        FUZZ_CHECK(reread.Ok && again == target);
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        FUZZ_CHECK(static_cast<std::size_t>(in.tellg()) == PairSize);
    }
    return 0;
}
