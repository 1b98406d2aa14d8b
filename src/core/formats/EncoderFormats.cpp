#include "core/formats/EncoderFormats.h"

#include "core/formats/DelimitedText.h"
#include "core/formats/MatrixFile.h"
#include "core/streams/H264ParameterSets.h"
#include "core/streams/HevcParameterSets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace pellavo {

namespace {

constexpr std::array<std::pair<TMatrixFormat, const char*>, 8> FormatNames = {{
    {TMatrixFormat::Binary, "binary"},
    {TMatrixFormat::Ffmpeg, "ffmpeg"},
    {TMatrixFormat::Mpeg2enc, "mpeg2enc"},
    {TMatrixFormat::X264, "x264"},
    {TMatrixFormat::X265, "x265"},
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
// mpeg2enc and x265 read their files with fgets(): mpeg2enc into 80 bytes and sscanf("%hu,...")
// per line, x265 into 1024 bytes to find a list's name, then fscanf("%d,") for its values.

struct TFgetsPiece {
    std::string_view Text;  // without its line feed
    int Line = 1;           // the line of the file it is part of
    bool Continued = false; // the rest of a line longer than fgets() takes at once
    std::size_t End = 0;    // the offset after it (and its line feed): where fgets() stops
};

// The pieces fgets() gives with a buffer of `bufferSize` bytes: up to bufferSize - 1 bytes, or
// up to and including a line feed.
std::vector<TFgetsPiece> FgetsPieces(std::string_view text, std::size_t bufferSize) {
    const std::size_t longest = bufferSize - 1;
    std::vector<TFgetsPiece> pieces;
    int line = 1;
    bool continued = false;
    // The line feed is looked for once a line, not once a piece: a long line would otherwise
    // be searched to its end for each of its pieces.
    std::size_t feed = text.find('\n');
    for (std::size_t begin = 0; begin < text.size();) {
        if (feed != std::string_view::npos && feed < begin)
            feed = text.find('\n', begin);
        const std::size_t lineEnd = feed == std::string_view::npos ? text.size() : feed;
        const std::size_t end = std::min(lineEnd, begin + longest);
        const bool endsLine = end == lineEnd && feed != std::string_view::npos;
        // A line of exactly `longest` bytes leaves its line feed alone, which reads as an empty
        // line.
        pieces.push_back(
            {text.substr(begin, end - begin), line, continued && end > begin, end + endsLine});
        continued = !endsLine;
        begin = endsLine ? end + 1 : end;
        line += endsLine;
    }
    return pieces;
}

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

bool IsInterList(const char* name) {
    return std::strncmp(name, "INTER", 5) == 0;
}

// The place of a list in CqmLists.
std::size_t ListOrder(const std::string& name) {
    return static_cast<std::size_t>(
        std::find_if(CqmLists.begin(), CqmLists.end(),
                     [&name](const TCqmList& list) { return name == list.Name; }) -
        CqmLists.begin());
}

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

// Rows of `side` values, each line ended by a line feed.
std::string ListRows(const std::uint8_t* values, std::size_t side) {
    std::string out;
    for (std::size_t row = 0; row < side; ++row)
        out += JoinValues(values, ",", side * row, side) + "\n";
    return out;
}

// ---------------------------------------------------------------------------------------------
// x265 (3.5): what ScalingList::parseScalingList does, so that a file reads here exactly when x265
// takes it. It reads the file once, top to bottom: for each list in a fixed order it reads on
// with fgets() until a line holds the list's name, then fscanf("%d,") its values from the next
// line on; a 16x16 or 32x32 list's DC value the same way, after its values, from the line
// holding "NAME_DC". A list before the one x265 looks for is passed over, so one out of that
// order is missing to it. Any missing name or value stops it ("can't read matrix", "can't read
// DC") and it encodes nothing. It checks no
// value: a 0 makes it divide by zero, and a value outside 1..255 is quantised with as it is
// but written into the stream modulo 256. The 32x32 chroma lists are never read: they are the
// 16x16 ones.

constexpr std::size_t X265LineBuffer = 1024;

struct TX265Source {
    std::string_view Text;
    std::vector<TFgetsPiece> Pieces;
};

// The text as x265's search compares it: case and underscores aside.
std::string Folded(std::string_view word) {
    std::string folded;
    for (const char c : word)
        if (c != '_')
            folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return folded;
}

// The first word that is `name` but for case or underscores, and its line.
std::string X265LookAlike(const TX265Source& source, const std::string& name) {
    const std::string wanted = Folded(name);
    for (const TFgetsPiece& piece : source.Pieces) {
        std::size_t i = 0;
        while (i < piece.Text.size()) {
            const std::size_t begin = i;
            while (
                i < piece.Text.size() &&
                (std::isalnum(static_cast<unsigned char>(piece.Text[i])) || piece.Text[i] == '_'))
                ++i;
            const std::string_view word = piece.Text.substr(begin, i - begin);
            if (!word.empty() && word != name && Folded(word) == wanted)
                return " (" +
                       AtLine(piece.Line, Quoted(word),
                              "not a list name; x265 takes them in capitals, exactly") +
                       ")";
            i += word.empty();
        }
    }
    return {};
}

// Reads on with fgets() from `at` until a piece holds `name`: where fscanf() starts after it, or
// nothing when the text ends first.
std::optional<std::size_t> X265FindName(const TX265Source& source, std::size_t at,
                                        const std::string& name) {
    const std::string_view text = source.Text;
    while (at < text.size()) {
        const std::size_t feed = text.find('\n', at);
        const std::size_t end = std::min(feed == std::string_view::npos ? text.size() : feed + 1,
                                         at + X265LineBuffer - 1);
        const std::string_view piece = text.substr(at, end - at);
        if (piece.substr(0, piece.find('\0')).find(name) != std::string_view::npos)
            return end;
        at = end;
    }
    return std::nullopt;
}

// Why x265 finds no `name` below `at`: it is not there, or stands above, out of x265's order.
std::string X265Missing(const TX265Source& source, std::size_t at, const std::string& name,
                        const char* what) {
    const std::string stops =
        std::string("; x265 stops there (\"can't read ") + what + "\") and encodes nothing";
    if (X265FindName(source, 0, name))
        return name + " is missing below line " + std::to_string(LineAt(source.Text, at)) +
               ", where x265 looks for it: it reads the lists one after another in a fixed "
               "order (see a file written for x265), each below the one before" +
               stops;
    return name + " is missing" + X265LookAlike(source, name) + stops;
}

// What x265 does with a value it reads: a problem text, or empty for 1..255.
std::string X265ValueProblem(std::string_view digits, bool negative) {
    const std::string_view significant =
        digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (significant.size() > 9)
        return std::string(negative ? "-" : "") + Quoted(significant) +
               " is outside 1..255; x265 would not carry it into the stream as it is";
    const long long value = (negative ? -1 : 1) * std::stoll(std::string(significant));
    if (value >= 1 && value <= 255)
        return {};
    if (value == 0)
        return "0 is outside 1..255; x265 would crash on it (a division by zero)";
    const long long written = (value % 256 + 256) % 256;
    return std::to_string(value) + " is outside 1..255; x265 would quantise with " +
           std::to_string(value) + " but write " + std::to_string(written) +
           " into the stream (modulo 256), so decoders would use " + std::to_string(written);
}

// Reads `count` values as fscanf("%d,") does from `at`, and moves `at` past them; the error, or
// empty.
std::string X265ReadValues(const TX265Source& source, std::size_t& at, const std::string& name,
                           std::size_t count, std::uint8_t* values) {
    const std::string_view text = source.Text;
    const std::string stops = "; x265 stops there (\"can't read " +
                              std::string(count == 1 ? "DC" : "matrix") + "\") and encodes nothing";
    for (std::size_t i = 0; i < count; ++i) {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        const std::size_t begin = at;
        const bool negative = at < text.size() && text[at] == '-';
        at += at < text.size() && (text[at] == '-' || text[at] == '+');
        const std::size_t digits = at;
        while (at < text.size() && IsDigit(text[at]))
            ++at;
        const std::string field = name + (count == 1 ? "" : " value " + std::to_string(i + 1));
        if (at == digits) {
            if (begin >= text.size())
                return AtLine(LineAt(text, text.size()), name,
                              (count == 1 ? std::string("no value follows")
                                          : std::to_string(i) + " values; the list takes " +
                                                std::to_string(count)) +
                                  stops);
            const std::string_view rest =
                text.substr(begin, text.find_first_of(" \t\r\n,", begin) - begin);
            return AtLine(LineAt(text, begin), field, Quoted(rest) + " is not a number" + stops);
        }
        if (std::string problem = X265ValueProblem(text.substr(digits, at - digits), negative);
            !problem.empty())
            return AtLine(LineAt(text, begin), field, problem);
        values[i] =
            static_cast<std::uint8_t>(std::stoi(std::string(text.substr(digits, at - digits))));
        at += at < text.size() && text[at] == ',';
    }
    return {};
}

// The lists in the order x265 reads them; the error, or empty.
std::string X265ReadLists(const TX265Source& source, hevc::TScalingLists& lists) {
    std::size_t at = 0;
    for (std::size_t sizeId = 0; sizeId < hevc::SizeCount; ++sizeId)
        for (std::size_t matrixId = 0; matrixId < hevc::ListCount;
             matrixId += sizeId == 3 ? 3 : 1) {
            const std::string name = hevc::ListName(sizeId, matrixId);
            const std::size_t side = hevc::ListSide(sizeId);
            std::uint8_t values[64] = {};
            const std::optional<std::size_t> listAt = X265FindName(source, at, name);
            if (!listAt)
                return X265Missing(source, at, name, "matrix");
            at = *listAt;
            if (std::string error = X265ReadValues(source, at, name, side * side, values);
                !error.empty())
                return error;
            std::copy_n(values, side * side, lists.Values[sizeId][matrixId].begin());
            if (!hevc::HasDc(sizeId))
                continue;
            const std::string dcName = name + "_DC";
            const std::optional<std::size_t> dcAt = X265FindName(source, at, dcName);
            if (!dcAt)
                return X265Missing(source, at, dcName, "DC");
            at = *dcAt;
            if (std::string error = X265ReadValues(source, at, dcName, 1, values); !error.empty())
                return error;
            lists.Dc[sizeId][matrixId] = values[0];
        }
    return {};
}

// What of the file the pair does not keep: every list and DC value that differs from what the
// x265 form writes for the pair read from it.
std::vector<std::string> X265DroppedNotes(const hevc::TScalingLists& read,
                                          const TMatrixPair& pair) {
    const hevc::TScalingLists kept = hevc::ListsOfPair(pair);
    std::vector<std::string> small, large, chroma, dc;
    for (std::size_t sizeId = 0; sizeId < hevc::SizeCount; ++sizeId)
        for (std::size_t matrixId = 0; matrixId < hevc::ListCount; ++matrixId) {
            if (!hevc::IsCoded(sizeId, matrixId))
                continue;
            const std::string name = hevc::ListName(sizeId, matrixId);
            if (read.Values[sizeId][matrixId] != kept.Values[sizeId][matrixId])
                (sizeId == 0 ? small : matrixId % 3 != 0 ? chroma : large).push_back(name);
            if (hevc::HasDc(sizeId) && read.Dc[sizeId][matrixId] != kept.Dc[sizeId][matrixId])
                dc.push_back(name + "_DC " + std::to_string(read.Dc[sizeId][matrixId]));
        }
    std::vector<std::string> notes;
    if (!small.empty())
        notes.push_back("dropped " + JoinNames(small) +
                        ": 4x4 lists other than the pair's (its 8x8 values at even rows and "
                        "columns)");
    if (!large.empty())
        notes.push_back("dropped " + JoinNames(large) +
                        ": luma lists that differ from the 8x8 ones, which make the pair");
    if (!chroma.empty())
        notes.push_back("dropped " + JoinNames(chroma) +
                        ": chroma lists that differ from the luma list of their size");
    if (!dc.empty())
        notes.push_back("dropped " + JoinNames(dc) +
                        ": DC values that differ from the pair's (0,0) value");
    return notes;
}

// An x265 file names lists of sizes that x264's file has not.
bool LooksLikeX265(std::string_view text) {
    const std::string upper = Folded(text);
    for (const char* size : {"INTRA16X16", "INTER16X16", "INTRA32X32", "INTER32X32"})
        if (upper.find(size) != std::string::npos)
            return true;
    return false;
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
    if (format == TMatrixFormat::X264 || format == TMatrixFormat::X265)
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

TImportedPair ParseX264Cqm(std::string_view text) {
    const std::string clean = WithoutCqmComments(text);
    TImportedPair result;
    result.Format = "x264";
    std::vector<std::string> ignored;
    std::vector<std::pair<const TCqmList*, std::array<std::uint8_t, 16>>> smallLists;
    for (const TCqmList& list : CqmLists) {
        std::array<std::uint8_t, 16> small{};
        std::uint8_t* target = list.Half >= 0 ? result.Pair.data() + 64 * list.Half : small.data();
        std::string error;
        const TCqmOutcome outcome = ReadCqmList(clean, list, target, error);
        result.Recognised = result.Recognised || outcome != TCqmOutcome::Missing;
        if (outcome == TCqmOutcome::Error)
            return Failed(std::move(error), "x264");
        if (outcome == TCqmOutcome::Read && list.Half < 0)
            smallLists.emplace_back(&list, small);
        else if (outcome == TCqmOutcome::Default && list.Half < 0)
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
    // A 4x4 list read as the pair writes it (made from its 8x8 list) is kept by the pair.
    for (const auto& [list, values] : smallLists)
        if (values != Matrix4x4Of(result.Pair.data() + (IsInterList(list->Name) ? InterOffset : 0)))
            ignored.emplace_back(list->Name);
    std::sort(ignored.begin(), ignored.end(), [](const std::string& a, const std::string& b) {
        return ListOrder(a) < ListOrder(b);
    });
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

TImportedPair ParseX265ScalingList(std::string_view text) {
    TImportedPair result;
    result.Format = "x265";
    result.Recognised = LooksLikeX265(text);
    if (!result.Recognised) {
        result.Error = "no list of 16x16 or 32x32 such as INTRA16X16_LUMA";
        return result;
    }
    const TX265Source source{text, FgetsPieces(text, X265LineBuffer)};
    hevc::TScalingLists lists;
    if (std::string error = X265ReadLists(source, lists); !error.empty())
        return Failed(std::move(error), "x265");
    const TMatrix& intra = lists.Values[1][hevc::IntraLuma];
    const TMatrix& inter = lists.Values[1][hevc::InterLuma];
    std::copy(intra.begin(), intra.end(), result.Pair.begin() + IntraOffset);
    std::copy(inter.begin(), inter.end(), result.Pair.begin() + InterOffset);
    result.Notes = X265DroppedNotes(lists, result.Pair);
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
    const std::vector<TFgetsPiece> pieces = Mpeg2encPieces(text);
    const bool meantForMpeg2enc =
        std::any_of(pieces.begin(), pieces.end(), [](const TFgetsPiece& piece) {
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
    std::string out = "# x264 --cqmfile NAME (High profile, --8x8dct): the pair's 8x8 lists, row "
                      "by row,\n# and 4x4 lists of their values at even rows and columns\n";
    for (const TCqmList& list : CqmLists) {
        const std::uint8_t* matrix = shown.data() + (IsInterList(list.Name) ? InterOffset : 0);
        const std::array<std::uint8_t, 16> small = Matrix4x4Of(matrix);
        out += "\n" + std::string(list.Name) + " =\n" +
               (list.Length == 16 ? ListRows(small.data(), 4) : MatrixRows(matrix, ","));
    }
    return out;
}

namespace {
constexpr std::array<std::pair<TFfmpegCodec, const char*>, 6> FfmpegCodecNames = {{
    {TFfmpegCodec::Mpeg1video, "mpeg1video"},
    {TFfmpegCodec::Mpeg2video, "mpeg2video"},
    {TFfmpegCodec::Mpeg4, "mpeg4"},
    {TFfmpegCodec::Libxvid, "libxvid"},
    {TFfmpegCodec::Libx264, "libx264"},
    {TFfmpegCodec::Libx265, "libx265"},
}};

// x264 makes a High profile stream of any other profile when it is given matrices.
bool IsX264HighProfile(std::string_view profile) {
    return profile.substr(0, 4) == "high";
}

// libx264's options: the 4x4 and 8x8 lists of intra and inter pictures, luma and chroma alike.
std::string X264Options(const TMatrixPair& pair) {
    const TMatrixPair given = EncoderPair(pair, TMatrixFormat::X264);
    std::string options = "8x8dct=1";
    for (const std::size_t offset : {IntraOffset, InterOffset}) {
        const std::array<std::uint8_t, 16> small = Matrix4x4Of(given.data() + offset);
        options += std::string(":cqm4") + (offset == IntraOffset ? "i=" : "p=") +
                   JoinValues(small.data(), ",", 0, small.size());
    }
    for (const std::size_t offset : {IntraOffset, InterOffset})
        options += std::string(":cqm8") + (offset == IntraOffset ? "i=" : "p=") +
                   JoinValues(given.data(), ",", offset, MatrixSize);
    return options;
}

// Why the path cannot stand in the line, or empty: -x265-params ends an option at ":" and
// unescapes "\\" and quotes, and the shell that takes the line from $(...) splits it at blanks
// and expands wildcards.
std::string ScalingListPathProblem(std::string_view path) {
    if (path.empty())
        return "no x265 scaling list file is given";
    const std::size_t bad = path.find_first_of(": \t\r\n\\'\"*?[");
    if (bad == std::string_view::npos)
        return {};
    const std::string character =
        IsBlank(path[bad]) ? std::string("a blank") : "\"" + std::string(1, path[bad]) + "\"";
    return "the path " + Quoted(path) + " holds " + character +
           ", which -x265-params or the shell would take for the end of the option or change; "
           "give another path";
}
} // namespace

std::optional<TFfmpegCodec> FfmpegCodecFromName(std::string_view name) {
    for (const auto& [codec, known] : FfmpegCodecNames)
        if (name == known)
            return codec;
    return std::nullopt;
}

std::string FfmpegCodecNameList() {
    std::string out;
    for (const auto& entry : FfmpegCodecNames)
        out += (out.empty() ? "" : ", ") + std::string(entry.second);
    return out;
}

TFfmpegLine FormatFfmpegLine(const TMatrixPair& pair, TFfmpegCodec codec, std::string_view profile,
                             std::string_view scalingListPath) {
    TFfmpegLine result;
    std::string name;
    for (const auto& [known, text] : FfmpegCodecNames)
        if (known == codec)
            name = text;
    std::string chosenProfile(profile);
    if (codec == TFfmpegCodec::Libx264 && !IsX264HighProfile(profile)) {
        if (!profile.empty())
            result.Warnings.push_back("libx264 makes a High profile stream when it is given "
                                      "matrices: -profile:v " +
                                      std::string(profile) +
                                      " would be overridden without a word, so the line asks for "
                                      "high");
        chosenProfile = "high";
    }
    result.Line = "-c:v " + name + (chosenProfile.empty() ? "" : " -profile:v " + chosenProfile);
    switch (codec) {
    case TFfmpegCodec::Libx264:
        result.Line += " -x264opts " + X264Options(pair);
        break;
    case TFfmpegCodec::Libx265: {
        if (std::string problem = ScalingListPathProblem(scalingListPath); !problem.empty()) {
            result.Error = std::move(problem);
            return result;
        }
        const bool bare = scalingListPath.find('/') == std::string_view::npos;
        result.Line += " -x265-params scaling-list=" + std::string(bare ? "./" : "") +
                       std::string(scalingListPath);
        break;
    }
    case TFfmpegCodec::Mpeg4:
        result.Line += " -mpeg_quant 1 " + FormatFfmpegOptions(pair);
        break;
    default:
        result.Line += " " + FormatFfmpegOptions(pair);
    }
    result.Ok = true;
    return result;
}

std::string FormatX265ScalingList(const TMatrixPair& pair) {
    const hevc::TScalingLists lists = hevc::ListsOfPair(EncoderPair(pair, TMatrixFormat::X265));
    std::string out = "# x265 --scaling-list NAME, or ffmpeg -x265-params scaling-list=NAME: the "
                      "pair's 8x8 lists\n# for every size and component, DC its (0,0) value; "
                      "4x4 its values at even rows and columns\n";
    for (std::size_t sizeId = 0; sizeId < hevc::SizeCount; ++sizeId)
        for (std::size_t matrixId = 0; matrixId < hevc::ListCount; ++matrixId) {
            const std::string name = hevc::ListName(sizeId, matrixId);
            out += "\n" + name + " =\n" +
                   ListRows(lists.Values[sizeId][matrixId].data(), hevc::ListSide(sizeId));
            if (hevc::HasDc(sizeId))
                out += "\n" + name + "_DC =\n" + std::to_string(lists.Dc[sizeId][matrixId]) + "\n";
        }
    return out;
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
    case TMatrixFormat::X265:
        return FormatX265ScalingList(pair);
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
