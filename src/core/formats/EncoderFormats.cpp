#include "core/formats/EncoderFormats.h"

#include "core/formats/DelimitedText.h"
#include "core/formats/MatrixFile.h"
#include "core/streams/H264ParameterSets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace pellavo {

namespace {

constexpr std::array<std::pair<TMatrixFormat, const char*>, 7> FormatNames = {{
    {TMatrixFormat::Binary, "binary"},
    {TMatrixFormat::Ffmpeg, "ffmpeg"},
    {TMatrixFormat::Mpeg2enc, "mpeg2enc"},
    {TMatrixFormat::X264, "x264"},
    {TMatrixFormat::Text, "text"},
    {TMatrixFormat::ValuesIntra, "values-intra"},
    {TMatrixFormat::ValuesInter, "values-inter"},
}};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view Trim(std::string_view text) {
    constexpr const char* Blanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

// A field as a message quotes it: short, and never more than one line.
std::string Quoted(std::string_view field) {
    constexpr std::size_t Longest = 24;
    return "\"" + std::string(field.substr(0, Longest)) + (field.size() > Longest ? "...\"" : "\"");
}

// The value of a matrix field of decimal digits, or why it is none.
std::string ValueProblem(std::string_view field, int& value) {
    if (field.empty())
        return "a value is missing";
    if (!std::all_of(field.begin(), field.end(), IsDigit))
        return Quoted(field) + " is not a whole number";
    const std::string_view significant =
        field.substr(std::min(field.find_first_not_of('0'), field.size() - 1));
    if (significant.size() > 3)
        return Quoted(field) + " is outside 1..255";
    value = std::stoi(std::string(significant));
    if (value < 1 || value > 255)
        return std::to_string(value) + " is outside 1..255";
    return {};
}

std::string AtLine(int line, const std::string& field, const std::string& problem) {
    return "line " + std::to_string(line) + ", " + field + ": " + problem;
}

TImportedPair Failed(std::string error, const char* format) {
    TImportedPair result;
    result.Format = format;
    result.Recognised = true;
    result.Error = std::move(error);
    return result;
}

int LineAt(std::string_view text, std::size_t offset) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

std::string JoinValues(const std::uint8_t* values, const char* separator, std::size_t from,
                       std::size_t count) {
    std::string out;
    for (std::size_t i = from; i < from + count; ++i) {
        if (i > from)
            out += separator;
        out += std::to_string(values[i]);
    }
    return out;
}

// Eight lines of eight values, each line ended by a line feed.
std::string MatrixRows(const std::uint8_t* matrix, const char* separator) {
    std::string out;
    for (std::size_t row = 0; row < 8; ++row)
        out += JoinValues(matrix, separator, 8 * row, 8) + "\n";
    return out;
}

const char* MatrixLabel(std::size_t half) {
    return half == 0 ? "intra" : "inter";
}

// ---------------------------------------------------------------------------------------------
// ffmpeg: -intra_matrix and -inter_matrix, each followed by one word of 64 comma-separated values

// The words of a text, split at blanks. With `shellQuotes`, as a shell makes them of a command
// line: a stretch in single or double quotes (as people paste "8, 16, ...") belongs to the
// word, without its quotes.
struct TWord {
    std::string Text;
    int Line = 1;
};

std::vector<TWord> Words(std::string_view text, bool shellQuotes = false) {
    std::vector<TWord> words;
    int line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            line += text[i++] == '\n';
            continue;
        }
        TWord word{{}, line};
        while (i < text.size() && !IsBlank(text[i])) {
            const char quote = text[i];
            if (!shellQuotes || (quote != '"' && quote != '\'')) {
                word.Text += text[i++];
                continue;
            }
            const std::size_t close = std::min(text.find(quote, i + 1), text.size());
            const std::string_view quoted = text.substr(i + 1, close - i - 1);
            line += static_cast<int>(std::count(quoted.begin(), quoted.end(), '\n'));
            word.Text += quoted;
            i = close + 1;
        }
        words.push_back(std::move(word));
    }
    return words;
}

// 0 for -intra_matrix, 1 for -inter_matrix (with or without a stream specifier), -1 else.
int FfmpegOption(std::string_view word) {
    const std::string_view names[] = {"-intra_matrix", "-inter_matrix"};
    for (int half = 0; half < 2; ++half) {
        const std::string_view name = names[half];
        if (word.substr(0, name.size()) == name &&
            (word.size() == name.size() || word[name.size()] == ':'))
            return half;
    }
    return -1;
}

// Reads one option's value into the half of the pair; gives the error, or nothing. As ffmpeg
// reads the list, blanks may stand around a value and a comma may follow the last one.
std::string ReadFfmpegList(const TWord& option, const TWord* value, std::uint8_t* target) {
    const std::string field(option.Text);
    if (!value || FfmpegOption(value->Text) >= 0)
        return AtLine(option.Line, field, "no values follow");
    const std::string_view list = value->Text;
    std::size_t count = 0;
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = list.find(',', begin);
        const std::string_view piece = Trim(list.substr(begin, comma - begin));
        if (count == 64 && piece.empty() && comma == std::string_view::npos)
            break; // a comma after the last value
        if (count == 64)
            return AtLine(value->Line, field, "more than 64 values");
        int number = 0;
        if (std::string problem = ValueProblem(piece, number); !problem.empty())
            return AtLine(value->Line, field + " value " + std::to_string(count + 1), problem);
        target[count++] = static_cast<std::uint8_t>(number);
        if (comma == std::string_view::npos)
            break;
        begin = comma + 1;
    }
    if (count < 64)
        return AtLine(value->Line, field,
                      std::to_string(count) + " values; it takes 64, separated by commas");
    return {};
}

// ---------------------------------------------------------------------------------------------
// mpeg2enc: reads its matrix file with fgets() into 80 bytes and sscanf("%hu,%hu,...") per line.

struct TMpeg2encPiece {
    std::string_view Text;  // without its line feed
    int Line = 1;           // the line of the file it is part of
    bool Continued = false; // the rest of a line longer than fgets() takes at once
};

// The pieces fgets() gives: up to 79 bytes, or up to and including a line feed.
std::vector<TMpeg2encPiece> Mpeg2encPieces(std::string_view text) {
    constexpr std::size_t Longest = 79;
    std::vector<TMpeg2encPiece> pieces;
    int line = 1;
    bool continued = false;
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t feed = text.find('\n', begin);
        const std::size_t lineEnd = feed == std::string_view::npos ? text.size() : feed;
        const std::size_t end = std::min(lineEnd, begin + Longest);
        const bool endsLine = end == lineEnd && feed != std::string_view::npos;
        // A line of exactly 79 bytes leaves its line feed alone, which reads as an empty line.
        pieces.push_back({text.substr(begin, end - begin), line, continued && end > begin});
        continued = !endsLine;
        begin = endsLine ? end + 1 : end;
        line += endsLine;
    }
    return pieces;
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
    while (at < text.size() && IsBlank(text[at]))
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
    if (Trim(text).empty())
        return {{}, "a line of blanks, which mpeg2enc does not take for empty"};
    if (Trim(text).front() == '#')
        return {{}, "a comment that does not start in the first column"};
    std::size_t at = 0;
    for (std::size_t column = 0; column < 8; ++column) {
        const std::string columnName = " column " + std::to_string(column);
        if (column > 0 && (at >= text.size() || text[at] != ',')) {
            if (BlankSeparatedRow(text))
                return {{}, "values separated by blanks; mpeg2enc takes commas between them"};
            if (Trim(text.substr(at)).empty())
                return {{}, std::to_string(column) + " values; a row takes 8"};
            return {columnName, Quoted(Trim(text.substr(at))) + " stands where a comma belongs"};
        }
        at += column > 0;
        const std::optional<std::string_view> number = ScanNumber(text, at);
        if (!number) {
            const std::string_view rest = Trim(text.substr(at, text.find(',', at) - at));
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

// ---------------------------------------------------------------------------------------------
// x264: what its CQM parser does, step by step, so that a file reads here exactly when x264
// takes it.

struct TCqmList {
    const char* Name;
    std::size_t Length;
    int Half; // the pair's matrix it gives, or -1 for a list that is checked and ignored
};

constexpr std::array<TCqmList, 6> CqmLists = {{
    {"INTRA4X4_LUMA", 16, -1},
    {"INTER4X4_LUMA", 16, -1},
    {"INTRA4X4_CHROMA", 16, -1},
    {"INTER4X4_CHROMA", 16, -1},
    {"INTRA8X8_LUMA", 64, 0},
    {"INTER8X8_LUMA", 64, 1},
}};
// Read by x264 for 4:4:4 encodes only; never part of the pair.
constexpr std::array<const char*, 2> CqmChromaLists8x8 = {"INTRA8X8_CHROMA", "INTER8X8_CHROMA"};

enum class TCqmOutcome { Missing, Default, Read, Error };

TCqmOutcome ReadCqmList(std::string_view text, const TCqmList& list, std::uint8_t* target,
                        std::string& error) {
    std::size_t p = text.find(list.Name);
    if (p == std::string_view::npos)
        return TCqmOutcome::Missing;
    p += std::strlen(list.Name);
    if (p < text.size() && (text[p] == 'U' || text[p] == 'V'))
        ++p;
    const std::size_t nextList = text.find("INT", p);
    std::size_t i = 0;
    std::size_t numberAt = p;
    for (; i < list.Length; ++i) {
        const std::size_t separator = text.find_first_of(" \t\n,", numberAt);
        if (separator == std::string_view::npos)
            break;
        const std::size_t digit = text.find_first_of("0123456789", separator);
        if (digit == std::string_view::npos)
            break;
        numberAt = digit;
        std::size_t end = digit;
        while (end < text.size() && IsDigit(text[end]))
            ++end;
        const std::string_view digits = text.substr(digit, end - digit);
        const bool zero = digits.find_first_not_of('0') == std::string_view::npos;
        if (i == 0 && zero)
            return TCqmOutcome::Default;
        int value = 0;
        if (std::string problem = ValueProblem(digits, value); !problem.empty()) {
            error = AtLine(LineAt(text, digit),
                           std::string(list.Name) + " value " + std::to_string(i + 1), problem);
            return TCqmOutcome::Error;
        }
        if (target)
            target[i] = static_cast<std::uint8_t>(value);
    }
    if (i != list.Length) {
        error =
            AtLine(LineAt(text, p), list.Name,
                   std::to_string(i) + " values; the list takes " + std::to_string(list.Length));
        return TCqmOutcome::Error;
    }
    if (nextList != std::string_view::npos && numberAt > nextList) {
        error = AtLine(LineAt(text, nextList), list.Name,
                       "the next list begins before its " + std::to_string(list.Length) +
                           " values end");
        return TCqmOutcome::Error;
    }
    return TCqmOutcome::Read;
}

// x264 reads up to the first NUL byte and blanks every "#" comment to the line's end.
std::string WithoutCqmComments(std::string_view text) {
    std::string clean(text.substr(0, text.find('\0')));
    for (std::size_t hash = clean.find('#'); hash != std::string::npos;
         hash = clean.find('#', hash)) {
        const std::size_t end = std::min(clean.find('\n', hash), clean.size());
        std::fill(clean.begin() + static_cast<std::ptrdiff_t>(hash),
                  clean.begin() + static_cast<std::ptrdiff_t>(end), ' ');
    }
    return clean;
}

// The first word that looks like one of x264's list keywords but is none of them exactly
// ("intra8x8_luma", "INTRA_8X8_LUMA"), and its offset.
std::optional<std::pair<std::string_view, std::size_t>> X264LookAlike(std::string_view text) {
    const auto isWordCharacter = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    };
    for (std::size_t i = 0; i < text.size();) {
        if (!isWordCharacter(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isWordCharacter(text[end]))
            ++end;
        const std::string_view word = text.substr(i, end - i);
        std::string upper(word);
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        const auto has = [&upper](const char* part) {
            return upper.find(part) != std::string::npos;
        };
        const bool exact =
            std::any_of(CqmLists.begin(), CqmLists.end(),
                        [word](const TCqmList& list) {
                            return word.substr(0, std::strlen(list.Name)) == list.Name;
                        }) ||
            std::any_of(
                CqmChromaLists8x8.begin(), CqmChromaLists8x8.end(),
                [word](const char* name) { return word.substr(0, std::strlen(name)) == name; });
        if (!exact && (has("INTRA") || has("INTER")) &&
            (has("LUMA") || has("CHROMA") || has("4X4") || has("8X8")))
            return std::make_pair(word, i);
        i = end;
    }
    return std::nullopt;
}

const char* const X264Keywords = "INTRA4X4_LUMA, INTER4X4_LUMA, INTRA4X4_CHROMA, "
                                 "INTER4X4_CHROMA, INTRA8X8_LUMA, INTER8X8_LUMA";

std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

} // namespace

std::string FormatName(TMatrixFormat format) {
    for (const auto& [value, name] : FormatNames)
        if (value == format)
            return name;
    return {};
}

std::optional<TMatrixFormat> FormatFromName(std::string_view name) {
    for (const auto& [value, known] : FormatNames)
        if (name == known)
            return value;
    return std::nullopt;
}

std::optional<TMatrixFormat> FormatFromExtension(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    std::string extension(path.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "xcm" || extension == "qmatrix" || extension == "cqm")
        return TMatrixFormat::Binary;
    if (extension == "cfg")
        return TMatrixFormat::X264;
    return std::nullopt;
}

std::string FormatNameList() {
    std::string out;
    for (const auto& entry : FormatNames)
        out += (out.empty() ? "" : ", ") + std::string(entry.second);
    return out;
}

TMatrixPair ShownPair(const TMatrixPair& pair) {
    TMatrixPair shown = pair;
    for (std::uint8_t& value : shown)
        value = std::max<std::uint8_t>(value, 1);
    shown[IntraOffset] = IntraDcValue;
    return shown;
}

TMatrixPair EncoderPair(const TMatrixPair& pair, TMatrixFormat format) {
    TMatrixPair given = ShownPair(pair);
    if (format == TMatrixFormat::X264)
        given[IntraOffset] = std::max<std::uint8_t>(pair[IntraOffset], 1);
    return given;
}

std::string MissingFfmpegOptionNote(std::size_t half) {
    return std::string("no -") + MatrixLabel(half) + "_matrix: the " + MatrixLabel(half) +
           " matrix is the MPEG default";
}

TImportedPair ParseFfmpegOptions(std::string_view text) {
    const std::vector<TWord> words = Words(text, true);
    std::array<const TWord*, 2> options{};
    for (const TWord& word : words)
        if (const int half = FfmpegOption(word.Text); half >= 0)
            options[static_cast<std::size_t>(half)] = &word; // the last one counts, as in ffmpeg
    TImportedPair result;
    result.Format = "ffmpeg";
    if (!options[0] && !options[1]) {
        result.Error = "neither -intra_matrix nor -inter_matrix is given";
        return result;
    }
    result.Recognised = true;
    result.Pair = MpegTemplate;
    for (std::size_t half = 0; half < 2; ++half) {
        const TWord* option = options[half];
        if (!option) {
            (half == 0 ? result.GivesIntra : result.GivesInter) = false;
            result.Notes.push_back(MissingFfmpegOptionNote(half));
            continue;
        }
        const TWord* value = option + 1 < words.data() + words.size() ? option + 1 : nullptr;
        std::string error = ReadFfmpegList(*option, value, result.Pair.data() + 64 * half);
        if (!error.empty())
            return Failed(std::move(error), "ffmpeg");
    }
    result.Ok = true;
    return result;
}

TImportedPair ParseMpeg2encFile(std::string_view text) {
    TImportedPair result;
    result.Format = "mpeg2enc";
    const std::vector<TMpeg2encPiece> pieces = Mpeg2encPieces(text);
    result.Recognised = std::any_of(pieces.begin(), pieces.end(), [](const TMpeg2encPiece& piece) {
        std::uint8_t values[8] = {};
        return Mpeg2encRowProblem(piece.Text, values).Problem.empty() ||
               BlankSeparatedRow(piece.Text);
    });
    if (!result.Recognised) {
        result.Error = "not 16 lines of 8 comma-separated values";
        return result;
    }
    std::size_t rowsRead = 0;
    for (const TMpeg2encPiece& piece : pieces) {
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

TImportedPair ParseX264Cqm(std::string_view text) {
    const std::string clean = WithoutCqmComments(text);
    TImportedPair result;
    result.Format = "x264";
    std::vector<std::string> ignored;
    for (const TCqmList& list : CqmLists) {
        std::uint8_t* target = list.Half >= 0 ? result.Pair.data() + 64 * list.Half : nullptr;
        std::string error;
        const TCqmOutcome outcome = ReadCqmList(clean, list, target, error);
        result.Recognised = result.Recognised || outcome != TCqmOutcome::Missing;
        if (outcome == TCqmOutcome::Error)
            return Failed(std::move(error), "x264");
        if (outcome != TCqmOutcome::Missing && list.Half < 0)
            ignored.emplace_back(list.Name);
        if (list.Half < 0)
            continue;
        if (outcome == TCqmOutcome::Missing) {
            std::fill_n(target, 64, std::uint8_t{16});
            std::string note = std::string(list.Name) + " is missing: flat 16, as x264 sends it";
            if (const auto lookAlike = X264LookAlike(clean))
                note += " (" +
                        AtLine(LineAt(clean, lookAlike->second), Quoted(lookAlike->first),
                               "not a keyword; x264 takes them in capitals, exactly") +
                        ")";
            result.Notes.push_back(std::move(note));
        } else if (outcome == TCqmOutcome::Default) {
            const TMatrix& standard =
                list.Half == 0 ? h264::DefaultIntra8x8 : h264::DefaultInter8x8;
            std::copy(standard.begin(), standard.end(), target);
            result.Notes.push_back(std::string(list.Name) +
                                   " starts with 0: the H.264 default list");
        }
    }
    for (const char* name : CqmChromaLists8x8)
        if (clean.find(name) != std::string::npos)
            ignored.emplace_back(name);
    if (!result.Recognised) {
        result.Error = "no list keyword such as INTRA8X8_LUMA";
        return result;
    }
    if (!ignored.empty())
        result.Notes.push_back("ignored " + JoinNames(ignored) +
                               ": only the 8x8 luma lists make the pair");
    result.Ok = true;
    return result;
}

std::string X264Mismatch(std::string_view text) {
    const std::string clean = WithoutCqmComments(text);
    const auto lookAlike = X264LookAlike(clean);
    if (!lookAlike || ParseX264Cqm(text).Recognised)
        return {};
    return "x264 would not read this file: " +
           AtLine(LineAt(clean, lookAlike->second), Quoted(lookAlike->first),
                  std::string("none of its list keywords (") + X264Keywords +
                      "), which it takes in capitals, exactly") +
           "; x264 would encode with flat 16 instead";
}

std::string EncoderMismatch(std::string_view text) {
    if (std::string x264 = X264Mismatch(text); !x264.empty())
        return x264;
    // Rows of 8 values with commas are the editor's own delimited text too (which ends its
    // lines with CR LF and parts the matrices with an empty line, as mpeg2enc does not take
    // them); only blanks where mpeg2enc wants commas, or mpeg2enc's "#" comments, tell a file
    // meant for mpeg2enc.
    const TImportedPair mpeg2enc = ParseMpeg2encFile(text);
    const std::vector<TMpeg2encPiece> pieces = Mpeg2encPieces(text);
    const bool meantForMpeg2enc =
        std::any_of(pieces.begin(), pieces.end(), [](const TMpeg2encPiece& piece) {
            return BlankSeparatedRow(piece.Text) || Trim(piece.Text).substr(0, 1) == "#";
        });
    if (mpeg2enc.Recognised && !mpeg2enc.Ok && meantForMpeg2enc)
        return "mpeg2enc would not read this file: " + mpeg2enc.Error +
               "; mpeg2enc would encode with its default matrices instead";
    return {};
}

std::string X264ExtensionMismatch() {
    return std::string("x264 would not read this file: it has x264's extension .cfg but none of "
                       "its list keywords (") +
           X264Keywords + "); x264 would encode with flat 16 instead";
}

TImportedPair ParseMatrixValues(std::string_view text) {
    const std::vector<TWord> words = Words(text);
    TImportedPair result;
    result.Format = "values";
    result.OneMatrix = true;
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
    result.Pair = MpegTemplate;
    for (std::size_t i = 0; i < 64; ++i) {
        int value = 0;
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

// ---------------------------------------------------------------------------------------------
// Labelled values: 128 or 64 numbers with optional words naming the matrix

namespace {

bool IsListSeparator(char c) {
    return IsBlank(c) || c == ',' || c == ';' || c == ':' || c == '=' || c == '[' || c == ']' ||
           c == '{' || c == '}' || c == '(' || c == ')';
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
    if (lower.find("inter") != std::string::npos || lower.find("non") != std::string::npos)
        return 1;
    return lower.find("intra") != std::string::npos ? 0 : -1;
}

struct TLabelledValues {
    std::vector<std::uint8_t> Unlabelled;
    std::array<std::vector<std::uint8_t>, 2> Halves;
    bool Labelled = false;
};

// The values under their labels, or false when a number is outside 1..255.
bool SplitLabelledValues(std::string_view text, TLabelledValues& values) {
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

void PlaceSingleMatrix(TImportedPair& imported, bool asInter) {
    if (!imported.OneMatrix)
        return;
    imported.OneMatrix = false;
    imported.Format = asInter ? "values-inter" : "values-intra";
    if (!imported.Ok)
        return;
    if (asInter) {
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

std::string FormatFfmpegOptions(const TMatrixPair& pair) {
    const TMatrixPair shown = ShownPair(pair);
    return "-intra_matrix " + JoinValues(shown.data(), ",", IntraOffset, 64) + " -inter_matrix " +
           JoinValues(shown.data(), ",", InterOffset, 64);
}

std::string FormatMpeg2encFile(const TMatrixPair& pair) {
    const TMatrixPair shown = ShownPair(pair);
    return "# mpeg2enc -K file=NAME: 8 rows intra, then 8 rows non-intra\n" +
           MatrixRows(shown.data() + IntraOffset, ",") +
           MatrixRows(shown.data() + InterOffset, ",");
}

std::string FormatX264Cqm(const TMatrixPair& pair) {
    const TMatrixPair shown = EncoderPair(pair, TMatrixFormat::X264);
    return "# x264 --cqmfile NAME (High profile, --8x8dct): the 8x8 luma lists, row by row\n"
           "INTRA8X8_LUMA =\n" +
           MatrixRows(shown.data() + IntraOffset, ",") + "\nINTER8X8_LUMA =\n" +
           MatrixRows(shown.data() + InterOffset, ",");
}

std::string FormatMatrixValues(const TMatrix& matrix) {
    TMatrixPair pair{};
    std::copy(matrix.begin(), matrix.end(), pair.begin() + InterOffset);
    const TMatrixPair shown = ShownPair(pair);
    return MatrixRows(shown.data() + InterOffset, " ");
}

std::string FormatLabelledPair(const TMatrixPair& pair) {
    const TMatrixPair shown = ShownPair(pair);
    std::string out;
    for (std::size_t half = 0; half < 2; ++half) {
        out += half == 0 ? "Intra matrix:\n" : "\nInter matrix:\n";
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                const std::string value =
                    std::to_string(shown[half * MatrixSize + CellIndex(row, column)]);
                out += std::string(column == 0 ? 3 - value.size() : 4 - value.size(), ' ') + value;
            }
            out += "\n";
        }
    }
    return out;
}

std::string FormatPairAs(const TMatrixPair& pair, TMatrixFormat format) {
    const auto half = [&pair](std::size_t offset) {
        TMatrix matrix{};
        std::copy_n(pair.begin() + offset, MatrixSize, matrix.begin());
        return matrix;
    };
    switch (format) {
    case TMatrixFormat::Binary:
        return std::string(pair.begin(), pair.end());
    case TMatrixFormat::Ffmpeg:
        return FormatFfmpegOptions(pair) + "\n";
    case TMatrixFormat::Mpeg2enc:
        return FormatMpeg2encFile(pair);
    case TMatrixFormat::X264:
        return FormatX264Cqm(pair);
    case TMatrixFormat::Text:
        return FormatDelimitedPair(pair, TDelimitedLayout{});
    case TMatrixFormat::ValuesIntra: {
        TMatrix intra = half(IntraOffset);
        intra[0] = IntraDcValue;
        return FormatMatrixValues(intra);
    }
    case TMatrixFormat::ValuesInter:
        return FormatMatrixValues(half(InterOffset));
    }
    return {};
}

TWriteResult WritePairAs(const std::string& path, const TMatrixPair& pair, TMatrixFormat format) {
    return WriteFileAtomically(path, FormatPairAs(pair, format));
}

} // namespace pellavo
