#pragma once
// The one integer form that the text reader and the INI store accept: leading spaces, at most
// one sign, then decimal digits (signed 32-bit range) or hexadecimal digits after "$", "x",
// "X", "0x" or "0X" (up to 32 bits); nothing may follow.

#include <cstdint>
#include <optional>
#include <string_view>

namespace pellavo {

// Parses the form above one character at a time, so a field of any length is judged in
// constant memory.
class TNumberScanner {
public:
    void Feed(char c);
    // The number, or nothing when the characters fed so far are not one.
    [[nodiscard]] std::optional<std::int32_t> Result() const;
    void Reset() { *this = TNumberScanner(); }

private:
    enum class TStage { Leading, Signed, Zero, Decimal, HexPrefix, Hex, Invalid };
    TStage Stage = TStage::Leading;
    bool Negative = false;
    std::uint64_t Magnitude = 0;

    void AddDecimal(int digit);
    void AddHex(int digit);
};

[[nodiscard]] std::optional<std::int32_t> ParseExactNumber(std::string_view text);

// The value of a hexadecimal digit of either case, or -1 for any other character.
[[nodiscard]] int HexDigitValue(char c);

// The byte a number stands for in a matrix: its low eight bits, no range check
// (256 gives 0, 300 gives 44, -1 gives 255).
[[nodiscard]] constexpr std::uint8_t LowByte(std::int32_t value) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
}

} // namespace pellavo
