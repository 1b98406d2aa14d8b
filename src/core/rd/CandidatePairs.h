#pragma once
// The pairs a clip's own pair is measured against: the MPEG-2 defaults, flat 16 and the pairs
// built into mpeg2enc (mjpegtools); for MPEG-4 part 2 streams its own defaults first.

#include "core/model/Matrix.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pellavo {

struct TCandidateTable {
    const char* Name;
    const char* Description;
    TMatrixPair Pair;
};

// A pair that is measured, ranked or designed against, under the name it is shown by.
struct TCandidatePair {
    std::string Name;
    TMatrixPair Pair{};
};

namespace detail {

// mpeg2enc's -K tables as its streams carry them, read back out of the sequence headers of
// streams mpeg2enc 2.1 wrote ("mpeg2enc -f 3 -b 4000 -K kvcd", "-K tmpgenc", "-K hi-res"), row
// by row. -K tmpgenc keeps the default intra matrix (its inter matrix is the one MPEG-4 part 2
// takes by default), -K hi-res the default inter matrix.
constexpr std::array<std::uint8_t, 64> KvcdIntra = {
    8,  9,  12, 22, 26, 27, 29, 34, //
    9,  10, 14, 26, 27, 29, 34, 37, //
    12, 14, 18, 27, 29, 34, 37, 38, //
    22, 26, 27, 31, 36, 37, 38, 40, //
    26, 27, 29, 36, 39, 38, 40, 48, //
    27, 29, 34, 37, 38, 40, 48, 58, //
    29, 34, 37, 38, 40, 48, 58, 69, //
    34, 37, 38, 40, 48, 58, 69, 79, //
};
constexpr std::array<std::uint8_t, 64> KvcdInter = {
    16, 18, 20, 22, 24, 26, 28, 30, //
    18, 20, 22, 24, 26, 28, 30, 32, //
    20, 22, 24, 26, 28, 30, 32, 34, //
    22, 24, 26, 30, 32, 32, 34, 36, //
    24, 26, 28, 32, 34, 34, 36, 38, //
    26, 28, 30, 32, 34, 36, 38, 40, //
    28, 30, 32, 34, 36, 38, 42, 42, //
    30, 32, 34, 36, 38, 40, 42, 44, //
};
constexpr std::array<std::uint8_t, 64> HiResIntra = {
    8,  16, 18, 20, 24, 25, 26, 30, //
    16, 16, 20, 23, 25, 26, 30, 30, //
    18, 20, 22, 24, 26, 28, 29, 31, //
    20, 21, 23, 24, 26, 28, 31, 31, //
    21, 23, 24, 25, 28, 30, 30, 33, //
    23, 24, 25, 28, 30, 30, 33, 36, //
    24, 25, 26, 29, 29, 31, 34, 38, //
    25, 26, 28, 29, 31, 34, 38, 42, //
};

constexpr TMatrixPair MakePair(const std::array<std::uint8_t, 64>& intra,
                               const std::array<std::uint8_t, 64>& inter) {
    TMatrixPair pair{};
    for (std::size_t i = 0; i < MatrixSize; ++i) {
        pair[IntraOffset + i] = intra[i];
        pair[InterOffset + i] = inter[i];
    }
    pair[IntraOffset] = IntraDcValue;
    return pair;
}

constexpr std::array<std::uint8_t, 64> Uniform(std::uint8_t value) {
    std::array<std::uint8_t, 64> matrix{};
    for (std::uint8_t& entry : matrix)
        entry = value;
    return matrix;
}

} // namespace detail

// Each list starts with its standard's defaults.
constexpr std::size_t Mpeg2DefaultsCandidate = 0;
constexpr std::size_t DefaultsCandidate = 0;

constexpr std::array<TCandidateTable, 5> BuiltInCandidates = {{
    {"mpeg2-default", "the MPEG-2 default matrices (ISO/IEC 13818-2)", MpegTemplate},
    {"flat16", "every entry 16, intra DC 8",
     detail::MakePair(detail::Uniform(16), detail::Uniform(16))},
    {"kvcd", "mpeg2enc -K kvcd", detail::MakePair(detail::KvcdIntra, detail::KvcdInter)},
    {"tmpgenc", "mpeg2enc -K tmpgenc",
     detail::MakePair(detail::Mpeg2DefaultIntra, detail::Mpeg4DefaultInter)},
    {"hi-res", "mpeg2enc -K hi-res", detail::MakePair(detail::HiResIntra, detail::Uniform(16))},
}};

// For MPEG-4 part 2 streams (MPEG quantisation): its defaults, then the pairs above that an
// MPEG-4 encoder is given as often; tmpgenc, half MPEG-4's defaults, is left out.
constexpr std::array<TCandidateTable, 5> Mpeg4Candidates = {{
    {"mpeg4-default", "the MPEG-4 part 2 default matrices (ISO/IEC 14496-2)",
     detail::MakePair(detail::Mpeg4DefaultIntra, detail::Mpeg4DefaultInter)},
    BuiltInCandidates[1],
    {"mpeg2-default", "the MPEG-2 default matrices (ISO/IEC 13818-2)", MpegTemplate},
    BuiltInCandidates[2],
    BuiltInCandidates[4],
}};

// The tables as candidates, in their order.
template <std::size_t Count>
[[nodiscard]] std::vector<TCandidatePair>
CandidatePairsOf(const std::array<TCandidateTable, Count>& tables) {
    std::vector<TCandidatePair> candidates;
    for (const TCandidateTable& table : tables)
        candidates.push_back({table.Name, table.Pair});
    return candidates;
}

} // namespace pellavo
