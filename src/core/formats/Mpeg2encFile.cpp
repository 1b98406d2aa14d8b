// mpeg2enc's matrix file (-K file=NAME): 16 lines of 8 comma-separated values, intra first, as
// mpeg2enc reads them with fgets() into 80 bytes and sscanf("%hu,...") per line.

#include "core/formats/EncoderFormatParts.h"

#include <algorithm>
#include <optional>

namespace pellavo {

using namespace encoder_text;

namespace {

std::vector<TFgetsPiece> Mpeg2encPieces(std::string_view text) {
    return FgetsPieces(text, 80);
}

// A row of mpeg2enc's shape with blanks where mpeg2enc wants commas: 8 numbers, no comma.
bool BlankSeparatedRow(std::string_view text) {
    if (text.find_first_not_of("0123456789 \t\r") != std::string_view::npos)
        return false;
    std::size_t numbers = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        numbers += IsDigit(text[i]) && (i == 0 || !IsDigit(text[i - 1]));
    return numbers == 8;
}

// One value as "%hu" reads it: blanks, a sign, digits; the text of the number, or nothing.
std::optional<std::string_view> ScanNumber(std::string_view text, std::size_t& at) {
    while (at < text.size() && IsWhiteSpace(text[at]))
        ++at;
    const std::size_t begin = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    const std::size_t digits = at;
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    if (at == digits) {
        at = begin;
        return std::nullopt;
    }
    return text.substr(begin, at - begin);
}

struct TRowProblem {
    std::string Column; // " column N" where one value is at fault, else empty
    std::string Problem;
};

// Why mpeg2enc would not read the line as 8 values of 1..255; anything after the eighth value
// is ignored, as sscanf() ignores it.
TRowProblem Mpeg2encRowProblem(std::string_view text, std::uint8_t* values) {
    if (text == "\r")
        return {{}, "an empty line that ends in CR LF, which mpeg2enc does not take for empty"};
    if (TrimWhiteSpace(text).empty())
        return {{}, "a line of blanks, which mpeg2enc does not take for empty"};
    if (TrimWhiteSpace(text).front() == '#')
        return {{}, "a comment that does not start in the first column"};
    std::size_t at = 0;
    for (std::size_t column = 0; column < 8; ++column) {
        const std::string columnName = " column " + std::to_string(column);
        if (column > 0 && (at >= text.size() || text[at] != ',')) {
            if (BlankSeparatedRow(text))
                return {{}, "values separated by blanks; mpeg2enc takes commas between them"};
            if (TrimWhiteSpace(text.substr(at)).empty())
                return {{}, std::to_string(column) + " values; a row takes 8"};
            return {columnName,
                    Quoted(TrimWhiteSpace(text.substr(at))) + " stands where a comma belongs"};
        }
        at += column > 0;
        const std::optional<std::string_view> number = ScanNumber(text, at);
        if (!number) {
            const std::string_view rest = TrimWhiteSpace(text.substr(at, text.find(',', at) - at));
            return {columnName, rest.empty() ? std::string("a value is missing")
                                             : Quoted(rest) + " is not a whole number"};
        }
        const std::string_view digits = number->front() == '+' ? number->substr(1) : *number;
        if (digits.front() == '-')
            return {columnName, std::string(digits) + " is outside 1..255"};
        int value = 0;
        if (std::string problem = ValueProblem(digits, value); !problem.empty())
            return {columnName, problem};
        values[column] = static_cast<std::uint8_t>(value);
    }
    return {};
}

} // namespace

TImportedPair ParseMpeg2encFile(std::string_view text) {
    TImportedPair result;
    result.Format = "mpeg2enc";
    const std::vector<TFgetsPiece> pieces = Mpeg2encPieces(text);
    result.Recognised = std::any_of(pieces.begin(), pieces.end(), [](const TFgetsPiece& piece) {
        std::uint8_t values[8] = {};
        return Mpeg2encRowProblem(piece.Text, values).Problem.empty() ||
               BlankSeparatedRow(piece.Text);
    });
    if (!result.Recognised) {
        result.Error = "not 16 lines of 8 comma-separated values";
        return result;
    }
    std::size_t rowsRead = 0;
    for (const TFgetsPiece& piece : pieces) {
        if (piece.Text.empty() || piece.Text.front() == '#')
            continue; // mpeg2enc passes over a line feed alone and a "#" in the first column
        std::uint8_t values[8] = {};
        TRowProblem row = Mpeg2encRowProblem(piece.Text, values);
        if (piece.Continued && !row.Problem.empty())
            row = {{}, "more than 79 characters: mpeg2enc reads the rest as a line of its own"};
        // mpeg2enc stops at the first line it cannot read, and takes the file if its 16 rows
        // are complete by then.
        if (!row.Problem.empty() && rowsRead == 16) {
            result.Notes.push_back(
                AtLine(piece.Line, "end", "mpeg2enc stops reading here: " + row.Problem));
            break;
        }
        if (!row.Problem.empty()) {
            const std::string field = piece.Continued
                                          ? std::string("length")
                                          : std::string(MatrixLabel(rowsRead / 8)) + " row " +
                                                std::to_string(rowsRead % 8) + row.Column;
            return Failed(AtLine(piece.Line, field, row.Problem), "mpeg2enc");
        }
        if (rowsRead < 16)
            std::copy_n(values, 8, result.Pair.begin() + static_cast<std::ptrdiff_t>(8 * rowsRead));
        ++rowsRead;
    }
    if (rowsRead != 16)
        return Failed(std::to_string(rowsRead) +
                          " rows of values; the file takes 16 (8 intra, then 8 non-intra)",
                      "mpeg2enc");
    result.Ok = true;
    return result;
}

std::string FormatMpeg2encFile(const TMatrixPair& pair) {
    const TMatrixPair shown = PairForMpegEncoders(pair);
    return "# mpeg2enc -K file=NAME: 8 rows intra, then 8 rows non-intra\n" +
           MatrixRows(shown.data() + IntraOffset, ",") +
           MatrixRows(shown.data() + InterOffset, ",");
}

std::string encoder_text::Mpeg2encMismatch(std::string_view text) {
    // Rows of 8 values with commas are the editor's own delimited text too (which ends its
    // lines with CR LF and parts the matrices with an empty line, as mpeg2enc does not take
    // them); only blanks where mpeg2enc wants commas, or mpeg2enc's "#" comments, tell a file
    // meant for mpeg2enc.
    const TImportedPair mpeg2enc = ParseMpeg2encFile(text);
    const std::vector<TFgetsPiece> pieces = Mpeg2encPieces(text);
    const bool meantForMpeg2enc =
        std::any_of(pieces.begin(), pieces.end(), [](const TFgetsPiece& piece) {
            return BlankSeparatedRow(piece.Text) || TrimWhiteSpace(piece.Text).substr(0, 1) == "#";
        });
    if (mpeg2enc.Recognised && !mpeg2enc.Ok && meantForMpeg2enc)
        return "mpeg2enc would not read this file: " + mpeg2enc.Error +
               "; mpeg2enc would encode with its default matrices instead";
    return {};
}

} // namespace pellavo
