// Edition paths, labels, value name unquoting and the value rules of the registry store.
#include "core/stores/RegistryPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace pellavo {
namespace {

// Trial editions have their own lists of three paths, four with the second flag set. Both retail
// editions share one single-path list and differ only in the label.
TEST(RegistryPaths, EachEditionHasItsPathsAndItsOwnLabel) {
    struct TCase {
        bool Retail, Premiere;
        const char* Label;
        const char* FirstPath;
        std::size_t Count;
    };
    const TCase cases[] = {
        {false, false, "CCE SP Trial", "Software\\Custom Technology\\Cinema Craft Encoder SP Trial",
         3},
        {false, true, "CCE SP Trial for Premiere",
         "Software\\Custom Technology\\Cinema Craft Encoder SP Trial Plug-in", 4},
        {true, false, "CCE SP Retail", "Software\\Custom Technology\\Cinema Craft Encoder SP", 1},
        {true, true, "CCE SP Retail for Premiere",
         "Software\\Custom Technology\\Cinema Craft Encoder SP", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(EditionLabel(c.Retail, c.Premiere), c.Label);
        const TRegistryPathList paths = EditionPaths(c.Retail, c.Premiere);
        ASSERT_EQ(paths.Count, c.Count);
        EXPECT_EQ(*paths.begin(), c.FirstPath);
    }
    EXPECT_EQ(
        std::vector<std::string_view>(TrialPaths.begin(), TrialPaths.end()),
        (std::vector<std::string_view>{"Software\\Custom Technology\\Cinema Craft Encoder SP Trial",
                                       "Software\\Custom Technology\\Cinema Craft Encoder SP Beta",
                                       "Software\\Custom Technology\\CCE SP Trial Version"}));
    // The fourth path is checked on its own, since the case table looks only at the first.
    EXPECT_EQ(TrialPremierePaths.Paths[3],
              "Software\\Custom Technology\\CCE SP Trial Version for Adobe Premiere");
    // MatrixKeyPath appends a subkey to an edition path after a backslash.
    EXPECT_EQ(MatrixKeyPath(RetailPaths.Paths[0]),
              "Software\\Custom Technology\\Cinema Craft Encoder SP\\qmat");
}

// Both messages wrap the label in single quotes; InvalidValueMessage is only checked to contain
// the quoted name and its reason.
TEST(RegistryPaths, MessagesQuoteTheLabel) {
    EXPECT_EQ(PathErrorMessage("CCE SP Retail"),
              "'CCE SP Retail' path does not exist in registry.");
    EXPECT_EQ(MatrixKeyErrorMessage("CCE SP Trial for Premiere"),
              "Error accessing 'CCE SP Trial for Premiere' matrix path in registry.");
    EXPECT_NE(InvalidValueMessage("Comment").find("'Comment'"), std::string::npos);
    EXPECT_NE(InvalidValueMessage("Comment").find("invalid data type"), std::string::npos);
}

// Quotes are removed only when the whole name is enclosed and every inner quote is doubled: 'It''s
// mine' loses its ends, then its inner pair halves to one quote. Anything else comes back
// unchanged, including a bare pair that would leave an empty name.
TEST(RegistryPaths, EnclosingQuotesAreRemovedAndDoubledOnesHalved) {
    const std::pair<const char*, const char*> cases[] = {
        {"'My pair'", "My pair"},
        {"'It''s mine'", "It's mine"},
        {"''''", "'"},
        {"'a'''", "a'"},
        {"Plain", "Plain"},
        {"It's", "It's"},
        {"'open", "'open"},   // no closing quote
        {"close'", "close'"}, // no opening quote
        {"'a'b'", "'a'b'"},   // goes on after a lone quote
        {"'", "'"},           // one quote encloses nothing
        {"''", "''"},         // would list as an empty name
        {"'\xc3\xa9t\xc3\xa9'", "\xc3\xa9t\xc3\xa9"},
        {"", ""},
    };
    for (const auto& [stored, listed] : cases)
        EXPECT_EQ(UnquoteValueName(stored), listed) << stored;
}

// Binary values of up to 128 bytes are taken, even empty ones, and 129 bytes are not. The untyped,
// multi-string and unknown type 11 cases shown are also taken, while string, expandable string and
// DWORD values are refused.
TEST(RegistryPaths, TextAndNumbersAndLongValuesAreNoMatrices) {
    struct TCase {
        std::uint32_t Type;
        std::size_t Size;
        bool Taken;
    };
    const TCase cases[] = {
        {RegType::Binary, 128, true},
        {RegType::Binary, 100, true},
        {RegType::Binary, 0, true},
        {RegType::Binary, 129, false},
        {RegType::None, 2, true},
        {RegType::MultiString, 10, true},
        {11, 8, true},
        {RegType::String, 4, false},
        {RegType::ExpandString, 4, false},
        {RegType::Dword, 4, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsMatrixValue(c.Type, c.Size), c.Taken) << c.Type << " " << c.Size;
}

// Alpha and ALPHA compare equal, so stable_sort keeps them in input order. Punctuation sorts
// before letters, a name sorts before its longer extensions, and the two non-ASCII names come last
// in an order unlike their input order.
TEST(RegistryPaths, NamesSortWithoutRegardToCase) {
    std::vector<std::string> names = {
        "beta", "Alpha", "\xc3\x89t\xc3\xa9", "alpha2", "_x", "ALPHA", "\xc3\xa9tat", "Zed", "'q'"};
    std::stable_sort(names.begin(), names.end(), LessIgnoringCase);
    EXPECT_EQ(names, (std::vector<std::string>{"'q'", "_x", "Alpha", "ALPHA", "alpha2", "beta",
                                               "Zed", "\xc3\xa9tat", "\xc3\x89t\xc3\xa9"}));
    EXPECT_FALSE(LessIgnoringCase("ABC", "abc"));
    EXPECT_FALSE(LessIgnoringCase("abc", "ABC"));
    EXPECT_TRUE(LessIgnoringCase("ab", "ABC"));
}

// 0xC9 and 0x410 move up by 0x20 while 0xD7 and 0xDF stay as they are. 0x178 folds to 0xFF outside
// its block, 0x401 moves by 0x50, and 0x4E00 has no case.
TEST(RegistryPaths, CaseFoldingCoversTheCommonScripts) {
    const std::pair<char32_t, char32_t> cases[] = {
        {U'A', U'a'},   {U'z', U'z'},   {U'_', U'_'},     {0xC9, 0xE9},  {0xD7, 0xD7},
        {0xDF, 0xDF},   {0x100, 0x101}, {0x139, 0x13A},   {0x178, 0xFF}, {0x391, 0x3B1},
        {0x410, 0x430}, {0x401, 0x451}, {0x4E00, 0x4E00},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FoldCase(in), out) << static_cast<unsigned>(in);
}

} // namespace
} // namespace pellavo
