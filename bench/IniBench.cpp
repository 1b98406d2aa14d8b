// The encoder's INI file near the size cap, loaded and listed as the import and export dialogs
// do: the time, and the peak memory against the file's size.
#include "AllocationCounter.h"

#include "core/formats/IniDocument.h"
#include "core/stores/IniMatrixStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace pellavo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t FileSize = 60u << 20;

class TIniFile {
public:
    // A file of about FileSize bytes: `head`, then `line(i)` for i = 0, 1, ... until full.
    TIniFile(const std::string& head, const std::function<std::string(std::size_t)>& line) {
        char pattern[] = "/tmp/pellavo-ini-bench-XXXXXX";
        Root = ::mkdtemp(pattern);
        std::ofstream out(Path(), std::ios::binary);
        out << head;
        std::size_t size = head.size();
        for (std::size_t i = 0; size < FileSize; ++i) {
            const std::string text = line(i);
            out << text;
            size += text.size();
        }
    }
    ~TIniFile() {
        std::error_code ignored;
        fs::remove_all(Root, ignored);
    }
    [[nodiscard]] std::string Path() const { return (Root / "TMPGEnc.ini").string(); }

private:
    fs::path Root;
};

// Loads and lists the file as a store choice does, reporting peak memory per file byte.
void LoadAndList(benchmark::State& state, const TIniFile& file) {
    std::size_t listed = 0;
    double peakRatio = 0;
    for (auto _ : state) {
        const std::size_t before = bench::LiveBytes();
        bench::ResetPeak();
        const TIniLoadResult loaded = LoadIniFile(file.Path());
        if (!loaded.Ok)
            state.SkipWithError(loaded.Error.c_str());
        const TIniEntriesResult read = ReadIniEntries(loaded.Document);
        listed = read.Entries.size();
        peakRatio = static_cast<double>(bench::PeakBytes() - before) /
                    static_cast<double>(fs::file_size(file.Path()));
        benchmark::DoNotOptimize(read.Entries.data());
    }
    state.counters["entries"] = static_cast<double>(listed);
    state.counters["peak_per_file_byte"] = peakRatio;
    state.counters["file_MB"] = static_cast<double>(fs::file_size(file.Path())) / (1 << 20);
}

void BM_LoadIniOf60MBBlankLines(benchmark::State& state) {
    const TIniFile file("[Tools.QuantizeMatrix]\r\nCount=1\r\nName0=\"A\"\r\n",
                        [](std::size_t) { return std::string("\r\n"); });
    LoadAndList(state, file);
}
BENCHMARK(BM_LoadIniOf60MBBlankLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// Millions of named entries: the list stops at its cap.
void BM_LoadIniOf60MBOfEntries(benchmark::State& state) {
    const TIniFile file("[Tools.QuantizeMatrix]\r\nCount=2000000000\r\n", [](std::size_t i) {
        return "Name" + std::to_string(i) + "=\"E" + std::to_string(i) + "\"\r\n";
    });
    LoadAndList(state, file);
}
BENCHMARK(BM_LoadIniOf60MBOfEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

// The list's section among a file of other sections with short keys, each line its own key.
void BM_LoadIniOf60MBOfOtherSections(benchmark::State& state) {
    const TIniFile file("[Tools.QuantizeMatrix]\r\nCount=1\r\nName0=\"A\"\r\n", [](std::size_t i) {
        return (i % 8 == 0 ? "[S" + std::to_string(i) + "]\r\n" : "") + "K" + std::to_string(i) +
               "=1\r\n";
    });
    LoadAndList(state, file);
}
BENCHMARK(BM_LoadIniOf60MBOfOtherSections)->Unit(benchmark::kMillisecond)->Iterations(3);

// The worst for the index: every line a distinct short key of the list's own section.
void BM_LoadIniOf60MBOfKeysInTheListSection(benchmark::State& state) {
    const TIniFile file("[Tools.QuantizeMatrix]\r\nCount=1\r\nName0=\"A\"\r\n",
                        [](std::size_t i) { return "K" + std::to_string(i) + "=\r\n"; });
    LoadAndList(state, file);
}
BENCHMARK(BM_LoadIniOf60MBOfKeysInTheListSection)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace pellavo
