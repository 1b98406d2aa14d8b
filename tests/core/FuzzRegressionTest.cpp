// Inputs that once broke a reader, kept in tests/data/fuzz-regressions: each is checked for
// the property the fuzz target found broken.
#include "core/stores/IniMatrixStore.h"
#include "core/stores/WineRegFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

namespace pellavo {
namespace {

std::string ReadRegression(const std::string& name) {
    std::ifstream in(std::string(PELLAVO_TEST_DATA) + "/fuzz-regressions/" + name,
                     std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using TValues = std::vector<std::tuple<std::string, std::uint32_t, std::string>>;

// Every key that has a section, with its values; but the value named `skipName` (in any case)
// of the key `skipPath`.
std::map<std::u16string, TValues> AllValues(const TWineRegFile& file, const std::string& skipPath,
                                            const std::string& skipName) {
    const std::u16string skipKey = FoldedKeyPath(Utf8ToUtf16(skipPath));
    const std::u16string skipValue = FoldedKeyPath(Utf8ToUtf16(skipName));
    std::map<std::u16string, TValues> all;
    const std::string& text = file.Text();
    for (std::size_t pos = 0; (pos = text.find("\n[", pos)) != std::string::npos;) {
        std::size_t cursor = pos + 2;
        const std::u16string path = UnescapeWineText(text, cursor, ']');
        pos = cursor;
        if (cursor >= text.size() || text[cursor] != ']')
            continue;
        TValues& values = all[FoldedKeyPath(path)];
        for (const TWineValueRecord& record : file.Values(Utf16ToUtf8(path)))
            if (FoldedKeyPath(path) != skipKey ||
                FoldedKeyPath(Utf8ToUtf16(record.Name)) != skipValue)
                values.emplace_back(record.Name, record.Value.Type, record.Value.Data);
    }
    return all;
}

struct TWineRegressionCase {
    const char* Fixture;
    const char* Path; // of the value set
    const char* Name;
    // What the file's keys must be read as, before anything is set.
    std::vector<std::string> Keys;
    std::vector<std::string> NoKeys;
};

class WineRegression : public testing::TestWithParam<TWineRegressionCase> {};

TEST_P(WineRegression, SettingAValueChangesNothingElse) {
    const TWineRegressionCase& c = GetParam();
    const std::string text = ReadRegression(c.Fixture);
    TWineParseResult parsed = TWineRegFile::Parse(text);
    ASSERT_TRUE(parsed.File) << parsed.Error;
    TWineRegFile& file = *parsed.File;
    EXPECT_EQ(file.Text(), text);
    for (const std::string& key : c.Keys)
        EXPECT_TRUE(file.KeyExists(key)) << key;
    for (const std::string& key : c.NoKeys)
        EXPECT_FALSE(file.KeyExists(key)) << key;

    const auto expected = AllValues(file, c.Path, c.Name);
    const TWineValue value{3, "\x08\x10"};
    file.SetValue(c.Path, c.Name, value, {1700000000, 0});

    TWineParseResult again = TWineRegFile::Parse(file.Text());
    ASSERT_TRUE(again.File) << again.Error;
    const auto read = again.File->Value(c.Path, c.Name);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Type, value.Type);
    EXPECT_EQ(read->Data, value.Data);
    auto actual = AllValues(*again.File, c.Path, c.Name);
    for (const auto& [key, values] : expected)
        EXPECT_EQ(actual[key], values);
    for (const auto& [key, values] : actual)
        EXPECT_TRUE(expected.count(key) || key == FoldedKeyPath(Utf8ToUtf16(c.Path)));
}

INSTANTIATE_TEST_SUITE_P(
    Found, WineRegression,
    testing::Values(
        // A backslash at the end of a key line once escaped the line feed: the path ran on
        // into the next line, and setting a value under it cut off the rest of the file.
        TWineRegressionCase{"wine-backslash-at-line-end.reg",
                            "Software\\Broken\\\n  rest",
                            "Flat",
                            {"Software\\WineRegTest"},
                            {"Software\\Broken", "Software\\Broken\\\n  rest"}},
        TWineRegressionCase{
            "wine-backslash-at-line-end.reg", "Software\\WineRegTest", "Escaped", {"Software"}, {}},
        // A hex value whose last line asked for a continuation at the end of the file took
        // the next value written after it as its own next line, and both were lost.
        TWineRegressionCase{"wine-continuation-at-end.reg",
                            "Software\\Custom Technology\\Cinema Craft Encoder SP\\qmat",
                            "n",
                            {"Software\\Custom Technology"},
                            {}}));

TEST(WineRegression, AValueWhoseContinuationFindsNoLineIsBroken) {
    TWineParseResult parsed = TWineRegFile::Parse(ReadRegression("wine-continuation-at-end.reg"));
    ASSERT_TRUE(parsed.File);
    const char* path = "Software\\Custom Technology\\Cinema Craft Encoder SP\\qmat";
    EXPECT_EQ(parsed.File->ValueNames(path), std::vector<std::string>{"Comment"});
    // With a line after it, it is whole.
    TWineParseResult completed = TWineRegFile::Parse(parsed.File->Text() + "\n");
    ASSERT_TRUE(completed.File);
    EXPECT_EQ(completed.File->Value(path, "flat")->Data, "\x08\x08\x08\x0d");
}

TEST(WineRegression, ABackslashAtTheLineEndEndsAStringThere) {
    TWineParseResult parsed = TWineRegFile::Parse(ReadRegression("wine-backslash-at-line-end.reg"));
    ASSERT_TRUE(parsed.File);
    const auto values = parsed.File->Values("Software\\WineRegTest");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[1].Name, "Escaped");
    std::string utf16;
    for (const char c : std::string("ends in a backslash\\") + '\0')
        utf16 += {c, '\0'};
    EXPECT_EQ(values[1].Value.Data, utf16);
    std::size_t pos = 1;
    EXPECT_EQ(Utf16ToUtf8(UnescapeWineText("\"a\\\nb\"", pos, '"')), "a\\");
    EXPECT_EQ(pos, 3u); // on the line feed
    EXPECT_EQ(values[2].Name, "Next");
    EXPECT_EQ(values[2].Value.Data, std::string("\1\0\0\0", 4));
}

struct TIniRegressionCase {
    const char* Fixture;
    const char* Name; // of the entry exported
    std::size_t EntriesBefore;
};

class IniRegression : public testing::TestWithParam<TIniRegressionCase> {};

// An export reads back as the list it planned, with the pair in its target, and leaves the
// file's other sections alone.
TEST_P(IniRegression, AnExportReadsBackAsPlanned) {
    const TIniRegressionCase& c = GetParam();
    TIniDocument document(ReadRegression(c.Fixture));
    const TIniDocument before = document;
    const TIniPlanResult planned = PlanIniWrite(document, c.Name);
    ASSERT_TRUE(planned.Plan) << planned.Error;
    EXPECT_EQ(planned.Plan->Entries.size() - (planned.Plan->TargetIsNew ? 1 : 0), c.EntriesBefore);
    ApplyIniWrite(document, *planned.Plan, MpegTemplate);

    const TIniDocument reread(document.Content());
    const TIniEntriesResult read = ReadIniEntries(reread);
    ASSERT_FALSE(read.Error) << *read.Error;
    ASSERT_TRUE(read.HasCount);
    ASSERT_EQ(read.Entries.size(), planned.Plan->Entries.size());
    for (std::size_t i = 0; i < read.Entries.size(); ++i) {
        EXPECT_EQ(read.Entries[i].Name, planned.Plan->Entries[i].Name);
        EXPECT_EQ(read.Entries[i].Pair,
                  i == planned.Plan->Target ? MpegTemplate : planned.Plan->Entries[i].Pair);
    }
    for (const char* section : {"Environment", "Other"})
        for (const std::string_view key : before.Keys(section))
            EXPECT_EQ(reread.Value(section, key), before.Value(section, key)) << key;
}

INSTANTIATE_TEST_SUITE_P(
    Found, IniRegression,
    testing::Values(
        // The list's header was the last line, ended by a lone CR: the rewritten section's
        // first key ran on in the header's line, and the list did not read back.
        TIniRegressionCase{"ini-header-ends-in-cr.ini", "my \"pair\"", 0}));

} // namespace
} // namespace pellavo
