// Plain values: a file of the 64 values of one matrix, and numbers as people quote them, with or
// without words naming the matrix.

#include "core/formats/EncoderFormatParts.h"

#include <algorithm>
#include <array>

namespace pellavo {

using namespace encoder_text;

TImportedPair ParseMatrixValues(std::string_view text) {
    const std::vector<TWord> words = Words(text);
    TImportedPair result;
    result.Format = "values";
    result.OneMatrix = true;
    // Recognised when there is at least one word and every word is only digits. A file of 63
    // numbers is therefore recognised yet still fails on its count below.
    result.Recognised =
        !words.empty() && std::all_of(words.begin(), words.end(), [](const TWord& word) {
            return std::all_of(word.Text.begin(), word.Text.end(), IsDigit);
        });
    if (!result.Recognised) {
        result.Error = "not 64 whitespace-separated values";
        return result;
    }
    if (words.size() != 64) {
        TImportedPair failed =
            Failed(std::to_string(words.size()) + " values; a one-matrix file holds 64", "values");
        failed.OneMatrix = true;
        return failed;
    }
    // The inter half keeps the MPEG template's values. The 64 values fill the intra half, where
    // PlaceSingleMatrix can later move them.
    result.Pair = MpegTemplate;
    for (std::size_t i = 0; i < 64; ++i) {
        int value = 0;
        // The message names the value 1-based at its own line, so the fifth word is reported as
        // "value 5".
        if (std::string problem = ValueProblem(words[i].Text, value); !problem.empty()) {
            TImportedPair failed =
                Failed(AtLine(words[i].Line, "value " + std::to_string(i + 1), problem), "values");
            failed.OneMatrix = true;
            return failed;
        }
        result.Pair[IntraOffset + i] = static_cast<std::uint8_t>(value);
    }
    result.Ok = true;
    return result;
}

// Labelled values: 128 or 64 numbers with optional words naming the matrix

namespace {

// Brackets and punctuation split words just as blanks do, so "intra: {8, 16}" yields the words
// "intra", "8" and "16".
bool IsListSeparator(char c) {
    return IsWhiteSpace(c) || c == ',' || c == ';' || c == ':' || c == '=' || c == '[' ||
           c == ']' || c == '{' || c == '}' || c == '(' || c == ')';
}

std::string LowerCase(std::string_view word) {
    std::string lower(word);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

// 1 for a word naming the inter matrix, 0 for one naming the intra matrix, -1 for others.
int LabelledHalf(std::string_view word) {
    const std::string lower = LowerCase(word);
    // These are substring tests, and the inter test comes first. "non-intra" holds both "non" and
    // "intra" but counts as inter, while "Intra_matrix" counts as intra.
    if (lower.find("inter") != std::string::npos || lower.find("non") != std::string::npos)
        return 1;
    return lower.find("intra") != std::string::npos ? 0 : -1;
}

// Numbers before any label go to Unlabelled. Halves[0] is intra and Halves[1] is inter.
struct TLabelledValues {
    std::vector<std::uint8_t> Unlabelled;
    std::array<std::vector<std::uint8_t>, 2> Halves;
    bool Labelled = false;
};

// The values under their labels, or false when a number is outside 1..255.
bool SplitLabelledValues(std::string_view text, TLabelledValues& values) {
    // Numbers go to the vector of the last label seen, and a repeated label appends to the same
    // half. A word that is neither a number nor a label is passed over. A single out-of-range
    // number rejects the whole text.
    std::vector<std::uint8_t>* target = &values.Unlabelled;
    for (std::size_t i = 0; i < text.size();) {
        if (IsListSeparator(text[i])) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < text.size() && !IsListSeparator(text[i]))
            ++i;
        const std::string_view word = text.substr(begin, i - begin);
        int value = 0;
        if (std::all_of(word.begin(), word.end(), IsDigit)) {
            if (!ValueProblem(word, value).empty())
                return false;
            target->push_back(static_cast<std::uint8_t>(value));
        } else if (const int half = LabelledHalf(word); half >= 0) {
            target = &values.Halves[static_cast<std::size_t>(half)];
            values.Labelled = true;
        }
    }
    return true;
}

} // namespace

TImportedPair ParseLabelledValues(std::string_view text) {
    TImportedPair result;
    result.Format = "values";
    TLabelledValues values;
    if (!SplitLabelledValues(text, values)) {
        result.Error = "a value outside 1..255";
        return result;
    }
    auto& [intra, inter] = values.Halves;
    // Without labels, 128 numbers fill the whole pair and 64 fill its first matrix. Any other
    // count counts as recognised but fails, for example "100 values; a pair takes 128, one matrix
    // 64".
    if (!values.Labelled) {
        if (values.Unlabelled.size() == PairSize) {
            std::copy(values.Unlabelled.begin(), values.Unlabelled.end(), result.Pair.begin());
            result.Format = "text";
        } else if (values.Unlabelled.size() == MatrixSize) {
            result.Pair = MpegTemplate;
            std::copy(values.Unlabelled.begin(), values.Unlabelled.end(), result.Pair.begin());
            result.OneMatrix = true;
        } else {
            result.Error = std::to_string(values.Unlabelled.size()) +
                           " values; a pair takes 128, one matrix 64";
            result.Recognised = true;
            return result;
        }
    } else {
        // With labels, no number may come before the first label, and each half must hold 0 or 64
        // values with at least one half given. Only intra given yields "values-intra", with the
        // inter half from the template.
        const auto fits = [](std::size_t count) { return count == 0 || count == MatrixSize; };
        if (!values.Unlabelled.empty() || !fits(intra.size()) || !fits(inter.size()) ||
            intra.size() + inter.size() == 0) {
            result.Error = "not 64 values under each label";
            return result;
        }
        result.Pair = MpegTemplate;
        std::copy(intra.begin(), intra.end(), result.Pair.begin() + IntraOffset);
        std::copy(inter.begin(), inter.end(), result.Pair.begin() + InterOffset);
        if (intra.empty() != inter.empty())
            result.Format = intra.empty() ? "values-inter" : "values-intra";
        else
            result.Format = "text";
    }
    result.Ok = true;
    result.Recognised = true;
    return result;
}

// Acts only on one-matrix results. The flag is cleared and the format names the half even when
// parsing failed, so the failure is reported under that label.
void PlaceSingleMatrix(TImportedPair& imported, bool asInter) {
    if (!imported.OneMatrix)
        return;
    imported.OneMatrix = false;
    imported.Format = asInter ? "values-inter" : "values-intra";
    if (!imported.Ok)
        return;
    if (asInter) {
        // The values move from intra to inter, and the intra half is then refilled with the
        // template's intra values.
        std::copy_n(imported.Pair.begin() + IntraOffset, MatrixSize,
                    imported.Pair.begin() + InterOffset);
        std::copy_n(MpegTemplate.begin() + IntraOffset, MatrixSize,
                    imported.Pair.begin() + IntraOffset);
    } else {
        std::copy_n(MpegTemplate.begin() + InterOffset, MatrixSize,
                    imported.Pair.begin() + InterOffset);
    }
    imported.Notes.push_back(std::string("one matrix: the ") + (asInter ? "intra" : "inter") +
                             " matrix is the MPEG default");
}

std::string FormatMatrixValues(const TMatrix& matrix) {
    TMatrixPair pair{};
    // The matrix sits in the inter half of a zeroed pair for PairForMpegEncoders, and only that
    // half is printed, with blanks between values.
    std::copy(matrix.begin(), matrix.end(), pair.begin() + InterOffset);
    const TMatrixPair shown = PairForMpegEncoders(pair);
    return MatrixRows(shown.data() + InterOffset, " ");
}

std::string FormatLabelledPair(const TMatrixPair& pair) {
    const TMatrixPair shown = PairForMpegEncoders(pair);
    std::string out;
    for (std::size_t half = 0; half < 2; ++half) {
        out += half == 0 ? "Intra matrix:\n" : "\nInter matrix:\n";
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                const std::string value =
                    std::to_string(shown[half * MatrixSize + CellIndex(row, column)]);
                // The first column is right-aligned to 3 characters and the others to 4. A row
                // starting 8, 16 prints as "  8  16".
                out += std::string(column == 0 ? 3 - value.size() : 4 - value.size(), ' ') + value;
            }
            out += "\n";
        }
    }
    return out;
}

} // namespace pellavo
