/*
 * Parses integers one character at a time with a stage machine: Feed moves TNumberScanner between
 * stages and builds the magnitude, Result reads the number once every character is in, and
 * ParseExactNumber runs both over a whole string. A character the current stage does not accept
 * moves it to Invalid, which never changes again, so trailing spaces or text make the whole field
 * fail.
 */
#include "core/text/NumberParse.h"

namespace pellavo {

namespace {
// The decimal limits differ by sign because -2147483648 has no positive counterpart; hex accepts
// any 32-bit pattern.
constexpr std::uint64_t MaxPositive = 0x7FFFFFFFu;
constexpr std::uint64_t MaxNegative = 0x80000000u;
constexpr std::uint64_t MaxHex = 0xFFFFFFFFu;

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void TNumberScanner::AddDecimal(int digit) {
    // Magnitude is 64-bit and checked after every digit, so it is below 2^32 before each step and
    // the multiply cannot overflow: "2147483648" goes Invalid, while "-2147483648" stays Decimal.
    Magnitude = Magnitude * 10 + static_cast<std::uint64_t>(digit);
    if (Magnitude > (Negative ? MaxNegative : MaxPositive))
        Stage = TStage::Invalid;
    else
        Stage = TStage::Decimal;
}

void TNumberScanner::AddHex(int digit) {
    Magnitude = Magnitude * 16 + static_cast<std::uint64_t>(digit);
    Stage = Magnitude > MaxHex ? TStage::Invalid : TStage::Hex;
}

void TNumberScanner::Feed(char c) {
    switch (Stage) {
    case TStage::Leading:
        // Spaces are skipped only before the sign; after it, a space is Invalid, and so is a
        // second sign.
        if (c == ' ')
            return;
        if (c == '+' || c == '-') {
            Negative = c == '-';
            Stage = TStage::Signed;
            return;
        }
        [[fallthrough]];
    case TStage::Signed:
        // A lone "0" is a complete number; "$" and "x" may start a hex field directly, while "0"
        // followed by a digit goes on as decimal, so "007" is 7.
        if (c == '0')
            Stage = TStage::Zero;
        else if (IsDecimalDigit(c))
            AddDecimal(c - '0');
        else if (c == '$' || c == 'x' || c == 'X')
            Stage = TStage::HexPrefix;
        else
            Stage = TStage::Invalid;
        return;
    case TStage::Zero:
        if (c == 'x' || c == 'X')
            Stage = TStage::HexPrefix;
        else if (IsDecimalDigit(c))
            AddDecimal(c - '0');
        else
            Stage = TStage::Invalid;
        return;
    case TStage::Decimal:
        if (IsDecimalDigit(c))
            AddDecimal(c - '0');
        else
            Stage = TStage::Invalid;
        return;
    case TStage::HexPrefix:
    case TStage::Hex:
        // HexPrefix is not accepted by Result, so "0x" with no digits fails.
        if (const int digit = HexDigitValue(c); digit >= 0)
            AddHex(digit);
        else
            Stage = TStage::Invalid;
        return;
    case TStage::Invalid:
        return;
    }
}

std::optional<std::int32_t> TNumberScanner::Result() const {
    if (Stage != TStage::Zero && Stage != TStage::Decimal && Stage != TStage::Hex)
        return std::nullopt;
    // Two's complement wrap-around: "-$FFFFFFFF" is 1, "$FFFFFFFF" is -1.
    std::uint32_t bits = static_cast<std::uint32_t>(Magnitude);
    if (Negative)
        bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

std::optional<std::int32_t> ParseExactNumber(std::string_view text) {
    TNumberScanner scanner;
    for (const char c : text)
        scanner.Feed(c);
    return scanner.Result();
}

} // namespace pellavo
