// The matrix file formats: each one written from a pair and read back from its text, in memory,
// and a file recognised by content from the disk (page cache), as File > Open and the command
// line read it.
#include "core/formats/AnyMatrixFile.h"
#include "core/formats/EncoderFormats.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace pellavo {
namespace {

TMatrixPair BenchPair() {
    TMatrixPair pair{};
    for (std::size_t i = 0; i < PairSize; ++i)
        pair[i] = static_cast<std::uint8_t>(1 + (i * 37) % 255);
    return pair;
}

constexpr TMatrixFormat Formats[] = {TMatrixFormat::Binary,   TMatrixFormat::Ffmpeg,
                                     TMatrixFormat::Mpeg2enc, TMatrixFormat::X264,
                                     TMatrixFormat::Text,     TMatrixFormat::ValuesIntra};

void BM_Write(benchmark::State& state) {
    const TMatrixFormat format = Formats[state.range(0)];
    const TMatrixPair pair = BenchPair();
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatPairAs(pair, format));
    state.SetLabel(FormatName(format));
}
BENCHMARK(BM_Write)->DenseRange(0, std::size(Formats) - 1);

// Recognition runs the formats' readers in turn, so this is each format's read as a file of
// unknown content gets it.
void BM_Read(benchmark::State& state) {
    const TMatrixFormat format = Formats[state.range(0)];
    const std::string text = FormatPairAs(BenchPair(), format);
    for (auto _ : state) {
        const TImportedPair read = RecognisePairContent(text);
        if (!read.Ok)
            state.SkipWithError(read.Error.c_str());
        benchmark::DoNotOptimize(read.Pair);
    }
    state.SetLabel(FormatName(format));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Read)->DenseRange(0, std::size(Formats) - 1);

void BM_ReadFile(benchmark::State& state) {
    const TMatrixFormat format = Formats[state.range(0)];
    const std::string path =
        (std::filesystem::temp_directory_path() / "pellavo-bench-format").string();
    std::ofstream(path, std::ios::binary) << FormatPairAs(BenchPair(), format);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadPairFromAnyFile(path));
    std::remove(path.c_str());
    state.SetLabel(FormatName(format));
}
BENCHMARK(BM_ReadFile)->DenseRange(0, std::size(Formats) - 1);

// The atomic write: temporary file, flush to the disk, rename.
void BM_WriteFile(benchmark::State& state) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "pellavo-bench-write.cfg").string();
    const TMatrixPair pair = BenchPair();
    for (auto _ : state)
        benchmark::DoNotOptimize(WritePairAs(path, pair, TMatrixFormat::X264));
    std::remove(path.c_str());
}
BENCHMARK(BM_WriteFile);

} // namespace
} // namespace pellavo
