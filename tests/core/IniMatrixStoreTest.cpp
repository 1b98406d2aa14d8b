// The encoder's matrix list in its INI file: reading entries, and the rewritten section.
#include "core/stores/IniMatrixStore.h"

#include <gtest/gtest.h>

namespace pellavo {
namespace {

// The eight entries of one row of the matrix starting at offset within the pair, from
// CellIndex(row, 0) up to but not including CellIndex(row, 8).
std::vector<int> Row(const TMatrixPair& pair, std::size_t offset, int row) {
    return {pair.begin() + static_cast<long>(offset + CellIndex(row, 0)),
            pair.begin() + static_cast<long>(offset + CellIndex(row, 8))};
}

// Prefixes the section header so each test states only the keys of the section.
TIniEntriesResult ReadSection(const std::string& body) {
    return ReadIniEntries(TIniDocument("[Tools.QuantizeMatrix]\r\n" + body));
}

TEST(IniNames, QuotesAndReadOnlyMarks) {
    struct TCase {
        const char* Value;
        const char* Name;
    };
    // Surrounding quotes are stripped and a doubled quote inside becomes one; the first "$$" is
    // removed wherever it stands, so "$$A$$B" keeps its second pair; text after the closing quote
    // is dropped; an unclosed quote runs to the end.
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

    // Writing goes the other way: inner quotes are doubled, and a read-only entry gets "$$" right
    // after the opening quote.
    TMatrixEntry entry;
    entry.Name = "say \"hi\"";
    EXPECT_EQ(IniValueFromName(entry), "\"say \"\"hi\"\"\"");
    entry.Name = "MPEG";
    entry.ReadOnly = true;
    EXPECT_EQ(IniValueFromName(entry), "\"$$MPEG\"");
}

TEST(ReadIniEntries, ReadsNamesFlagsAndRows) {
    // The first row has nine numbers and the spacing varies; only the first eight are kept. The
    // second row mixes decimal, signed and hexadecimal forms with a piece that is no number.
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
    // 300 keeps its low byte 44 and -1 becomes 255; "x" is no number, so that cell keeps the flat
    // value 8, as the missing row 2 does.
    EXPECT_EQ(Row(mpeg.Pair, IntraOffset, 1), (std::vector<int>{8, 44, 255, 16, 32, 48, 5, 0}));
    EXPECT_EQ(Row(mpeg.Pair, IntraOffset, 2), std::vector<int>(8, 8)); // a missing row
    // The piece "x" leaves this cell at 16, the flat value of the non-intra matrix.
    EXPECT_EQ(Row(mpeg.Pair, InterOffset, 7), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 16}));
    EXPECT_EQ(Row(mpeg.Pair, InterOffset, 0), std::vector<int>(8, 16));

    EXPECT_EQ(read.Entries[1].Name, "Flat");
    EXPECT_FALSE(read.Entries[1].ReadOnly);
    EXPECT_EQ(read.Entries[1].Pair, FlatTemplate); // a name without rows reads flat
    EXPECT_EQ(read.Entries[2].Name, "AB");
    EXPECT_FALSE(read.Entries[2].ReadOnly);
}

// Entries are the indices 0 to Count-1 with plain decimal suffixes: Name1 is empty and Name2
// absent, so both are skipped; Name4 lies beyond Count 4, and Name02 is not read as index 2.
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

// A missing, zero, negative or non-numeric Count gives no entries; "$FFFFFFFF" wraps to -1 under
// the number form, so it counts as negative.
TEST(ReadIniEntries, CountThatIsNoPositiveNumberReadsNothing) {
    for (const std::string count :
         {"", "Count=0\r\n", "Count=-1\r\n", "Count=abc\r\n", "Count=$FFFFFFFF\r\n"}) {
        const auto read = ReadSection(count + "Name0=\"A\"\r\n");
        EXPECT_FALSE(read.HasCount) << count;
        EXPECT_TRUE(read.Entries.empty()) << count;
    }
    EXPECT_TRUE(ReadSection("Count=$1\r\nName0=\"A\"\r\n").HasCount); // hexadecimal counts too
}

// Count is the int32 maximum, yet the only name present, at index 5, is found and returned as the
// single entry.
TEST(ReadIniEntries, AHugeCountCostsOnlyTheKeysThatExist) {
    const auto read = ReadSection("Count=2147483647\r\nName5=\"Five\"\r\n");
    ASSERT_EQ(read.Entries.size(), 1u);
    EXPECT_EQ(read.Entries[0].Name, "Five");
}

// A row with seven numbers stops reading with an error that names its key; entries read before it
// are kept, and later ones are not read.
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
    // An empty row has no pieces at all, so it fails, unlike eight pieces of letters.
    EXPECT_TRUE(ReadSection("Count=1\r\nName0=A\r\nIntra0_0=\r\n").Error);
}

// One entry gives 19 keys: Count, then Name, ReadOnly, eight Intra rows and eight NonIntra rows,
// each row written as eight decimal numbers separated by single spaces.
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

// Names match without regard to case even across code pages: the Windows-1252 "Caf\xE9" in the
// file matches "CAFÉ" given in UTF-8. A name with no match is appended at index Count.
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
    EXPECT_EQ(added.Plan->Entries[2].Name, "New \xE9"); // in the code page of "Caf\xE9"
}

// A file with no names or only ASCII names takes Windows-1252, so the euro sign, S caron and
// no-break space become 0x80, 0x8A and 0xA0. A UTF-8 name or a byte-order mark keeps UTF-8, and
// mixed names count as Windows-1252. Characters that code page lacks are refused.
TEST(PlanIniWrite, ANewNameTakesTheFilesCodePage) {
    struct TCase {
        const char* Why;
        std::string File;
        std::string Name;
        std::string Written; // empty: refused
    };
    const std::string section = "[Tools.QuantizeMatrix]\r\nCount=2\r\nName0=Flat\r\n";
    const TCase cases[] = {
        {"new file", "", "M\xC3\xBCller", "M\xFCller"},
        {"ASCII names", section, "\xE2\x82\xAC \xC5\xA0 \xC2\xA0", "\x80 \x8A \xA0"},
        {"Windows-1252 names", section + "Name1=\"Caf\xE9\"\r\n", "M\xC3\xBCller", "M\xFCller"},
        {"UTF-8 names", section + "Name1=\"Caf\xC3\xA9\"\r\n", "M\xC3\xBCller", "M\xC3\xBCller"},
        {"UTF-8 names, Greek", section + "Name1=\"Caf\xC3\xA9\"\r\n", "\xCE\xA9", "\xCE\xA9"},
        {"byte-order mark", "\xEF\xBB\xBF" + section, "\xCE\xA9", "\xCE\xA9"},
        {"Greek in Windows-1252", section, "a\xCE\xA9", ""},
        {"mixed names count as Windows-1252", section + "Name1=\"Caf\xC3\xA9 \xE9\"\r\n",
         "\xE2\x84\xA2\xF0\x9F\x98\x80", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const auto planned = PlanIniWrite(TIniDocument(c.File), c.Name);
        if (c.Written.empty()) {
            EXPECT_FALSE(planned.Plan);
            EXPECT_NE(planned.Error.find("Windows-1252"), std::string::npos) << planned.Error;
            EXPECT_NE(planned.Error.find("(U+"), std::string::npos) << planned.Error;
            continue;
        }
        ASSERT_TRUE(planned.Plan) << planned.Error;
        EXPECT_TRUE(planned.Plan->TargetIsNew);
        EXPECT_EQ(planned.Plan->Entries[planned.Plan->Target].Name, c.Written);
    }
    // The error quotes the first character that cannot be converted and its code point.
    const auto omega = PlanIniWrite(TIniDocument(section), "x\xCE\xA9");
    EXPECT_NE(omega.Error.find("character \"\xCE\xA9\" (U+03A9)"), std::string::npos)
        << omega.Error;
}

// Carriage return, line feed and NUL would split or cut the key's line, so they are refused with
// the message of UnwritableIniName; tabs and quotes are allowed, since quotes are doubled on
// writing.
TEST(PlanIniWrite, RefusesNamesThatWouldBreakTheirLine) {
    for (const std::string& name : {std::string("a\rb"), std::string("a\nb"),
                                    std::string("x\r\n[Other]"), std::string("a\0b", 3)}) {
        const auto planned = PlanIniWrite(TIniDocument(), name);
        EXPECT_FALSE(planned.Plan) << name;
        EXPECT_EQ(planned.Error, *UnwritableIniName(name));
    }
    EXPECT_FALSE(UnwritableIniName("tab\tand \"quotes\" are fine"));
}

// Count is present but is no int32 number: planning refuses with an error naming the section and
// key, where ReadIniEntries would just read nothing and a write would drop Name0 and Name1.
TEST(PlanIniWrite, AnUnreadableCountRefusesAndNamesTheSection) {
    const std::string entries = "Name0=\"Kept\"\r\nName1=\"Also\"\r\n";
    for (const std::string count : {"99999999999999999999", "two", "", "2 entries", "0x"}) {
        const TIniDocument document("[Tools.QuantizeMatrix]\r\nCount=" + count + "\r\n" + entries);
        const auto planned = PlanIniWrite(document, "New");
        EXPECT_FALSE(planned.Plan) << count;
        EXPECT_NE(planned.Error.find("[Tools.QuantizeMatrix]"), std::string::npos) << planned.Error;
        EXPECT_NE(planned.Error.find("\"Count\""), std::string::npos) << planned.Error;
    }
    // A readable Count of none, or none at all, is an empty list.
    for (const std::string head : {"Count=0\r\n", "Count=-3\r\n", ""}) {
        const auto planned =
            PlanIniWrite(TIniDocument("[Tools.QuantizeMatrix]\r\n" + head + entries), "New");
        ASSERT_TRUE(planned.Plan) << head;
        // With no readable entries, the plan holds only the new one, and the existing Name0 and
        // Name1 are not carried over.
        EXPECT_EQ(planned.Plan->Entries.size(), 1u);
    }
}

// Count is set past the cap and the names are written from the highest index down. Reading keeps
// the first MaxIniEntries by index and reports an error; the empty name at index count adds
// nothing.
TEST(ReadIniEntries, AListBeyondTheCapGivesItsFirstEntriesAndSaysSo) {
    const std::size_t count = MaxIniEntries + 1;
    std::string text = "[Tools.QuantizeMatrix]\nCount=" + std::to_string(count + 5) + "\n";
    for (std::size_t k = count; k-- > 0;) // the highest number first: key order is no order
        text += "Name" + std::to_string(k) + "=E" + std::to_string(k) + "\n";
    text += "Name" + std::to_string(count) + "=\n"; // empty names do not count
    const TIniDocument document(text);
    const TIniEntriesResult read = ReadIniEntries(document);
    ASSERT_EQ(read.Entries.size(), MaxIniEntries);
    EXPECT_EQ(read.Entries.front().Name, "E0");
    EXPECT_EQ(read.Entries.back().Name, "E" + std::to_string(MaxIniEntries - 1));
    ASSERT_TRUE(read.Error);
    EXPECT_NE(read.Error->find("more than 100000 entries"), std::string::npos) << *read.Error;
    // Writing back only the first ones would lose the rest.
    const auto planned = PlanIniWrite(document, "New");
    EXPECT_FALSE(planned.Plan);
    EXPECT_EQ(planned.Error, *read.Error);
}

// Headers with a byte-order mark, a trailing comment, spaces inside the brackets or a lower-case
// name are each matched as the section. After a write the header line stays byte for byte, and the
// following section keeps its line break and comment.
TEST(IniLayouts, AByteOrderMarkAndAHeaderCommentAreReadAndKept) {
    const std::string body = "Count=1\r\nName0=\"First\"\r\n";
    for (const std::string header :
         {"\xEF\xBB\xBF[Tools.QuantizeMatrix]\r\n", "[Tools.QuantizeMatrix] ; list\r\n",
          "\xEF\xBB\xBF  [ tools.quantizematrix ]\t;list ] [x]\r\n",
          "[Tools.QuantizeMatrix];\r\n"}) {
        SCOPED_TRACE(header);
        TIniDocument document(header + body + "[Other] ; more\r\nKey=1\r\n");
        const TIniEntriesResult read = ReadIniEntries(document);
        ASSERT_EQ(read.Entries.size(), 1u);
        EXPECT_EQ(read.Entries[0].Name, "First");
        EXPECT_EQ(document.Value("other", "KEY"), "1");

        auto planned = PlanIniWrite(document, "Second");
        ASSERT_TRUE(planned.Plan) << planned.Error;
        ApplyIniWrite(document, std::move(*planned.Plan), FlatTemplate);
        const std::string& after = document.Content();
        EXPECT_EQ(after.substr(0, header.size()), header);
        // A second header written for the section would carry this spelling after the kept header.
        EXPECT_EQ(after.find("uantizeMatrix]", header.size()), std::string::npos); // one section
        EXPECT_EQ(ReadIniEntries(document).Entries.size(), 2u);
        EXPECT_NE(after.find("\r\n[Other] ; more\r\nKey=1\r\n"), std::string::npos);
    }
    // Text after the closing bracket that is no comment makes no header.
    const TIniDocument notHeader("[Tools.QuantizeMatrix] list\r\n" + body);
    EXPECT_FALSE(notHeader.Value(QuantizeMatrixSection, "Count"));
}

// The short row makes the list unreadable as a whole, so planning refuses rather than writing back
// a partial list, and the error names the key.
TEST(PlanIniWrite, RefusesAListThatCannotBeReadWhole) {
    const TIniDocument document("[Tools.QuantizeMatrix]\r\nCount=1\r\nName0=A\r\nIntra0_3=1 2\r\n");
    const auto planned = PlanIniWrite(document, "B");
    EXPECT_FALSE(planned.Plan);
    EXPECT_NE(planned.Error.find("Intra0_3"), std::string::npos) << planned.Error;
}

// "mpeg" matches Name0 without regard to case. Applying closes the gap at index 1, so Count
// becomes 3; the read-only mark and flag stay; the matrix is replaced; the nine-number row is cut
// to eight; the unquoted name is written quoted; the key outside the entry layout goes; text
// before and after the section stays.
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

// The second plan finds "Mine" without regard to case and overwrites it; the stored name keeps the
// first spelling. In an empty document the section is written first, with Count on the line after
// the header.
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
