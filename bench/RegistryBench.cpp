// The encoder registry store on a large Wine hive: listing the matrix key of a 20 MB user.reg
// (read and indexed from cold each time, as on a first store choice) and exporting one value
// into it (locked, changed and saved atomically).
#include "core/stores/RegistryPaths.h"
#include "core/stores/RegistryStore.h"
#include "core/stores/WineRegFile.h"
#include "registry/WineRegistry.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pellavo {
namespace {

namespace fs = std::filesystem;

const TWineTime Moment{1800000000, 0};

// A hive of about `bytes` bytes: the Wine-written fixture (its matrix key holding binary values
// only) followed by many application keys with the usual mix of values.
std::string MakeHive(std::size_t bytes) {
    const fs::path fixtures = fs::path(__FILE__).parent_path() / ".." / "tests" / "data" / "wine";
    std::ifstream in(fixtures / "user.reg", std::ios::binary);
    std::ostringstream fixture;
    fixture << in.rdbuf();
    std::string text = fixture.str();
    for (const char* line : {"\"Comment\"=", "\"Count\"="}) {
        const std::size_t at = text.find(std::string("\n") + line);
        text.erase(at + 1, text.find('\n', at + 1) - at);
    }
    std::string binary(96, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i * 7);
    for (int key = 0; text.size() < bytes; ++key) {
        char path[96];
        std::snprintf(path, sizeof path, "Software\\Vendor %03d\\Application %05d\\Settings",
                      key % 500, key);
        text += "\n" + FormatWineKeyLines(path, Moment);
        text += FormatWineValue("\"Install Path\"",
                                {RegType::String, std::string("C\0:\0\\\0\0\0", 8)});
        text += FormatWineValue("\"Version\"", {RegType::Dword, std::string("\1\2\0\0", 4)});
        text += FormatWineValue("\"Window Placement\"", {RegType::Binary, binary});
        text += FormatWineValue("\"Recent\"", {RegType::MultiString, std::string(10, 'a')});
    }
    return text;
}

// A hive whose retail matrix key holds `count` pairs and nothing else.
std::string MakeMatrixKeyHive(int count) {
    std::string text =
        std::string(WineRegistryHeader) + "\n\n" +
        FormatWineKeyLines("Software\\Custom Technology\\Cinema Craft Encoder SP\\qmat", Moment);
    for (int i = 0; i < count; ++i)
        text += FormatWineValue("\"Pair " + std::to_string(i) + "\"",
                                {RegType::Binary, std::string(128, static_cast<char>(i))});
    return text;
}

class THivePrefix {
public:
    explicit THivePrefix(const std::string& hive) {
        char pattern[] = "/tmp/pellavo-bench-XXXXXX";
        Root = ::mkdtemp(pattern);
        fs::create_directory(Root / "prefix");
        std::ofstream(Root / "prefix" / "user.reg", std::ios::binary) << hive;
    }
    ~THivePrefix() {
        std::error_code ignored;
        fs::remove_all(Root, ignored);
    }
    TWineRegistryOptions Options() const {
        TWineRegistryOptions options;
        options.Prefix = (Root / "prefix").string();
        options.ServerRoots = std::vector<std::string>{(Root / "servers").string()};
        return options;
    }
    std::uintmax_t HiveSize() const { return fs::file_size(Root / "prefix" / "user.reg"); }

private:
    fs::path Root;
};

// Lists the retail matrix key from cold each time: the file is read and indexed again, as on a
// first store choice.
void ListFromCold(benchmark::State& state, const THivePrefix& prefix) {
    std::size_t listed = 0;
    for (auto _ : state) {
        TWineRegistry backend(prefix.Options());
        TRegistryStore store(backend);
        const TRegistryListResult entries = store.List(true, false);
        if (!entries.Ok())
            state.SkipWithError("listing failed");
        listed = entries.Entries.size();
        benchmark::DoNotOptimize(entries.Entries.data());
    }
    state.counters["entries"] = static_cast<double>(listed);
    state.counters["MB"] = static_cast<double>(prefix.HiveSize()) / (1 << 20);
}

void BM_ListMatrixKeyOf20MBHive(benchmark::State& state) {
    ListFromCold(state, THivePrefix(MakeHive(20u << 20)));
}
BENCHMARK(BM_ListMatrixKeyOf20MBHive)->Unit(benchmark::kMillisecond);

// A key of 10,000 pairs: the key is parsed once per listing, not once per value.
void BM_ListMatrixKeyOf10000Values(benchmark::State& state) {
    ListFromCold(state, THivePrefix(MakeMatrixKeyHive(10000)));
}
BENCHMARK(BM_ListMatrixKeyOf10000Values)->Unit(benchmark::kMillisecond);

void BM_ExportOneValueInto20MBHive(benchmark::State& state) {
    const THivePrefix prefix(MakeHive(20u << 20));
    TWineRegistry backend(prefix.Options());
    TRegistryStore store(backend);
    (void)store.List(true, false); // the export dialog lists the key first
    TMatrixPair pair = FlatTemplate;
    for (auto _ : state) {
        ++pair[1];
        pair[1] &= 0x7F;
        if (!store.Write(true, false, "Bench pair", pair, [] { return false; }).Ok())
            state.SkipWithError("export failed");
    }
}
BENCHMARK(BM_ExportOneValueInto20MBHive)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pellavo
