// The encoder's matrix list in its INI file: reading entries, and the rewritten section.
#include "core/IniMatrixStore.h"

#include <gtest/gtest.h>

namespace pellavo {
namespace {

std::vector<int> Row(const TMatrixPair& pair, std::size_t offset, int row) {
    return {pair.begin() + static_cast<long>(offset + CellIndex(row, 0)),
            pair.begin() + static_cast<long>(offset + CellIndex(row, 8))};
}

TIniEntriesResult ReadSection(const std::string& body) {
    return ReadIniEntries(TIniDocument("[Tools.QuantizeMatrix]\r\n" + body));
}

TEST(IniNames, QuotesAndReadOnlyMarks) {
    struct TCase {
        const char* Value;
        const char* Name;
    };
    const std::vector<TCase> cases = {
        {"\"MPEG\"", "MPEG"},
        {"Flat", "Flat"},
        {"\"$$MPEG\"", "MPEG"},
        {"\"A$$B\"", "AB"},
        {"\"$$A$$B\"", "A$$B"},
        {"\"say \"\"hi\"\"\"", "say \"hi\""},
        {"\"closed\" tail", "closed"},
        {"\"unclosed", "unclosed"},
        {"\"\"", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IniNameFromValue(c.Value), c.Name) << c.Value;

    TMatrixEntry entry;
    entry.Name = "say \"hi\"";
    EXPECT_EQ(IniValueFromName(entry), "\"say \"\"hi\"\"\"");
    entry.Name = "MPEG";
    entry.ReadOnly = true;
    EXPECT_EQ(IniValueFromName(entry), "\"$$MPEG\"");
}

TEST(ReadIniEntries, ReadsNamesFlagsAndRows) {
    const auto read = ReadSection("Count=3\r\n"
                                  "Name0=\"$$MPEG\"\r\n"
                                  "ReadOnly0=1\r\n"
                                  "Intra0_0=16  11 10   16 24 40 51 61 99\r\n"
                                  "Intra0_1=x 300 -1 $10 0x20 X30 +5 0\r\n"
                                  "NonIntra0_7=1 2 3 4 5 6 7 x\r\n"
                                  "Name1=Flat\r\n"
                                  "Name2=\"A$$B\"\r\n"
                                  "ReadOnly2=0\r\n");
    ASSERT_FALSE(read.Error) << *read.Error;
    ASSERT_TRUE(read.HasCount);
    ASSERT_EQ(read.Entries.size(), 3u);

    const TMatrixEntry& mpeg = read.Entries[0];
    EXPECT_EQ(mpeg.Name, "MPEG");
    EXPECT_TRUE(mpeg.ReadOnly);
    EXPECT_EQ(Row(mpeg.Pair, IntraOffset, 0), (std::vector<int>{16, 11, 10, 16, 24, 40, 51, 61}));
    EXPECT_EQ(Row(mpeg.Pair, IntraOffset, 1), (std::vector<int>{8, 44, 255, 16, 32, 48, 5, 0}));
    EXPECT_EQ(Row(mpeg.Pair, IntraOffset, 2), std::vector<int>(8, 8)); // a missing row
    EXPECT_EQ(Row(mpeg.Pair, InterOffset, 7), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 16}));
    EXPECT_EQ(Row(mpeg.Pair, InterOffset, 0), std::vector<int>(8, 16));

    EXPECT_EQ(read.Entries[1].Name, "Flat");
    EXPECT_FALSE(read.Entries[1].ReadOnly);
    EXPECT_EQ(read.Entries[1].Pair, FlatTemplate); // a name without rows reads flat
    EXPECT_EQ(read.Entries[2].Name, "AB");
    EXPECT_FALSE(read.Entries[2].ReadOnly);
}

TEST(ReadIniEntries, SkipsEntriesWithoutNameAndKeysOutsideTheCount) {
    const auto read = ReadSection("Count=4\r\n"
                                  "Name0=\"First\"\r\n"
                                  "Name1=\r\n"
                                  "Name3=\"Fourth\"\r\n"
                                  "Name4=\"Beyond the count\"\r\n"
                                  "Name02=\"Not entry 2\"\r\n");
    ASSERT_TRUE(read.HasCount);
    ASSERT_EQ(read.Entries.size(), 2u);
    EXPECT_EQ(read.Entries[0].Name, "First");
    EXPECT_EQ(read.Entries[1].Name, "Fourth");
}

TEST(ReadIniEntries, CountThatIsNoPositiveNumberReadsNothing) {
    for (const std::string count :
         {"", "Count=0\r\n", "Count=-1\r\n", "Count=abc\r\n", "Count=$FFFFFFFF\r\n"}) {
        const auto read = ReadSection(count + "Name0=\"A\"\r\n");
        EXPECT_FALSE(read.HasCount) << count;
        EXPECT_TRUE(read.Entries.empty()) << count;
    }
    EXPECT_TRUE(ReadSection("Count=$1\r\nName0=\"A\"\r\n").HasCount); // hexadecimal counts too
}

TEST(ReadIniEntries, AHugeCountCostsOnlyTheKeysThatExist) {
    const auto read = ReadSection("Count=2147483647\r\nName5=\"Five\"\r\n");
    ASSERT_EQ(read.Entries.size(), 1u);
    EXPECT_EQ(read.Entries[0].Name, "Five");
}

TEST(ReadIniEntries, ALineOfFewerThanEightNumbersStopsWithItsKey) {
    const auto read = ReadSection("Count=3\r\n"
                                  "Name0=\"Good\"\r\n"
                                  "Name1=\"Bad\"\r\n"
                                  "NonIntra1_4=1 2 3 4 5 6 7\r\n"
                                  "Name2=\"Never read\"\r\n");
    ASSERT_TRUE(read.Error.has_value());
    EXPECT_NE(read.Error->find("NonIntra1_4"), std::string::npos) << *read.Error;
    ASSERT_EQ(read.Entries.size(), 1u);
    EXPECT_EQ(read.Entries[0].Name, "Good");
    // Pieces that are no numbers still count as pieces.
    EXPECT_FALSE(ReadSection("Count=1\r\nName0=A\r\nIntra0_0=a b c d e f g h\r\n").Error);
    EXPECT_TRUE(ReadSection("Count=1\r\nName0=A\r\nIntra0_0=\r\n").Error);
}

TEST(IniSectionKeys, WritesEveryEntryInTheKeyOrder) {
    TMatrixEntry entry;
    entry.Name = "Mine";
    entry.Pair = MpegTemplate;
    const auto keys = IniSectionKeys({entry});
    ASSERT_EQ(keys.size(), 19u);
    EXPECT_EQ(keys[0], (std::pair<std::string, std::string>{"Count", "1"}));
    EXPECT_EQ(keys[1], (std::pair<std::string, std::string>{"Name0", "\"Mine\""}));
    EXPECT_EQ(keys[2], (std::pair<std::string, std::string>{"ReadOnly0", "0"}));
    EXPECT_EQ(keys[3], (std::pair<std::string, std::string>{"Intra0_0", "8 16 19 22 26 27 29 34"}));
    EXPECT_EQ(keys[10],
              (std::pair<std::string, std::string>{"Intra0_7", "27 29 35 38 46 56 69 83"}));
    EXPECT_EQ(keys[11],
              (std::pair<std::string, std::string>{"NonIntra0_0", "16 16 16 16 16 16 16 16"}));
    EXPECT_EQ(keys[18].first, "NonIntra0_7");
}

TEST(PlanIniWrite, MatchesANameWithoutRegardToCaseOrAppends) {
    const TIniDocument document("[Tools.QuantizeMatrix]\r\n"
                                "Count=2\r\n"
                                "Name0=\"$$MPEG\"\r\nReadOnly0=1\r\n"
                                "Name1=\"Caf\xE9\"\r\n");
    const auto mpeg = PlanIniWrite(document, "mpeg");
    ASSERT_TRUE(mpeg.Plan);
    EXPECT_EQ(mpeg.Plan->Target, 0u);
    EXPECT_FALSE(mpeg.Plan->TargetIsNew);
    EXPECT_TRUE(mpeg.Plan->TargetIsReadOnly());

    const auto cafe = PlanIniWrite(document, "CAF\xC3\x89"); // "CAFÉ" in UTF-8
    ASSERT_TRUE(cafe.Plan);
    EXPECT_EQ(cafe.Plan->Target, 1u);

    const auto added = PlanIniWrite(document, "New \xC3\xA9");
    ASSERT_TRUE(added.Plan);
    EXPECT_EQ(added.Plan->Target, 2u);
    EXPECT_TRUE(added.Plan->TargetIsNew);
    EXPECT_FALSE(added.Plan->TargetIsReadOnly());
    EXPECT_EQ(added.Plan->Entries[2].Name, "New \xC3\xA9");
}

TEST(PlanIniWrite, RefusesAListThatCannotBeReadWhole) {
    const TIniDocument document("[Tools.QuantizeMatrix]\r\nCount=1\r\nName0=A\r\nIntra0_3=1 2\r\n");
    const auto planned = PlanIniWrite(document, "B");
    EXPECT_FALSE(planned.Plan);
    EXPECT_NE(planned.Error.find("Intra0_3"), std::string::npos) << planned.Error;
}

TEST(ApplyIniWrite, RenumbersKeepsOthersAndTheReadOnlyFlag) {
    TIniDocument document("; top\r\n"
                          "[Tools.QuantizeMatrix]\r\n"
                          "Count=4\r\n"
                          "Name0=\"$$MPEG\"\r\nReadOnly0=1\r\nIntra0_0=1 2 3 4 5 6 7 8\r\n"
                          "Name2=\"Caf\xE9\"\r\nNonIntra2_3=9 9 9 9 9 9 9 9 9\r\n"
                          "Name3=Flat\r\n"
                          "Stray=dropped\r\n"
                          "[Other]\r\nKeep=1\r\n");
    auto planned = PlanIniWrite(document, "mpeg");
    ASSERT_TRUE(planned.Plan);
    ApplyIniWrite(document, std::move(*planned.Plan), FlatTemplate);

    const auto reread = ReadIniEntries(document);
    ASSERT_EQ(reread.Entries.size(), 3u);
    EXPECT_EQ(document.Value("Tools.QuantizeMatrix", "Count"), "3");
    EXPECT_EQ(document.Value("Tools.QuantizeMatrix", "Name0"), "\"$$MPEG\"");
    EXPECT_EQ(document.Value("Tools.QuantizeMatrix", "ReadOnly0"), "1");
    EXPECT_EQ(reread.Entries[0].Pair, FlatTemplate);
    // The Windows-1252 name goes back as the bytes it was.
    EXPECT_EQ(document.Value("Tools.QuantizeMatrix", "Name1"), "\"Caf\xE9\"");
    EXPECT_EQ(document.Value("Tools.QuantizeMatrix", "NonIntra1_3"), "9 9 9 9 9 9 9 9");
    EXPECT_EQ(document.Value("Tools.QuantizeMatrix", "Name2"), "\"Flat\"");
    EXPECT_FALSE(document.Value("Tools.QuantizeMatrix", "Name3"));
    EXPECT_FALSE(document.Value("Tools.QuantizeMatrix", "Stray"));
    EXPECT_EQ(document.Value("Other", "Keep"), "1");
    EXPECT_EQ(document.Content().substr(0, 7), "; top\r\n");
}

TEST(ApplyIniWrite, ANewNameTwiceWithOtherCaseOverwritesTheFirst) {
    TIniDocument document;
    auto first = PlanIniWrite(document, "Mine");
    ApplyIniWrite(document, std::move(*first.Plan), FlatTemplate);
    auto second = PlanIniWrite(document, "MINE");
    ASSERT_FALSE(second.Plan->TargetIsNew);
    ApplyIniWrite(document, std::move(*second.Plan), MpegTemplate);

    const auto reread = ReadIniEntries(document);
    ASSERT_EQ(reread.Entries.size(), 1u);
    EXPECT_EQ(reread.Entries[0].Name, "Mine");
    EXPECT_EQ(reread.Entries[0].Pair, MpegTemplate);
    EXPECT_EQ(document.Content().substr(0, 33), "[Tools.QuantizeMatrix]\r\nCount=1\r\n");
}

} // namespace
} // namespace pellavo
