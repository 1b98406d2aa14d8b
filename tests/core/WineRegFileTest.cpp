// The Wine registry file: reading the files Wine 8.0 wrote, writing in Wine's own form, and
// keeping every byte that an edit does not concern.
#include "core/stores/WineRegFile.h"
#include "core/stores/RegistryPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace pellavo {
namespace {

// Reads a fixture byte for byte from the PELLAVO_WINE_FIXTURES folder. Binary mode keeps CR and LF
// bytes exactly as written, which the exact text comparisons below depend on. A file that cannot
// be opened gives an empty string.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(PELLAVO_WINE_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// When parsing yields no file, the parser's Error message is printed with the failed expectation.
TWineRegFile ParseFixture(const std::string& name) {
    TWineParseResult parsed = TWineRegFile::Parse(ReadFixture(name));
    EXPECT_TRUE(parsed.File) << parsed.Error;
    return std::move(*parsed.File);
}

// The key paths of the file's sections, as UTF-8, with the offset of each key line.
std::vector<std::pair<std::string, std::size_t>> SectionPaths(const std::string& text) {
    std::vector<std::pair<std::string, std::size_t>> paths;
    // Each key line starts right after a line feed, so the header on the first line is never taken
    // for one. The stored offset is pos + 1, the '[' itself.
    for (std::size_t pos = text.find("\n["); pos != std::string::npos;
         pos = text.find("\n[", pos + 1)) {
        // The path is read from just after '[' up to the closing ']' with Wine's escapes undone,
        // so a doubled backslash in the file comes back as one separator.
        std::size_t cursor = pos + 2;
        paths.emplace_back(Utf16ToUtf8(UnescapeWineText(text, cursor, ']')), pos + 1);
    }
    return paths;
}

// Turns each int into one byte, keeping only its low eight bits, so Bytes({0x2a, 0, 0, 0}) is the
// little-endian DWORD 42.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string data;
    for (int b : bytes)
        data += static_cast<char>(b);
    return data;
}

// Byte i is first + i * step masked to eight bits. Sequence(0xff, 100, -1) runs ff, fe, … down to
// 9c, and Sequence(0, 128) runs 00 to 7f.
std::string Sequence(int first, int count, int step = 1) {
    std::string data;
    for (int i = 0; i < count; ++i)
        data += static_cast<char>((first + i * step) & 0xFF);
    return data;
}

// Builds registry string data: each UTF-16 unit as two bytes, low byte first, then a two-byte
// terminator. u"ab" gives 61 00 62 00 00 00, and a multi-string whose text already ends in NUL
// gets its final double NUL this way.
std::string Utf16Data(std::u16string_view text) {
    std::string data;
    for (char16_t c : text) {
        data += static_cast<char>(c & 0xFF);
        data += static_cast<char>(c >> 8);
    }
    return data + std::string(2, '\0');
}

// Every edit below uses this time: the key line carries its first field (MomentKeyStamp), and
// FormatWineKeyLines writes MomentTimeLine under it, as the expected texts show.
const TWineTime Moment{1800000000, 1234567};
const char* const MomentKeyStamp = " 1800000000";
const char* const MomentTimeLine = "#time=1dda4c66b465687\n";

// The key most tests read and edit. As a C++ literal it holds single backslashes, which the file
// itself writes doubled.
const char* const RetailQmat = "Software\\Custom Technology\\Cinema Craft Encoder SP\\qmat";

class WineRegFixtures : public testing::TestWithParam<const char*> {};

// Parsing must keep the whole text unchanged, and the parser must find one section for each line
// feed followed by '[' that SectionPaths counts.
TEST_P(WineRegFixtures, ParsedUnchangedItIsTheSameBytes) {
    const std::string text = ReadFixture(GetParam());
    const TWineRegFile file = ParseFixture(GetParam());
    EXPECT_EQ(file.Text(), text);
    EXPECT_EQ(file.SectionCount(), SectionPaths(text).size());
}

// Whatever Wine wrote, formatting the parsed value again gives Wine's own lines: escapes, hex
// wrapping, types and the key lines.
TEST_P(WineRegFixtures, EveryValueAndKeyLineFormatsBackToWineSBytes) {
    const TWineRegFile file = ParseFixture(GetParam());
    const std::string& text = file.Text();
    std::size_t values = 0;
    for (const auto& [path, offset] : SectionPaths(text)) {
        const std::string keyLine = FormatWineKeyLines(path, Moment);
        // Only the part up to "] " is compared, since the stamp after it comes from the fixture
        // and not from Moment.
        const std::size_t bracket = keyLine.find("] ");
        EXPECT_EQ(text.substr(offset, bracket + 2), keyLine.substr(0, bracket + 2));
        for (const TWineValueRecord& record : file.Values(path)) {
            // An empty name is the default value, written "@". Any other name is quoted, with its
            // quotes and backslashes escaped.
            const std::string name =
                record.Name.empty() ? "@"
                                    : "\"" + EscapeWineText(Utf8ToUtf16(record.Name), '"') + "\"";
            // Begin and End bound the value's own lines in the text, wrapped hex lines included,
            // so the whole span must match what the formatter writes.
            EXPECT_EQ(FormatWineValue(name, record.Value),
                      text.substr(record.Begin, record.End - record.Begin))
                << path << " " << record.Name;
            ++values;
        }
    }
    // A floor on the count stops the test from passing when the parser finds no values at all.
    EXPECT_GE(values, 18u);
}

INSTANTIATE_TEST_SUITE_P(Wine80, WineRegFixtures, testing::Values("user.reg", "qmat-excerpt.reg"));

TEST(WineRegFile, KeysExistWithSectionsOrThroughDescendantsWhateverTheCase) {
    const TWineRegFile file = ParseFixture("user.reg");
    // Lookup ignores case, for non-ASCII letters too. A key without its own section exists when a
    // descendant has one, and empty components from stray separators are ignored. A component
    // matches only whole, so neither the prefix "Custom Tech" nor the longer "SP Beta" counts, and
    // the empty path is no key.
    const std::pair<const char*, bool> cases[] = {
        {RetailQmat, true},
        {"software\\custom technology\\cinema craft encoder sp\\QMAT", true},
        {"Software\\Custom Technology\\Cinema Craft Encoder SP", true}, // implied
        {"Software\\Custom Technology", true},
        {"SOFTWARE", true},
        {"\\Software\\\\Custom Technology\\", true}, // stray separators
        {"Software\\Custom Tech", false},
        {"Software\\Custom Technology\\Cinema Craft Encoder", false},
        {"Software\\Custom Technology\\Cinema Craft Encoder SP Beta", false},
        {"Software\\WineRegTest\\br[ack]et \xc3\xa9\\sub", true},
        {"Software\\WineRegTest\\BR[ACK]ET \xc3\x89", true}, // É folds to é
        {"Control Panel\\International\\\xf0\x9f\x8c\x8e\xf0\x9f\x8c\x8f\xf0\x9f\x8c\x8d", true},
        {"", false},
    };
    for (const auto& [path, exists] : cases)
        EXPECT_EQ(file.KeyExists(path), exists) << path;
}

TEST(WineRegFile, ValuesReadAsTheRegistryGivesThem) {
    const TWineRegFile file = ParseFixture("qmat-excerpt.reg");
    // Names come back with their stored spelling, the default value as the empty string.
    EXPECT_EQ(file.ValueNames(RetailQmat),
              (std::vector<std::string>{"", "'My pair'", "a\"b\\c \xc3\xa9", "Comment", "Count",
                                        "Flat", "Short100"}));
    struct TCase {
        const char* Path;
        const char* Name;
        std::uint32_t Type;
        std::string Data;
    };
    // The lookups differ in case from the stored names, É against é included. Type 11 has no
    // RegType constant and comes back as the raw number with eight data bytes; an empty hex value
    // gives empty data.
    const TCase cases[] = {
        {RetailQmat, "'my PAIR'", RegType::Binary, Sequence(0, 128)},
        {RetailQmat, "A\"B\\C \xc3\x89", RegType::Binary, Sequence(0, 128)},
        {RetailQmat, "Flat", RegType::Binary, std::string(64, 8) + std::string(64, 16)},
        {RetailQmat, "Short100", RegType::Binary, Sequence(0xff, 100, -1)},
        {RetailQmat, "Count", RegType::Dword, Bytes({0x2a, 0, 0, 0})},
        {RetailQmat, "", RegType::String, Utf16Data(u"default here")},
        {RetailQmat, "Comment", RegType::String, Utf16Data(u"He said \"hi\" \\ path C:\\x \u00e9")},
        {"Software\\WineRegTest", "Ctl", RegType::String, Utf16Data(u"tab\tend")},
        {"Software\\WineRegTest", "EmptyBin", RegType::Binary, ""},
        {"Software\\WineRegTest", "Expand", RegType::ExpandString, Utf16Data(u"%SystemRoot%\\x")},
        {"Software\\WineRegTest", "Multi", RegType::MultiString,
         Utf16Data(std::u16string(u"one\0two\0", 8))},
        {"Software\\WineRegTest", "None", RegType::None, Bytes({0, 0})},
        {"Software\\WineRegTest", "Q", 11, Bytes({0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11})},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto value = file.Value(c.Path, c.Name);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->Type, c.Type);
        EXPECT_EQ(value->Data, c.Data);
    }
    // A missing value gives an empty result, and a key that exists only through a descendant has
    // no value names.
    EXPECT_FALSE(file.Value(RetailQmat, "Missing"));
    EXPECT_TRUE(file.ValueNames("Software\\Custom Technology").empty());
}

TEST(WineRegFile, ReplacingAValueChangesOnlyItsLinesAndTheKeyTime) {
    TWineRegFile file = ParseFixture("user.reg");
    const std::string before = file.Text();
    const TWineValue pair{RegType::Binary, Sequence(1, 128)};
    file.SetValue(RetailQmat, "fLAT", pair, Moment); // the stored name keeps its spelling

    // The expected text is rebuilt from the old one. It keeps everything before the key line's
    // stamp, swaps in Moment's stamp and time line, and keeps the values up to "Flat". Then come
    // the new Flat lines, and everything from "Short100" on is kept. This assumes exactly one time
    // line follows the key line.
    const std::size_t keyLine =
        before.find("[Software\\\\Custom Technology\\\\Cinema Craft Encoder SP\\\\qmat]");
    const std::size_t stamp = before.find(' ', before.find(']', keyLine));
    const std::size_t timeLine = before.find('\n', keyLine) + 1;
    const std::size_t firstValue = before.find('\n', timeLine) + 1;
    const std::size_t flat = before.find("\"Flat\"=hex:", keyLine);
    const std::size_t afterFlat = before.find("\"Short100\"", flat);
    const std::string expected = before.substr(0, stamp) + MomentKeyStamp + "\n" + MomentTimeLine +
                                 before.substr(firstValue, flat - firstValue) +
                                 FormatWineValue("\"Flat\"", pair) + before.substr(afterFlat);
    EXPECT_EQ(file.Text(), expected);
    EXPECT_EQ(file.Value(RetailQmat, "flat")->Data, pair.Data);
    // There are still seven names, because the call replaced the existing value, matched without
    // regard to case, instead of adding one.
    EXPECT_EQ(file.ValueNames(RetailQmat).size(), 7u);
}

TEST(WineRegFile, NewValuesAreEscapedAsWineWritesThemAndSortedIn) {
    struct TCase {
        const char* Name;
        const char* Written;
        const char* Before; // the value line it is placed in front of; empty for the end
    };
    // Names rank without regard to case, so "say" goes before "Short100" and "café" before
    // "Comment", while "é1" and the emoji name land after "Short100" at the end. Each é is written
    // as a \x escape. It widens to four digits when a hex digit follows, so the reader does not
    // take that digit into the code.
    const TCase cases[] = {
        {"say \"hi\" C:\\x", "\"say \\\"hi\\\" C:\\\\x\"", "\"Short100\""},
        {"caf\xc3\xa9", "\"caf\\xe9\"", "\"Comment\""},
        {"\xc3\xa9"
         "1",
         "\"\\x00e91\"", ""}, // a hex digit follows: four digits
        {"\xf0\x9f\x98\x80 smile", "\"\\xd83d\\xde00 smile\"", ""}, // outside the BMP
        {"\tlead", "\"\\tlead\"", "\"'My pair'\""},                 // a control code ranks first
        {"[x]", "\"[x]\"", "\"a\\\"b"},
        {"Zulu", "\"Zulu\"", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh parse for each case keeps the cases independent.
        TWineRegFile file = ParseFixture("qmat-excerpt.reg");
        const std::string before = file.Text();
        const TWineValue value{RegType::Binary, Sequence(0x40, 128)};
        file.SetValue(RetailQmat, c.Name, value, Moment);
        const std::string line = FormatWineValue(c.Written, value);
        const std::size_t at = file.Text().find(line);
        ASSERT_NE(at, std::string::npos) << file.Text();
        // An empty Before means the new line must be the key's last, followed directly by the
        // blank line and the next section's '['.
        if (*c.Before)
            EXPECT_EQ(file.Text().compare(at + line.size(), std::strlen(c.Before), c.Before), 0);
        else
            EXPECT_EQ(file.Text().compare(at + line.size(), 2, "\n["), 0);
        // Read back as Wine would: the same name and data, one value more.
        TWineParseResult again = TWineRegFile::Parse(file.Text());
        ASSERT_TRUE(again.File);
        EXPECT_EQ(again.File->Value(RetailQmat, c.Name)->Data, value.Data);
        EXPECT_EQ(again.File->ValueNames(RetailQmat).size(), 8u);
        // Nothing outside the key changed.
        const std::size_t keyEnd = before.find("\n[", before.find("qmat]"));
        EXPECT_EQ(file.Text().substr(file.Text().size() - (before.size() - keyEnd)),
                  before.substr(keyEnd));
    }
}

TEST(WineRegFile, ControlCodesWithoutLettersAreOctal) {
    // NUL becomes \0 when a non-digit follows but \000 before the digit '1', and 0x01 becomes
    // \001, so a following digit is never read into the octal number. ESC gets the letter escape
    // \e.
    EXPECT_EQ(EscapeWineText(std::u16string(u"a\0b\0"
                                            u"1\x01\x1b",
                                            7),
                             '"'),
              "a\\0b\\0001\\001\\e");
    // The reader stops on the terminator without passing it: in this 24-byte input the quote sits
    // at index 23.
    std::size_t pos = 0;
    EXPECT_EQ(UnescapeWineText("a\\0b\\0001\\001\\e\\x41\\xe9\"", pos, '"'),
              std::u16string(u"a\0b\0"
                             u"1\x01\x1b"
                             u"A\u00e9",
                             9));
    EXPECT_EQ(pos, 23u);
    pos = 0;
    // Raw UTF-8 bytes are decoded as well, the character above U+FFFF becoming a surrogate pair.
    EXPECT_EQ(UnescapeWineText("raw \xc3\xa9\xf0\x9f\x98\x80]", pos, ']'), u"raw \u00e9\U0001F600");
}

TEST(WineRegFile, MissingKeysGetASectionInWineSOrder) {
    struct TCase {
        const char* Path;
        const char* NextKeyLine; // the section it goes in front of; empty for the end
    };
    // Sections sort without regard to case. "lowest" goes before "UPPER" although 'U' is below 'l'
    // in byte order, "CCE" goes before "Cinema", and "SP Beta" before "SP Trial". A null
    // NextKeyLine marks a key that already exists, directly or through a descendant.
    const TCase cases[] = {
        {"Software\\Custom Technology\\Cinema Craft Encoder SP Beta\\qmat",
         "[Software\\\\Custom Technology\\\\Cinema Craft Encoder SP Trial\\\\qmat]"},
        {"Software\\Custom Technology\\Cinema Craft Encoder SP", // implied: exists already
         nullptr},
        {"Software\\Custom Technology\\CCE SP Trial Version\\qmat",
         "[Software\\\\Custom Technology\\\\Cinema Craft Encoder SP\\\\qmat]"},
        {"Software\\WineRegTest\\lowest", "[Software\\\\WineRegTest\\\\UPPER]"},
        {"Software\\WineRegTest\\br[ack]et \xc3\xa9", nullptr},
        {"Software\\Zzz\\New [key]", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        TWineRegFile file = ParseFixture("qmat-excerpt.reg");
        const std::string before = file.Text();
        // CreateKey returns true only when it added a section. Otherwise the text must stay
        // exactly as it was.
        const bool created = file.CreateKey(c.Path, Moment);
        EXPECT_EQ(created, c.NextKeyLine != nullptr);
        EXPECT_TRUE(file.KeyExists(c.Path));
        if (!c.NextKeyLine) {
            EXPECT_EQ(file.Text(), before);
            continue;
        }
        const std::string lines = FormatWineKeyLines(c.Path, Moment);
        std::string expected = before;
        // A new section goes in front of the next key line, with a blank line after it. At the end
        // of the file it is appended after a line feed instead.
        if (*c.NextKeyLine)
            expected.insert(before.find(c.NextKeyLine), lines + "\n");
        else
            expected += "\n" + lines;
        EXPECT_EQ(file.Text(), expected);
    }
    // In the new key line, the path's backslashes are doubled and its brackets escaped.
    TWineRegFile file = ParseFixture("qmat-excerpt.reg");
    file.CreateKey("Software\\Zzz\\New [key]", Moment);
    EXPECT_NE(file.Text().find("\n[Software\\\\Zzz\\\\New \\[key\\]] 1800000000\n" +
                               std::string(MomentTimeLine)),
              std::string::npos);
}

TEST(WineRegFile, AValueOfAMissingKeyBringsItsSection) {
    TWineRegFile file = ParseFixture("qmat-excerpt.reg");
    const TWineValue value{RegType::Binary, Bytes({1, 2, 3})};
    // A value for a missing key first creates the section in its sorted place. The value line
    // follows the time line, and a blank line comes before the next section.
    file.SetValue("Software\\Custom Technology\\CCE SP Trial Version\\qmat", "P", value, Moment);
    EXPECT_NE(
        file.Text().find("[Software\\\\Custom Technology\\\\CCE SP Trial Version\\\\qmat] "
                         "1800000000\n#time=1dda4c66b465687\n\"P\"=hex:01,02,03\n\n[Software"),
        std::string::npos);
    // A key with a section but no values takes the value after its time line.
    file.SetValue("Software\\Custom Technology\\Cinema Craft Encoder SP Trial\\qmat", "Q", value,
                  Moment);
    EXPECT_NE(file.Text().find("Trial\\\\qmat] 1800000000\n#time=1dda4c66b465687\n\"Q\"=hex:01,02,"
                               "03\n\n[Software\\\\WineRegTest]"),
              std::string::npos);
}

TEST(WineRegFile, AFileEndingWithoutALineFeedGetsOneBeforeWhatIsAddedAfterIt) {
    const std::string header = "WINE REGISTRY Version 2\n\n";
    const std::string keyLines = "[K] 1800000000\n" + std::string(MomentTimeLine);
    const TWineValue value{RegType::Binary, Bytes({0xff})};
    struct TCase {
        const char* Body; // the key's lines, the last without its line feed
        std::string Expected;
    };
    // Setting the value also replaces the old stamp "1" and any old time line with Moment's. A
    // line feed ends the last line before anything is written after it.
    const TCase cases[] = {
        {"[K] 1", keyLines + "\"v\"=hex:ff\n"},
        {"[K] 1\n#time=1", keyLines + "\"v\"=hex:ff\n"},
        {"[K] 1\n\"a\"=hex:01", keyLines + "\"a\"=hex:01\n\"v\"=hex:ff\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Body);
        TWineParseResult parsed = TWineRegFile::Parse(header + c.Body);
        ASSERT_TRUE(parsed.File);
        parsed.File->SetValue("K", "v", value, Moment);
        EXPECT_EQ(parsed.File->Text(), header + c.Expected);
    }
    // A new key leaves the last one's lines as they are.
    TWineParseResult parsed = TWineRegFile::Parse(header + "[K] 1");
    ASSERT_TRUE(parsed.File);
    EXPECT_TRUE(parsed.File->CreateKey("L", Moment));
    EXPECT_EQ(parsed.File->Text(), header + "[K] 1\n\n[L] 1800000000\n" + MomentTimeLine);
}

TEST(WineRegFile, OnlyWineRegistryFilesAreTaken) {
    // The header must be exactly "WINE REGISTRY Version 2". An empty text, another format's header
    // or a longer version number is refused.
    EXPECT_FALSE(TWineRegFile::Parse("").File);
    EXPECT_FALSE(TWineRegFile::Parse("REGEDIT4\n").File);
    EXPECT_FALSE(TWineRegFile::Parse("WINE REGISTRY Version 20\n").File);
    // A header without a line feed is enough; the first key then follows after a line feed and a
    // blank line.
    TWineParseResult bare = TWineRegFile::Parse("WINE REGISTRY Version 2");
    ASSERT_TRUE(bare.File);
    bare.File->SetValue("A\\B", "v", {RegType::Binary, Bytes({0xff})}, Moment);
    EXPECT_EQ(bare.File->Text(), "WINE REGISTRY Version 2\n\n[A\\\\B] 1800000000\n" +
                                     std::string(MomentTimeLine) + "\"v\"=hex:ff\n");
    // Lines it does not understand stay, and so do the values around them.
    TWineParseResult odd = TWineRegFile::Parse(
        "WINE REGISTRY Version 2\n\n[K] 1\n\"a\"=dword:00000001\ngarbage\n\"b\"=bogus:1\n"
        "\"c\"=hex:0\n");
    ASSERT_TRUE(odd.File);
    // "a" and "c" are read, "c" with a single hex digit. The line "garbage" and the unknown type
    // of "b" are skipped without ending the key.
    EXPECT_EQ(odd.File->ValueNames("K"), (std::vector<std::string>{"a", "c"}));
}

} // namespace
} // namespace pellavo
