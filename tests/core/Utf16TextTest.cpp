// Registry files keep names and strings in UTF-16; the core's text is UTF-8.
#include "core/text/Utf16Text.h"

#include <gtest/gtest.h>
#include <string>

namespace pellavo {
namespace {

struct TUtf16Case {
    std::string Utf8;
    std::u16string Utf16;
};

class BothWays : public ::testing::TestWithParam<TUtf16Case> {};

TEST_P(BothWays, ConvertsIntoEachOther) {
    EXPECT_EQ(Utf8ToUtf16(GetParam().Utf8), GetParam().Utf16);
    EXPECT_EQ(Utf16ToUtf8(GetParam().Utf16), GetParam().Utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BothWays,
    ::testing::Values(TUtf16Case{"", u""}, TUtf16Case{"Software\\Wine", u"Software\\Wine"},
                      TUtf16Case{"caf\xc3\xa9 \xe2\x82\xac", u"caf\u00e9 \u20ac"},
                      // Above U+FFFF: a surrogate pair.
                      TUtf16Case{"\xf0\x9f\x98\x80", {0xD83D, 0xDE00}},
                      // A lone surrogate keeps its three-byte form.
                      TUtf16Case{"a\xed\xa0\xbd"
                                 "b",
                                 {u'a', 0xD83D, u'b'}},
                      TUtf16Case{"\xed\xb8\x80", {0xDE00}}));

TEST(Utf8ToUtf16, TakesAStrayByteForItsLatin1Character) {
    EXPECT_EQ(Utf8ToUtf16("caf\xe9"), u"caf\u00e9");
    EXPECT_EQ(Utf8ToUtf16("\xf0\x9f"
                          "a"),
              u"\u00f0\u009f"
              "a");
}

} // namespace
} // namespace pellavo
