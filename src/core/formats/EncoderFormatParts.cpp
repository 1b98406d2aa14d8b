/*
 * Shared helpers for the encoder-format readers and writers: checking a decimal value and quoting
 * a field for a message, building "line N, field: problem" errors, joining byte values into rows,
 * and cutting text into words or into the pieces fgets() would return. The functions keep no
 * state; the ffmpeg reader, for one, calls Words, then ValueProblem on each value, and reports
 * through AtLine and Failed.
 */
#include "core/formats/EncoderFormatParts.h"

#include <algorithm>

namespace pellavo::encoder_text {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string Quoted(std::string_view field) {
    constexpr std::size_t Longest = 24;
    // Keeps at most 24 characters and puts the ellipsis inside the quotes, so a 30-character field
    // shows its first 24 followed by ...".
    return "\"" + std::string(field.substr(0, Longest)) + (field.size() > Longest ? "...\"" : "\"");
}

// An empty result means success with value set. The out-of-range case also writes value, so read
// it only on an empty result.
std::string ValueProblem(std::string_view field, int& value) {
    if (field.empty())
        return "a value is missing";
    if (!std::all_of(field.begin(), field.end(), IsDigit))
        return Quoted(field) + " is not a whole number";
    // Drops leading zeros but always keeps one digit: "0042" gives "42", and "000" gives "0"
    // because the npos from find_first_not_of is capped at size - 1.
    const std::string_view significant =
        field.substr(std::min(field.find_first_not_of('0'), field.size() - 1));
    // Four or more significant digits is always above 255, and refusing it here keeps a long field
    // away from std::stoi's overflow.
    if (significant.size() > 3)
        return Quoted(field) + " is outside 1..255";
    value = std::stoi(std::string(significant));
    // Catches 0 and 256..999, and the message shows the number without leading zeros: "0300" gives
    // "300 is outside 1..255".
    if (value < 1 || value > 255)
        return std::to_string(value) + " is outside 1..255";
    return {};
}

std::string AtLine(int line, const std::string& field, const std::string& problem) {
    return "line " + std::to_string(line) + ", " + field + ": " + problem;
}

// Ok stays false and Pair stays zeroed, so a recognised but failed read carries no pair.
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

std::string MatrixRows(const std::uint8_t* matrix, const char* separator) {
    std::string out;
    for (std::size_t row = 0; row < 8; ++row)
        out += JoinValues(matrix, separator, 8 * row, 8) + "\n";
    return out;
}

std::string ListRows(const std::uint8_t* values, std::size_t side) {
    std::string out;
    for (std::size_t row = 0; row < side; ++row)
        out += JoinValues(values, ",", side * row, side) + "\n";
    return out;
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

const char* MatrixLabel(std::size_t half) {
    return half == 0 ? "intra" : "inter";
}

std::vector<TWord> Words(std::string_view text, bool shellQuotes) {
    std::vector<TWord> words;
    int line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsWhiteSpace(text[i])) {
            // A line feed between words advances the count, so each word keeps the line of its
            // first character.
            line += text[i++] == '\n';
            continue;
        }
        TWord word{{}, line};
        while (i < text.size() && !IsWhiteSpace(text[i])) {
            const char quote = text[i];
            if (!shellQuotes || (quote != '"' && quote != '\'')) {
                word.Text += text[i++];
                continue;
            }
            // An unclosed quote runs to the end of the text, and i then passes text.size(), which
            // ends both loops.
            const std::size_t close = std::min(text.find(quote, i + 1), text.size());
            const std::string_view quoted = text.substr(i + 1, close - i - 1);
            line += static_cast<int>(std::count(quoted.begin(), quoted.end(), '\n'));
            // Adjacent stretches join, so 'a'"b c" is the single word ab c.
            word.Text += quoted;
            i = close + 1;
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::vector<TFgetsPiece> FgetsPieces(std::string_view text, std::size_t bufferSize) {
    // fgets() keeps one byte for the terminator, and bufferSize must exceed 1 for begin to
    // advance.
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
        // With bufferSize 80, a 100-byte line gives [0,79) not ending the line, then [79,100) with
        // Continued true and End 101. A last line with no line feed never ends a line.
        const bool endsLine = end == lineEnd && feed != std::string_view::npos;
        // A line of exactly `longest` bytes leaves its line feed alone, which reads as an empty
        // line.
        pieces.push_back(
            {text.substr(begin, end - begin), line, continued && end > begin, end + endsLine});
        continued = !endsLine;
        // Steps over the line feed, while a cut piece resumes at end on the same line.
        begin = endsLine ? end + 1 : end;
        line += endsLine;
    }
    return pieces;
}

} // namespace pellavo::encoder_text
