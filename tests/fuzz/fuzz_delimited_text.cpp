// Delimited text from anywhere: the streaming reader agrees with splitting each line and
// parsing its fields one by one; the number form agrees with a plain reading of its rules;
// and an eight-line export reads back to the same pair for every separator that can separate.

#include "FuzzCheck.h"
#include "core/formats/DelimitedText.h"
#include "core/text/NumberParse.h"

#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {
using namespace pellavo;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The number form read straight from its description.
std::optional<std::int32_t> ReferenceNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::uint64_t magnitude = 0;
    std::string_view digits;
    bool hex = false;
    for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.substr(0, prefix.size()) == prefix) {
            digits = text.substr(prefix.size());
            hex = true;
            break;
        }
    }
    if (!hex)
        digits = text;
    if (digits.empty())
        return std::nullopt;
    for (const char c : digits)
        if (hex ? !IsHex(c) : !IsDigit(c))
            return std::nullopt;
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    if (digits.size() > (hex ? 8u : 10u))
        return std::nullopt;
    for (const char c : digits) {
        const int digit = IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    }
    if (!hex && magnitude > (negative ? 0x80000000u : 0x7FFFFFFFu))
        return std::nullopt;
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    if (negative)
        bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

void CheckNumber(std::string_view text) {
    const auto parsed = ParseExactNumber(text);
    FUZZ_CHECK(parsed == ReferenceNumber(text));
    TNumberScanner scanner;
    for (const char c : text)
        scanner.Feed(c);
    FUZZ_CHECK(scanner.Result() == parsed);
}

// Hands the text over in small pieces, as a slow device would.
class TTrickleBuffer : public std::streambuf {
public:
    TTrickleBuffer(std::string_view text, std::size_t step) : Text(text), Step(step) {}

protected:
    int_type underflow() override {
        if (Pos >= Text.size())
            return traits_type::eof();
        const std::size_t n = std::min(Step, Text.size() - Pos);
        char* begin = const_cast<char*>(Text.data() + Pos);
        setg(begin, begin, begin + n);
        Pos += n;
        return traits_type::to_int_type(*begin);
    }

private:
    std::string_view Text;
    std::size_t Step;
    std::size_t Pos = 0;
};

void CheckFields(std::string_view line, const SeparatorSet& separators) {
    const std::vector<std::string_view> fields = SplitFields(line, separators);
    const char* last = line.data();
    for (const std::string_view field : fields) {
        FUZZ_CHECK(!field.empty());
        FUZZ_CHECK(field.data() >= last &&
                   field.data() + field.size() <= line.data() + line.size());
        FUZZ_CHECK(!separators.Contains(field.front()) && field.front() != '\r');
        // A field ends at the end of the line or before a character that ends fields.
        const char* end = field.data() + field.size();
        FUZZ_CHECK(end == line.data() + line.size() || separators.Contains(*end) || *end == '\r' ||
                   *end == '\n');
        last = end;
    }
}

// What reading should give, worked out line by line with the splitter and the number form.
TDelimitedReadResult ReferenceRead(std::string_view text, const SeparatorSet& separators) {
    TMatrixPair pair{};
    std::size_t rows = 0;
    std::size_t begin = 0;
    while (begin <= text.size() && rows < 16) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(begin, end - begin);
        CheckFields(line, separators);
        const auto fields = SplitFields(line, separators);
        if (fields.size() >= 8) {
            for (std::size_t c = 0; c < 8; ++c) {
                const auto number = ParseExactNumber(fields[c]);
                if (!number)
                    return {false, {}, "field"};
                pair[rows * 8 + c] = LowByte(*number);
            }
            ++rows;
        }
        begin = end + 1;
    }
    if (rows < 16)
        return {false, {}, "rows"};
    return {true, pair, {}};
}

void CheckRead(std::string_view text, const SeparatorSet& separators, std::size_t step) {
    const TDelimitedReadResult expected = ReferenceRead(text, separators);
    TTrickleBuffer buffer(text, step);
    std::istream in(&buffer);
    const TDelimitedReadResult read = ReadDelimitedPair(in, separators);
    FUZZ_CHECK(read.Ok == expected.Ok);
    FUZZ_CHECK(read.Ok == read.Error.empty());
    if (read.Ok)
        FUZZ_CHECK(read.Pair == expected.Pair);
}

// An eight-line export with separator `separator` read with `separators`.
void CheckRoundTrip(const TMatrixPair& pair, char separator, bool align,
                    const SeparatorSet& separators) {
    TDelimitedLayout layout;
    layout.Separator = std::string(1, separator);
    layout.Align = align;
    const std::string text = FormatDelimitedPair(pair, layout);
    std::istringstream in(text);
    const TDelimitedReadResult read = ReadDelimitedPair(in, separators);
    FUZZ_CHECK(read.Ok);
    FUZZ_CHECK(read.Pair == pair);
}

bool CanSeparate(char c) {
    return !IsDigit(c) && c != '\r' && c != '\n' && c != '\'' && c != '"';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TInput input(data, size);

    // The separator set: any of the four usual ones, and some others.
    const std::uint8_t usual = input.Byte();
    SeparatorSet separators;
    const char usualChars[] = {' ', '\t', ',', ';'};
    for (int i = 0; i < 4; ++i)
        if (usual & (1u << i))
            separators.Add(usualChars[i]);
    if (usual & 0x10)
        separators.AddAll(input.Piece(4));
    const std::size_t step = 1 + input.Byte() % 64;

    TMatrixPair pair{};
    for (auto& value : pair)
        value = input.Byte();
    const char other = static_cast<char>(input.Byte());
    const bool align = input.Bool();

    const std::string_view text = input.Remaining();
    CheckRead(text, separators, step);
    CheckNumber(text.substr(0, 64));

    // Every separator that the import accepts reads back, with the default set and alone.
    for (const char c : usualChars) {
        CheckRoundTrip(pair, c, align, DefaultSeparators());
        CheckRoundTrip(pair, c, align, SeparatorSet{c});
    }
    // Any other character that can separate numbers does too, when the reader has it.
    bool digitSeparates = false;
    for (char d = '0'; d <= '9'; ++d)
        digitSeparates = digitSeparates || separators.Contains(d);
    if (CanSeparate(other) && !digitSeparates) {
        SeparatorSet withOther = separators;
        withOther.Add(other);
        CheckRoundTrip(pair, other, align, withOther);
    }
    return 0;
}
