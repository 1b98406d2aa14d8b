// Delimited text: the line splitter, the row collection of the reader and both layouts of the
// writer.
#include "core/formats/DelimitedText.h"

#include "TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <streambuf>

namespace pellavo {
namespace {

using Fields = std::vector<std::string>;

// Copies each view from SplitFields into an owned string, so the result compares by value with a
// case's Expected and no longer depends on the storage behind `line`.
Fields Split(std::string_view line, const SeparatorSet& separators) {
    Fields fields;
    for (const std::string_view field : SplitFields(line, separators))
        fields.emplace_back(field);
    return fields;
}

// One row of the table below. Name becomes the test's suffix through the lambda at the end of
// INSTANTIATE_TEST_SUITE_P, so each Name must be unique and use only letters, digits and
// underscores, as GoogleTest requires.
struct TSplitCase {
    const char* Name;
    std::string Line;
    SeparatorSet Separators;
    Fields Expected;
};

class SplitLine : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SplitLine, GivesItsFields) {
    EXPECT_EQ(Split(GetParam().Line, GetParam().Separators), GetParam().Expected);
}

// The table pins down the splitter's rules. With DefaultSeparators a run of separators counts as
// one, and leading or trailing ones give no empty field. With only ',' the blanks stay inside the
// fields. A CR ends a field although no set holds it. A quote of either kind, even in mid-field,
// keeps separators inside until the same kind closes it, and an unclosed one runs to the line's
// end. An empty set leaves the line whole.
INSTANTIATE_TEST_SUITE_P(
    Rules, SplitLine,
    ::testing::Values(
        TSplitCase{"MixedSeparators", "1 2,3;4\t5", DefaultSeparators(), {"1", "2", "3", "4", "5"}},
        TSplitCase{"RunsCountAsOne", " ,;\t1 ,, ;2\t\t", DefaultSeparators(), {"1", "2"}},
        TSplitCase{"EmptyLine", "", DefaultSeparators(), {}},
        TSplitCase{"OnlySeparators", " ,;", DefaultSeparators(), {}},
        TSplitCase{"CommaOnlyKeepsBlanks", " 16,16 ", SeparatorSet{','}, {" 16", "16 "}},
        TSplitCase{"NoSeparatorsOneField", "1 2 3", SeparatorSet{}, {"1 2 3"}},
        TSplitCase{"CarriageReturnEndsAField", "1\r2", SeparatorSet{','}, {"1", "2"}},
        TSplitCase{"QuotedStretchKeepsSeparators", "'a,b',c", SeparatorSet{','}, {"'a,b'", "c"}},
        TSplitCase{"DoubleQuotes", "\"a;b\";c", DefaultSeparators(), {"\"a;b\"", "c"}},
        TSplitCase{"QuoteInsideAField", "ab\"c,d\"e,f", SeparatorSet{','}, {"ab\"c,d\"e", "f"}},
        TSplitCase{"OtherKindOfQuoteIsPlain", "'a\"b,c',d", SeparatorSet{','}, {"'a\"b,c'", "d"}},
        TSplitCase{"UnclosedQuoteRunsToTheEnd", "\"a,b,c", SeparatorSet{','}, {"\"a,b,c"}},
        TSplitCase{"UnusualSeparators", "1|2x3", SeparatorSet{'|', 'x'}, {"1", "2", "3"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Sixteen rows of numbers with a recognisable value in every place.
TMatrixPair NumberedPair() {
    // Entry i holds 2i+1, so entries 0, 1 and 127 hold 1, 3 and 255. The values are all odd, all
    // distinct and all within a byte, so a value read into the wrong place shows up in the
    // comparison.
    TMatrixPair pair{};
    for (std::size_t i = 0; i < pair.size(); ++i)
        pair[i] = static_cast<std::uint8_t>(i * 2 + 1);
    return pair;
}

// Row r holds entries 8r to 8r+7, with the separator only between them; row 0 with "," gives
// "1,3,5,7,9,11,13,15".
std::string RowText(const TMatrixPair& pair, int row, const std::string& separator) {
    std::string text;
    for (int column = 0; column < 8; ++column)
        text += (column ? separator : "") + std::to_string(pair[8 * row + column]);
    return text;
}

// Feeds the text through an istringstream, so the reader works on a stream as it does for a file.
TDelimitedReadResult Read(const std::string& text,
                          const SeparatorSet& separators = DefaultSeparators()) {
    std::istringstream in(text);
    return ReadDelimitedPair(in, separators);
}

// Row r takes separators[r % 7], so row 4 uses " ,  ;\t" and row 5 uses ";;". Mixed runs and
// doubled separators must read like a single blank.
TEST(ReadDelimited, MixedSeparatorsAndRunsReadAlike) {
    const TMatrixPair pair = NumberedPair();
    const std::vector<std::string> separators = {" ", "\t", ",", ";", " ,  ;\t", ";;", ",\t"};
    std::string text;
    for (int row = 0; row < 16; ++row)
        text += RowText(pair, row, separators[row % separators.size()]) + "\n";
    const auto result = Read(text);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Pair, pair);
}

// The title, the empty lines, the seven-number line and "inter matrix" all have fewer than eight
// fields and are passed over. Row 5 carries " 99 x" after its eight numbers, and the non-number
// "x" does no harm because only the first eight fields count.
TEST(ReadDelimited, PassesOverShortLinesAndTakesTheFirstEightFields) {
    const TMatrixPair pair = NumberedPair();
    std::string text = "intra matrix\r\n\r\n";
    for (int row = 0; row < 16; ++row) {
        if (row == 3)
            text += "1 2 3 4 5 6 7\r\n"; // seven numbers in the middle of a matrix
        if (row == 8)
            text += "\r\ninter matrix\r\n";
        text += RowText(pair, row, " ") + (row == 5 ? " 99 x" : "") + "\r\n";
    }
    const auto result = Read(text);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Pair, pair);
}

// Each form keeps its value modulo 256: 256 gives 0, 300 gives 44 and -1 gives 255. "$10" and
// "x1f" are hexadecimal 16 and 31, "0X20" is 32 and "+7" is 7.
TEST(ReadDelimited, ValuesKeepTheirLowEightBitsInEveryForm) {
    std::string text = "256 300 -1 $10 x1f 0X20 +7 0\n";
    for (int row = 1; row < 16; ++row)
        text += "1 1 1 1 1 1 1 1\n";
    const auto result = Read(text);
    ASSERT_TRUE(result.Ok) << result.Error;
    const std::vector<int> first(result.Pair.begin(), result.Pair.begin() + 8);
    EXPECT_EQ(first, (std::vector<int>{0, 44, 255, 16, 31, 32, 7, 0}));
}

// The sixteenth row ends at the end of the text, with no line break, and must still count.
TEST(ReadDelimited, LastLineCountsWithoutLineEnd) {
    const TMatrixPair pair = NumberedPair();
    std::string text;
    for (int row = 0; row < 16; ++row)
        text += RowText(pair, row, ",") + (row < 15 ? "\n" : "");
    const auto result = Read(text);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Pair, pair);
}

// A line with eight fields is taken for a row and must read as numbers, so none of these cases is
// skipped. They are a title of eight words, a quoted number, "16 " whose trailing blank stays in
// the field when only ',' separates, and 2147483648, one past the largest 32-bit signed int.
TEST(ReadDelimited, FailsOnFieldsThatAreNoNumbers) {
    const std::string rows = [] {
        std::string text;
        for (int row = 0; row < 16; ++row)
            text += "8,8,8,8,8,8,8,8\n";
        return text;
    }();
    struct TCase {
        const char* Name;
        std::string Text;
        SeparatorSet Separators;
    };
    const std::vector<TCase> cases = {
        {"title line of eight fields", "a b c d e f g h\n" + rows, DefaultSeparators()},
        {"quoted number", "\"8\" 8 8 8 8 8 8 8\n" + rows, DefaultSeparators()},
        {"trailing blank", "16 ,8,8,8,8,8,8,8\n" + rows, SeparatorSet{','}},
        {"decimal out of range", "2147483648 8 8 8 8 8 8 8\n" + rows, DefaultSeparators()},
    };
    for (const TCase& c : cases)
        EXPECT_FALSE(Read(c.Text, c.Separators).Ok) << c.Name;
    // A leading blank is part of the number form.
    EXPECT_TRUE(Read(" 16,8,8,8,8,8,8,8\n" + rows, SeparatorSet{','}).Ok);
}

// Fifteen rows and empty text both fail. With a sixteenth row of 9s, entry 120 (row 15, column 0)
// holds 9, and the non-number line after that row is never reached.
TEST(ReadDelimited, NeedsSixteenRowsAndReadsNoFurther) {
    std::string fifteen;
    for (int row = 0; row < 15; ++row)
        fifteen += "1 2 3 4 5 6 7 8\n";
    EXPECT_FALSE(Read(fifteen).Ok);
    EXPECT_FALSE(Read("").Ok);
    // Whatever follows the sixteenth row is never looked at.
    const auto result = Read(fifteen + "9 9 9 9 9 9 9 9\nnot a number at all x x x x x x x\n");
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Pair[120], 9);
}

TEST(ReadDelimited, StopsReadingAnEndlessStreamAfterSixteenRows) {
    // Serves the same row again and again, without an end.
    struct Rows : std::streambuf {
        // Seventeen characters of one row with CR LF, plus the terminating zero, make the 18; only
        // the 17 are handed out.
        char Text[18] = "1 2 3 4 5 6 7 8\r\n";
        std::size_t Served = 0;
        // The first get area holds the row once, before any refill.
        Rows() { setg(Text, Text, Text + 17); }
        // Called whenever the get area runs dry: it hands out the same row again, counts the
        // refill and never reports end of file, so only the reader's own stop can end the reading.
        int_type underflow() override {
            ++Served;
            setg(Text, Text, Text + 17);
            return traits_type::to_int_type(Text[0]);
        }
    } rows;
    std::istream in(&rows);
    const auto result = ReadDelimitedPair(in, DefaultSeparators());
    ASSERT_TRUE(result.Ok) << result.Error;
    // Entry 127, the last value of the sixteenth row, is 8.
    EXPECT_EQ(result.Pair[127], 8);
    // Sixteen rows need about fifteen refills; the wide bound leaves room for reading ahead but
    // not for reading without end.
    EXPECT_LT(rows.Served, 10'000u); // it did not try to read on for ever
}

TEST(ReadDelimited, AFieldLongerThanTheReadBufferKeepsItsMeaning) {
    // Eight megabytes of leading blanks in one field, with only the comma separating.
    std::string text(8u * 1024u * 1024u, ' ');
    // The comma-only set keeps the 8 MiB of blanks inside the first field, and a leading blank
    // belongs to the number form. So the field must still read as 16 although it is longer than
    // one fill of the buffer.
    text += "16,8,8,8,8,8,8,8\n";
    for (int row = 1; row < 16; ++row)
        text += "8,8,8,8,8,8,8,8\n";
    const auto result = Read(text, SeparatorSet{','});
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Pair[0], 16);
}

// Only the presence of an error text is required here, not its wording.
TEST(ReadDelimitedFile, AMissingFileFails) {
    testing::TTempDir dir;
    const auto result = ReadDelimitedFile(dir.File("missing.csv"), DefaultSeparators());
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Error.empty());
}

// Builds the eight MPEG intra rows as the writer must print them, each ending in CR LF. With
// align, every number is padded on the left to three characters, so "8" becomes "  8" and "16"
// becomes " 16".
std::string MpegIntraRows(const std::string& separator, bool align) {
    const char* rows[8][8] = {{"8", "16", "19", "22", "26", "27", "29", "34"},
                              {"16", "16", "22", "24", "27", "29", "34", "37"},
                              {"19", "22", "26", "27", "29", "34", "34", "38"},
                              {"22", "22", "26", "27", "29", "34", "37", "40"},
                              {"22", "26", "27", "29", "32", "35", "40", "48"},
                              {"26", "27", "29", "32", "35", "40", "48", "58"},
                              {"26", "27", "29", "34", "38", "46", "56", "69"},
                              {"27", "29", "35", "38", "46", "56", "69", "83"}};
    std::string text;
    for (const auto& row : rows) {
        for (int column = 0; column < 8; ++column) {
            const std::string number = row[column];
            text += (column ? separator : "") + (align ? std::string(3 - number.size(), ' ') : "") +
                    number;
        }
        text += "\r\n";
    }
    return text;
}

// The eight-line layout prints the intra rows, one empty CR LF line, then the inter rows. Every
// line ends in CR LF, the last included, and MpegTemplate's inter matrix comes out as flat 16.
TEST(FormatDelimited, EightLineLayoutByteForByte) {
    TDelimitedLayout layout;
    layout.Separator = ",";
    const std::string flatInterRow = "16,16,16,16,16,16,16,16\r\n";
    std::string inter;
    for (int row = 0; row < 8; ++row)
        inter += flatInterRow;
    EXPECT_EQ(FormatDelimitedPair(MpegTemplate, layout),
              MpegIntraRows(",", false) + "\r\n" + inter);
    // 24 characters cover exactly the first row: 22 for "8,16,19,22,26,27,29,34" and 2 for CR LF.
    EXPECT_EQ(FormatDelimitedPair(MpegTemplate, layout).substr(0, 24),
              "8,16,19,22,26,27,29,34\r\n");

    layout.Separator = ";";
    layout.Align = true;
    const std::string written = FormatDelimitedPair(MpegTemplate, layout);
    // Aligned, each row is 8 numbers of 3 characters, 7 separators and CR LF: 24 + 7 + 2 = 33.
    EXPECT_EQ(written.substr(0, 33), "  8; 16; 19; 22; 26; 27; 29; 34\r\n");
    std::string alignedInter;
    for (int row = 0; row < 8; ++row)
        alignedInter += " 16; 16; 16; 16; 16; 16; 16; 16\r\n";
    EXPECT_EQ(written, MpegIntraRows(";", true) + "\r\n" + alignedInter);
}

// 0 and 255 show the padding at both ends of the byte range, as "  0" and "255". The 31 characters
// span the first row's 8 fields and 7 separators.
TEST(FormatDelimited, AlignedNumbersAreThreeCharacters) {
    TMatrixPair pair{};
    pair[0] = 8;
    pair[1] = 255;
    pair[2] = 0;
    pair[3] = 42;
    TDelimitedLayout layout;
    layout.Separator = " ";
    layout.Align = true;
    EXPECT_EQ(FormatDelimitedPair(pair, layout).substr(0, 31), "  8 255   0  42   0   0   0   0");
}

// Entry i holds i, so the intra line lists 0..63 and the inter line lists 64..127. Each line
// starts with its prefix, CR LF joins the two lines, and no line end follows the last value.
TEST(FormatDelimited, OneLineLayoutByteForByte) {
    TMatrixPair pair{};
    for (std::size_t i = 0; i < pair.size(); ++i)
        pair[i] = static_cast<std::uint8_t>(i);
    TDelimitedLayout layout;
    layout.Separator = ",";
    layout.OneLine = true;
    const std::string written = FormatDelimitedPair(pair, layout);

    std::string intra = "intra_matrix=0";
    std::string inter = "inter_matrix=64";
    for (int i = 1; i < 64; ++i) {
        intra += "," + std::to_string(i);
        inter += "," + std::to_string(64 + i);
    }
    EXPECT_EQ(written, intra + "\r\n" + inter);
    EXPECT_EQ(written.substr(0, 20), "intra_matrix=0,1,2,3");
    EXPECT_EQ(written.substr(written.size() - 8), ",126,127");

    // An empty prefix drops it, so the text begins with the bare 0. Each line holds 63 tabs, 126
    // in all.
    layout.IntraPrefix = "";
    layout.InterPrefix = "B:";
    layout.Separator = "\t";
    const std::string bare = FormatDelimitedPair(pair, layout);
    EXPECT_EQ(bare.substr(0, 4), "0\t1\t");
    EXPECT_NE(bare.find("\r\nB:64\t65"), std::string::npos);
    EXPECT_EQ(std::count(bare.begin(), bare.end(), '\t'), 126);
}

// The one-line layout gives two lines, far short of the sixteen rows the reader needs.
TEST(FormatDelimited, OneLineExportDoesNotReadBack) {
    TDelimitedLayout layout;
    layout.OneLine = true;
    EXPECT_FALSE(Read(FormatDelimitedPair(MpegTemplate, layout)).Ok);
}

// (37i + 3) mod 256 spreads the values: entry 0 is 3, entry 1 is 40 and entry 7 is 6. Entries 5
// and 70 are forced to 0 and 255 so that both ends of the range make the round trip.
TEST(FormatDelimited, EightLineExportReadsBackForEverySeparator) {
    TMatrixPair pair{};
    for (std::size_t i = 0; i < pair.size(); ++i)
        pair[i] = static_cast<std::uint8_t>((i * 37 + 3) % 256); // 0..255, one- to three-digit
    pair[5] = 0;
    pair[70] = 255;
    struct TCase {
        std::string Separator;
        SeparatorSet ReadWith;
    };
    // '|' is not among DefaultSeparators, so the '|' case reads with a set that adds it.
    SeparatorSet withBar = DefaultSeparators();
    withBar.Add('|');
    const std::vector<TCase> cases = {{" ", DefaultSeparators()},
                                      {"\t", DefaultSeparators()},
                                      {",", DefaultSeparators()},
                                      {";", DefaultSeparators()},
                                      {"|", withBar}};
    for (const TCase& c : cases) {
        for (const bool align : {false, true}) {
            TDelimitedLayout layout;
            layout.Separator = c.Separator;
            layout.Align = align;
            const auto result = Read(FormatDelimitedPair(pair, layout), c.ReadWith);
            ASSERT_TRUE(result.Ok) << "separator '" << c.Separator << "' align " << align;
            EXPECT_EQ(result.Pair, pair) << "separator '" << c.Separator << "' align " << align;
        }
    }
}

} // namespace
} // namespace pellavo
