// Matrices out of a 1 GB MPEG-2 program stream (video with custom matrices and an audio
// stream): the first pair, which must not read far into the file, and every pair, which reads
// all of it (from the page cache after the first run). The file is made once in the set-up by
// the ffmpeg program and removed at exit; without ffmpeg the benchmarks are skipped.
#include "media/MediaError.h"
#include "media/StreamMatrices.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace pellavo {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t ProgramStreamSize = std::uintmax_t{1} << 30;

class TBigProgramStream {
public:
    TBigProgramStream() {
        const fs::path folder = fs::temp_directory_path();
        const std::string id = std::to_string(::getpid());
        const fs::path clip = folder / ("pellavo-bench-clip-" + id + ".mpg");
        Path = folder / ("pellavo-bench-1gb-" + id + ".mpg");
        const std::string encode =
            "ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi "
            "-i sine=frequency=440 -t 4 -c:v mpeg2video -b:v 8M -g 12 -intra_matrix " +
            Ramp(9) + " -inter_matrix " + Ramp(80) + " -c:a mp2 -f vob '" + clip.string() + "'";
        if (std::system(encode.c_str()) != 0) {
            Error = "ffmpeg could not make the clip (is ffmpeg installed?)";
            return;
        }
        Repeat(clip);
        std::error_code ignored;
        fs::remove(clip, ignored);
    }
    ~TBigProgramStream() {
        std::error_code ignored;
        fs::remove(Path, ignored);
    }
    TBigProgramStream(const TBigProgramStream&) = delete;
    TBigProgramStream& operator=(const TBigProgramStream&) = delete;

    fs::path Path;
    std::string Error;

private:
    static std::string Ramp(int first) {
        std::string values;
        for (int i = 0; i < 64; ++i)
            values += (i ? "," : "") + std::to_string(first + i);
        return values;
    }

    // The clip again and again up to the size: each copy starts with a pack header, so the
    // whole is one program stream to a demuxer.
    void Repeat(const fs::path& clip) {
        std::ifstream in(clip, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        std::ofstream out(Path, std::ios::binary | std::ios::trunc);
        for (std::uintmax_t written = 0; !bytes.empty() && written < ProgramStreamSize;
             written += bytes.size())
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (bytes.empty() || !out.flush())
            Error = "could not write " + Path.string();
    }
};

const TBigProgramStream& BigProgramStream() {
    static const TBigProgramStream stream;
    return stream;
}

void Extract(benchmark::State& state, bool all) {
    const TBigProgramStream& stream = BigProgramStream();
    if (!stream.Error.empty()) {
        state.SkipWithError(stream.Error.c_str());
        return;
    }
    media::QuietLibraryLog();
    for (auto _ : state) {
        const media::TStreamScanResult scan = media::ExtractStreamMatrices(stream.Path, all);
        if (!scan.Ok || scan.Pairs.size() != 1) {
            state.SkipWithError(("no single pair read: " + scan.Error).c_str());
            return;
        }
        benchmark::DoNotOptimize(scan.Pairs.front().Pair.data());
    }
    if (all)
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                static_cast<std::int64_t>(fs::file_size(stream.Path)));
}

void BM_ExtractFirstPairOf1GbProgramStream(benchmark::State& state) {
    Extract(state, false);
}
BENCHMARK(BM_ExtractFirstPairOf1GbProgramStream)->Unit(benchmark::kMillisecond);

void BM_ScanAllPairsOf1GbProgramStream(benchmark::State& state) {
    Extract(state, true);
}
BENCHMARK(BM_ScanAllPairsOf1GbProgramStream)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace pellavo
