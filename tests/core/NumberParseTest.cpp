// The number form shared by the text reader and the INI store.
#include "core/text/NumberParse.h"

#include <gtest/gtest.h>
#include <string>

namespace pellavo {
namespace {

// One accepted text and the int32 it must give.
struct TNumberCase {
    const char* Text;
    std::int32_t Expected;
};

class AcceptedNumber : public ::testing::TestWithParam<TNumberCase> {};

TEST_P(AcceptedNumber, ParsesToItsValue) {
    const auto parsed = ParseExactNumber(GetParam().Text);
    ASSERT_TRUE(parsed.has_value()) << '"' << GetParam().Text << '"';
    EXPECT_EQ(*parsed, GetParam().Expected) << '"' << GetParam().Text << '"';
}

// Accepted forms: leading spaces, one sign, decimal digits with any number of leading zeros, or
// hexadecimal after "$", "x", "X", "0x" or "0X". A decimal value must fit int32, while hexadecimal
// takes up to 32 bits and wraps, so "-$FFFFFFFF" is -(-1) = 1.
INSTANTIATE_TEST_SUITE_P(
    Forms, AcceptedNumber,
    ::testing::Values(TNumberCase{"0", 0}, TNumberCase{"16", 16}, TNumberCase{"   16", 16},
                      TNumberCase{"+16", 16}, TNumberCase{"  -1", -1},
                      TNumberCase{"000000000000016", 16}, TNumberCase{"$FF", 255},
                      TNumberCase{"$ff", 255}, TNumberCase{"x1F", 31}, TNumberCase{"X1f", 31},
                      TNumberCase{"0x10", 16}, TNumberCase{"0X10", 16}, TNumberCase{"+0x10", 16},
                      TNumberCase{"-$10", -16}, TNumberCase{"$0000000000FF", 255},
                      TNumberCase{"2147483647", 2147483647},
                      TNumberCase{"-2147483648", -2147483647 - 1},
                      // Hexadecimal fills all 32 bits and wraps like the machine word.
                      TNumberCase{"$FFFFFFFF", -1}, TNumberCase{"0x80000000", -2147483647 - 1},
                      TNumberCase{"-$FFFFFFFF", 1}));

class RejectedNumber : public ::testing::TestWithParam<const char*> {};

TEST_P(RejectedNumber, IsNoNumber) {
    EXPECT_FALSE(ParseExactNumber(GetParam()).has_value()) << '"' << GetParam() << '"';
}

// Rejected forms: trailing, inner or tab spaces, decimal overflow, more than eight hexadecimal
// digits, a prefix or sign without digits, two signs, a sign after the prefix, fractions,
// exponents, quotes and any trailing character.
INSTANTIATE_TEST_SUITE_P(Forms, RejectedNumber,
                         ::testing::Values("", " ", "16 ", "1 6", "\t16", "2147483648",
                                           "-2147483649", "99999999999999999999", "$100000000", "$",
                                           "x", "0x", "-", "+", "--1", "+-1", "- 1", "$-1", "1.5",
                                           "1e3", "0x1G", "16x", "\"8\"", "'8'", "8;", "0$10"));

// The scanner judges a field one character at a time, so a million spaces and a long run of zeros
// still give 42; a trailing space turns the result empty, and Reset clears it.
TEST(NumberScanner, JudgesAFieldOfAnyLengthAsItGoes) {
    TNumberScanner scanner;
    for (int i = 0; i < 1'000'000; ++i)
        scanner.Feed(' ');
    for (const char c : std::string("0000000000000000000000000000042"))
        scanner.Feed(c);
    EXPECT_EQ(scanner.Result(), 42);
    scanner.Feed(' ');
    EXPECT_FALSE(scanner.Result().has_value());
    scanner.Reset();
    EXPECT_FALSE(scanner.Result().has_value());
}

// The low eight bits of the two's complement value: 300 is 256+44, -1 gives 255, and "$1234" keeps
// 0x34.
TEST(LowByte, KeepsTheLowEightBitsWithoutRangeCheck) {
    EXPECT_EQ(LowByte(256), 0);
    EXPECT_EQ(LowByte(300), 44);
    EXPECT_EQ(LowByte(-1), 255);
    EXPECT_EQ(LowByte(-256), 0);
    EXPECT_EQ(LowByte(255), 255);
    EXPECT_EQ(LowByte(*ParseExactNumber("$1234")), 0x34);
}

} // namespace
} // namespace pellavo
