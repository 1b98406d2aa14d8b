#pragma once
// Matrix pairs as delimited text: eight lines of eight numbers per matrix (or one line per
// matrix behind a prefix when written), intra matrix first.

#include "core/model/Matrix.h"

#include <bitset>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace pellavo {

// The bytes that separate numbers on a line when reading.
class SeparatorSet {
public:
    SeparatorSet() = default;
    SeparatorSet(std::initializer_list<char> chars) {
        for (const char c : chars)
            Add(c);
    }
    void Add(char c) { Bits.set(static_cast<unsigned char>(c)); }
    void AddAll(std::string_view chars) {
        for (const char c : chars)
            Add(c);
    }
    [[nodiscard]] bool Contains(char c) const { return Bits.test(static_cast<unsigned char>(c)); }
    [[nodiscard]] bool Empty() const { return Bits.none(); }
    bool operator==(const SeparatorSet& other) const { return Bits == other.Bits; }

private:
    std::bitset<256> Bits;
};

// Space, tab, comma and semicolon: the import options as they start.
[[nodiscard]] SeparatorSet DefaultSeparators();

// Splits one line (without its line end) into fields. A run of separators counts as one and
// makes no empty field; a CR or LF ends a field like a separator. A single or double quote
// starts a quoted stretch up to the next quote of the same kind, in which separators do not
// end the field; the quotes stay in the field.
[[nodiscard]] std::vector<std::string_view> SplitFields(std::string_view line,
                                                        const SeparatorSet& separators);

struct TDelimitedReadResult {
    bool Ok = false;
    TMatrixPair Pair{}; // meaningful only when Ok
    std::string Error;  // why not, when !Ok
};

// Reads a pair from text: every line with eight fields or more is a row (its first eight
// fields, each a number in the accepted form, low eight bits kept); lines with fewer are
// passed over. Rows 0..7 are the intra matrix, rows 8..15 the inter matrix. Lines end at LF,
// with or without a CR before it; the last line counts without a line end. Reading stops
// after the sixteenth row, and the stream is read in pieces, so a huge file costs no memory.
[[nodiscard]] TDelimitedReadResult ReadDelimitedPair(std::istream& in,
                                                     const SeparatorSet& separators);
// A file is read the same way, for at most its first MaxDelimitedFileScan bytes.
constexpr std::size_t MaxDelimitedFileScan = 64u * 1024u * 1024u;
[[nodiscard]] TDelimitedReadResult ReadDelimitedFile(const std::string& path,
                                                     const SeparatorSet& separators);

struct TDelimitedLayout {
    std::string Separator = ","; // written between two numbers, as it stands
    bool Align = false;          // right-align every number in three characters
    bool OneLine = false;        // one line per matrix behind its prefix
    std::string IntraPrefix = "intra_matrix=";
    std::string InterPrefix = "inter_matrix=";
};

// Eight-line layout: 8 intra rows, an empty line, 8 inter rows, every line ended by CR LF.
// One-line layout: intra prefix and 64 numbers, CR LF, inter prefix and 64 numbers, no end.
[[nodiscard]] std::string FormatDelimitedPair(const TMatrixPair& pair,
                                              const TDelimitedLayout& layout);

} // namespace pellavo
