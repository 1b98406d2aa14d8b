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

// Numbers as a spreadsheet or a post gives them: comma-separated values, on one long line or
// in lines of 16 values, `bytes` bytes in all.
std::string NumbersText(std::size_t bytes, bool oneLine) {
    std::string text;
    text.reserve(bytes + 8);
    for (std::size_t i = 1; text.size() < bytes; ++i)
        text += std::to_string(1 + i % 255) + (!oneLine && i % 16 == 0 ? ",\n" : ",");
    text.resize(bytes);
    return text;
}

// The readers on a large text, as the paste and a file of unknown content get it, up to beyond
// what a matrix file may hold: the complexity line tells how the work grows with the size.
void BM_RecogniseLargeText(benchmark::State& state, bool oneLine) {
    const std::string text = NumbersText(static_cast<std::size_t>(state.range(0)), oneLine);
    for (auto _ : state)
        benchmark::DoNotOptimize(RecognisePairContent(text));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_RecogniseLargeText, one_line, true)
    ->RangeMultiplier(2)
    ->Range(128 << 10, 4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_CAPTURE(BM_RecogniseLargeText, lines_of_16, false)
    ->RangeMultiplier(2)
    ->Range(128 << 10, 4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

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
