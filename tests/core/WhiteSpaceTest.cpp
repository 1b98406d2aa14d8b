// The encoders' forms trim the C library's white space only; the INI reader trims every byte up
// to the space.
#include "core/text/WhiteSpace.h"

#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace pellavo {
namespace {

using namespace std::string_literals;

struct TTrimCase {
    std::string Text;
    std::string WhiteSpaceTrimmed;
    std::string SpaceOrBelowTrimmed;
};

class Trimmed : public ::testing::TestWithParam<TTrimCase> {};

TEST_P(Trimmed, KeepsWhatEachKindOfBlankLeaves) {
    const TTrimCase& c = GetParam();
    EXPECT_EQ(TrimWhiteSpace(c.Text), c.WhiteSpaceTrimmed);
    EXPECT_EQ(TrimSpaceOrBelow(c.Text), c.SpaceOrBelowTrimmed);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Trimmed,
    ::testing::Values(TTrimCase{"", "", ""}, TTrimCase{" \t\r\n\f\v", "", ""},
                      TTrimCase{"  a b  ", "a b", "a b"}, TTrimCase{"\ta\r\n", "a", "a"},
                      // Control bytes other than the C library's white space, and NUL.
                      TTrimCase{"\x01"
                                "a\x1f",
                                "\x01"
                                "a\x1f",
                                "a"},
                      TTrimCase{"\0 a \0"s, "\0 a \0"s, "a"},
                      TTrimCase{" \x1b[a] ", "\x1b[a]", "[a]"},
                      // DEL and bytes above it are text to both.
                      TTrimCase{"\x7f"
                                "a\x7f",
                                "\x7f"
                                "a\x7f",
                                "\x7f"
                                "a\x7f"},
                      TTrimCase{" \xa0"
                                "a\xa0 ",
                                "\xa0"
                                "a\xa0",
                                "\xa0"
                                "a\xa0"}));

TEST(Blank, EachKindTakesItsOwnBytes) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool cWhiteSpace = std::isspace(byte) != 0; // the "C" locale
        EXPECT_EQ(IsWhiteSpace(c), cWhiteSpace) << byte;
        EXPECT_EQ(IsSpaceOrBelow(c), byte <= 0x20) << byte;
    }
}

} // namespace
} // namespace pellavo
