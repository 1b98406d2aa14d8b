/*
 * Checks the writers and readers of a matrix pair in each encoder's format: ffmpeg options and
 * command lines, mpeg2enc row files, x264 CQM files, x265 scaling lists, one-matrix value lists,
 * 128-byte binary files and delimited text. Small builders (Row, Values, Lines, ReplaceAll)
 * compose the exact text a writer must give or a reader must take. ExpectErrors holds a parser to
 * failing while still claiming the text as its format, with the message matched word for word.
 * RecognisePairContent runs on each writer's output to show that content alone names the format,
 * and EncoderMismatch and the notes show where an encoder would read a file differently from the
 * editor. Further tests cover refusing oversized or non-regular files, an atomic write that keeps
 * the old file when its rename fails, and format names and extensions.
 */
#include "core/formats/EncoderFormats.h"
#include "core/formats/AnyMatrixFile.h"
#include "core/formats/DelimitedText.h"
#include "core/streams/H264ParameterSets.h"
#include "core/streams/HevcParameterSets.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string_view>

#include <sys/stat.h>

namespace pellavo {
namespace {

using testing::ReadBytes;
using testing::TTempDir;
using testing::WriteBytes;

// 128 different values, the intra DC 8 as the grid shows it.
TMatrixPair DistinctPair() {
    // Intra entry i holds 128+i and inter entry i holds 192+i, so all 128 values are distinct
    // three-digit numbers, ending at 191 and 255.
    TMatrixPair pair{};
    for (std::size_t i = 0; i < 64; ++i) {
        pair[IntraOffset + i] = static_cast<std::uint8_t>(128 + i);
        pair[InterOffset + i] = static_cast<std::uint8_t>(192 + i);
    }
    // The MPEG writers print 8 at the intra DC whatever the pair holds, so with this DC their
    // output reads back equal to the pair.
    pair[IntraOffset] = IntraDcValue;
    return pair;
}

// `text` with every `from` replaced by `to`.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // The next search starts after the inserted text, so when `to` contains `from`, as ", "
    // contains ",", the text is not replaced again and the loop ends.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Eight comma-separated values from `first` in steps of `step`; Row(136) gives "136,137,...,143".
std::string Row(int first, int step = 1) {
    std::string row;
    for (int c = 0; c < 8; ++c)
        row += (c ? "," : "") + std::to_string(first + step * c);
    return row;
}

// `count` copies of `value`; Values(3, 16, ",") gives "16,16,16".
std::string Values(int count, int value, const char* separator = " ") {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? separator : "") + std::to_string(value);
    return text;
}

// Every line, the last included, ends in "\n".
std::string Lines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line + "\n";
    return text;
}

TEST(EncoderFormatsTest, WritersGiveTheExactTextEachEncoderReadsInNaturalOrder) {
    // Starts from FlatTemplate's 8s and 16s and changes a few entries so that each writer's rule
    // shows. The intra DC 5 prints as 8 in the MPEG forms but as 5 for x264, inter entry 9 at 0
    // prints as 1, and inter entry 63 at 255 checks the top of the range.
    TMatrixPair pair = FlatTemplate;
    for (std::size_t i = 0; i < 8; ++i)
        pair[IntraOffset + i] = static_cast<std::uint8_t>(10 + i); // row 0: 10..17
    pair[InterOffset + 63] = 255;
    pair[InterOffset + 9] = 0; // held by a 128-byte file; the grid shows 1
    pair[IntraOffset] = 5;     // the grid shows the DC as 8; x264 weights the DC with it

    // Row 0 as the MPEG forms print it: entry 0 becomes 8, and entries 1..7 keep 11..17.
    const std::string intraRow0 = "8,11,12,13,14,15,16,17";
    const std::string x264IntraRow0 = "5,11,12,13,14,15,16,17";
    // Inter entry 9 is row 1, column 1, where the stored 0 is printed as 1.
    const std::string interRow1 = "16,1,16,16,16,16,16,16";
    const std::string interRow7 = "16,16,16,16,16,16,16,255";
    // ffmpeg takes each matrix as one word of 64 comma-separated values in natural order, intra
    // first.
    EXPECT_EQ(FormatFfmpegOptions(pair), "-intra_matrix " + intraRow0 + "," + Values(56, 8, ",") +
                                             " -inter_matrix " + Values(8, 16, ",") + "," +
                                             interRow1 + "," + Values(40, 16, ",") + "," +
                                             interRow7);
    // mpeg2enc's file is a comment line, then 16 comma-separated rows of 8, each ending in "\n".
    EXPECT_EQ(FormatMpeg2encFile(pair),
              "# mpeg2enc -K file=NAME: 8 rows intra, then 8 rows non-intra\n" + intraRow0 + "\n" +
                  Lines(7, Values(8, 8, ",")) + Values(8, 16, ",") + "\n" + interRow1 + "\n" +
                  Lines(5, Values(8, 16, ",")) + interRow7 + "\n");
    // The 4x4 lists: the 8x8 values at rows and columns 0, 2, 4, 6, the DC as stored.
    const std::string intra4x4 = "5,12,14,16\n" + Lines(3, Values(4, 8, ","));
    const std::string inter4x4 = Lines(4, Values(4, 16, ","));
    // Intra row 0, 5,11,12,...,17, gives 5,12,14,16 at columns 0, 2, 4 and 6, and rows 2, 4 and 6
    // are flat 8. The chroma 4x4 lists repeat the luma ones, only luma gets 8x8 lists, and an
    // empty line separates the lists.
    EXPECT_EQ(FormatX264Cqm(pair),
              "# x264 --cqmfile NAME (High profile, --8x8dct): the pair's 8x8 lists, row by row,\n"
              "# and 4x4 lists of their values at even rows and columns\n\n"
              "INTRA4X4_LUMA =\n" +
                  intra4x4 + "\nINTER4X4_LUMA =\n" + inter4x4 + "\nINTRA4X4_CHROMA =\n" + intra4x4 +
                  "\nINTER4X4_CHROMA =\n" + inter4x4 + "\nINTRA8X8_LUMA =\n" + x264IntraRow0 +
                  "\n" + Lines(7, Values(8, 8, ",")) + "\nINTER8X8_LUMA =\n" + Values(8, 16, ",") +
                  "\n" + interRow1 + "\n" + Lines(5, Values(8, 16, ",")) + interRow7 + "\n");
    // The one-matrix forms print 8 blank-separated values per line, with the DC as 8.
    EXPECT_EQ(FormatPairAs(pair, TMatrixFormat::ValuesIntra),
              "8 11 12 13 14 15 16 17\n" + Lines(7, Values(8, 8)));
    EXPECT_EQ(FormatPairAs(pair, TMatrixFormat::ValuesInter),
              Values(8, 16) + "\n16 1 16 16 16 16 16 16\n" + Lines(5, Values(8, 16)) +
                  "16 16 16 16 16 16 16 255\n");
    // x264 reads back the DC entry it was given; the MPEG forms the 8 their encoders ignore.
    EXPECT_EQ(ParseX264Cqm(FormatX264Cqm(pair)).Pair, EncoderPair(pair, TMatrixFormat::X264));
    EXPECT_EQ(EncoderPair(pair, TMatrixFormat::X264)[IntraOffset], 5);
    EXPECT_EQ(EncoderPair(pair, TMatrixFormat::Mpeg2enc), PairForMpegEncoders(pair));
    // With a DC of 0, x264 is given 1, so a 0 never reaches it.
    pair[IntraOffset] = 0;
    EXPECT_EQ(EncoderPair(pair, TMatrixFormat::X264)[IntraOffset], 1);
    // The 128-byte file keeps the bytes as they are, as File > Save does.
    EXPECT_EQ(FormatPairAs(pair, TMatrixFormat::Binary), std::string(pair.begin(), pair.end()));
}

// Every format's output, read by content alone, must name that format, give back the pair
// unchanged and carry no note.
TEST(EncoderFormatsTest, EveryFormatReadsBackWhatItWroteAndIsRecognisedByContent) {
    const TMatrixPair pair = DistinctPair();
    const struct {
        TMatrixFormat Format;
        const char* Recognised;
    } cases[] = {
        {TMatrixFormat::Binary, "binary"},
        {TMatrixFormat::Ffmpeg, "ffmpeg"},
        {TMatrixFormat::Mpeg2enc, "mpeg2enc"},
        {TMatrixFormat::X264, "x264"},
        {TMatrixFormat::X265, "x265"},
        // The delimited text's own layout (CR LF, an empty line between the matrices) is no
        // file mpeg2enc reads.
        {TMatrixFormat::Text, "text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FormatName(c.Format));
        const TImportedPair read = RecognisePairContent(FormatPairAs(pair, c.Format));
        ASSERT_TRUE(read.Ok) << read.Error;
        EXPECT_EQ(read.Format, c.Recognised);
        EXPECT_EQ(read.Pair, pair);
        EXPECT_TRUE(read.Notes.empty());
    }
    // Semicolons instead of the default layout's separator still read as delimited text.
    TDelimitedLayout semicolons;
    semicolons.Separator = ";";
    const TImportedPair text = RecognisePairContent(FormatDelimitedPair(pair, semicolons));
    EXPECT_EQ(text.Format, "text");
    EXPECT_EQ(text.Pair, pair);
    // A one-matrix file cannot say which matrix it holds. It comes back as "values" with OneMatrix
    // set; PlaceSingleMatrix puts it in the half the caller names and renames the format, and the
    // other half holds MpegTemplate's matrix.
    for (const bool inter : {false, true}) {
        TImportedPair read = RecognisePairContent(
            FormatPairAs(pair, inter ? TMatrixFormat::ValuesInter : TMatrixFormat::ValuesIntra));
        ASSERT_TRUE(read.Ok && read.OneMatrix) << read.Error;
        EXPECT_EQ(read.Format, "values");
        PlaceSingleMatrix(read, inter);
        EXPECT_EQ(read.Format, inter ? "values-inter" : "values-intra");
        const std::size_t given = inter ? InterOffset : IntraOffset;
        const std::size_t other = inter ? IntraOffset : InterOffset;
        EXPECT_TRUE(
            std::equal(pair.begin() + given, pair.begin() + given + 64, read.Pair.begin() + given));
        EXPECT_TRUE(std::equal(MpegTemplate.begin() + other, MpegTemplate.begin() + other + 64,
                               read.Pair.begin() + other));
    }
}

TEST(EncoderFormatsTest, FfmpegOptionsAreReadFromAnyCommandLine) {
    const TMatrixPair pair = DistinctPair();
    const std::string options = FormatFfmpegOptions(pair);
    // "-intra_matrix " and "-inter_matrix " are 14 characters each, so these substrings are the
    // bare comma lists of the writer's output.
    const std::string intra = options.substr(14, options.find(" -inter") - 14);
    const std::string inter = options.substr(options.find("-inter_matrix ") + 14);
    // The cases place the options inside longer command lines: across lines, behind stream
    // specifiers such as ":v" and ":v:0", in quotes, and with commas followed by blanks or line
    // breaks. In the second case the result holds the last -inter_matrix's values, although an
    // earlier one gave only two.
    const struct {
        std::string Text;
        bool IntraGiven, InterGiven;
    } cases[] = {
        {"ffmpeg -i in.y4m -c:v mpeg2video -intra_matrix " + intra + "\n  -inter_matrix '" + inter +
             "' out.m2v",
         true, true},
        {"-inter_matrix:v 1,1 -intra_matrix " + intra + " -inter_matrix:v:0 " + inter, true, true},
        {"-inter_matrix " + inter, false, true},
        {"-intra_matrix \"" + intra + "\"", true, false},
        // As people paste them: quoted, with blanks after the commas, a comma at the end.
        {"-intra_matrix \"" + ReplaceAll(intra, ",", ", ") + "\" -inter_matrix '" +
             ReplaceAll(inter, ",", ", ") + "'",
         true, true},
        {"-intra_matrix " + intra + ", -inter_matrix \"" + inter + ",\"", true, true},
        {"-inter_matrix \"" + ReplaceAll(inter, ",", " ,\n  ") + "\"", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const TImportedPair read = ParseFfmpegOptions(c.Text);
        ASSERT_TRUE(read.Ok) << read.Error;
        const TMatrixPair& intraSource = c.IntraGiven ? pair : MpegTemplate;
        const TMatrixPair& interSource = c.InterGiven ? pair : MpegTemplate;
        EXPECT_TRUE(std::equal(intraSource.begin(), intraSource.begin() + 64, read.Pair.begin()));
        EXPECT_TRUE(
            std::equal(interSource.begin() + 64, interSource.end(), read.Pair.begin() + 64));
        // A matrix left out comes from MpegTemplate and brings exactly one note.
        EXPECT_EQ(read.Notes.size(), c.IntraGiven && c.InterGiven ? 0u : 1u);
    }
}

struct TErrorCase {
    std::string Text;
    std::string Error;
};

// Each case must fail, yet Recognised stays true: the parser claims the text as its own format
// while reporting the error, and the error must match word for word.
void ExpectErrors(TImportedPair (*parse)(std::string_view), const std::vector<TErrorCase>& cases) {
    for (const TErrorCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const TImportedPair read = parse(c.Text);
        EXPECT_FALSE(read.Ok);
        EXPECT_TRUE(read.Recognised);
        EXPECT_EQ(read.Error, c.Error);
    }
}

TEST(EncoderFormatsTest, FfmpegErrorsNameLineOptionAndValue) {
    const std::string flat = Values(64, 16, ",");
    ExpectErrors(
        ParseFfmpegOptions,
        {
            {"x\n-intra_matrix", "line 2, -intra_matrix: no values follow"},
            {"-intra_matrix -inter_matrix " + flat, "line 1, -intra_matrix: no values follow"},
            {"-intra_matrix " + Values(63, 16, ","),
             "line 1, -intra_matrix: 63 values; it takes 64, separated by commas"},
            {"-intra_matrix " + Values(65, 16, ","), "line 1, -intra_matrix: more than 64 values"},
            // ffmpeg takes no other separator: the rest is another word
            {"-intra_matrix 16, " + Values(63, 16, ","),
             "line 1, -intra_matrix value 2: a value is missing"},
            {"-inter_matrix " + Values(10, 16, ",") + ",0," + Values(53, 16, ","),
             "line 1, -inter_matrix value 11: 0 is outside 1..255"},
            {"\n\n-inter_matrix " + Values(63, 16, ",") + ",256",
             "line 3, -inter_matrix value 64: 256 is outside 1..255"},
            {"-inter_matrix 16;" + Values(63, 16, ","),
             "line 1, -inter_matrix value 1: \"16;16\" is not a whole number"},
        });
}

// Intra row r runs from 128+8r and inter row r from 192+8r, one line each, matching DistinctPair.
TEST(EncoderFormatsTest, Mpeg2encFilesAreReadAsMpeg2encReadsThem) {
    const TMatrixPair pair = DistinctPair();
    std::string rows;
    for (int r = 0; r < 16; ++r)
        rows += Row(r < 8 ? 128 + 8 * r : 192 + 8 * (r - 8)) + "\n";
    // Turns "128" into "8" to match the pair's DC: '8' over the '1' gives "828", and erasing the
    // two characters at position 1 leaves "8".
    rows[0] = '8';
    rows.erase(1, 2); // "128" -> "8"
    // mpeg2enc reads every variant alike. In the tab variant each line after the first begins with
    // '+', and dropping the final newline first keeps a lone "+" line off the end.
    const std::string variants[] = {
        rows,
        "# comment\n\n" + rows + "# end\n",
        ReplaceAll(rows, ",", ", "),            // blanks after commas
        ReplaceAll(rows, "\n", ",\r\n"),        // a comma at the end, CR LF
        ReplaceAll(rows, "\n", ",99\n"),        // a ninth value, which mpeg2enc ignores
        ReplaceAll(rows, "\n", " # comment\n"), // so is the rest of the line
        "\t" + ReplaceAll(rows.substr(0, rows.size() - 1), "\n", "\n+"), // blank, sign
        rows + "1,2,3\n",                         // a line after the 16th row ends the reading
        rows + "#" + std::string(79, '-') + "\n", // a long line after it too
    };
    for (const std::string& text : variants) {
        SCOPED_TRACE(text);
        const TImportedPair read = ParseMpeg2encFile(text);
        ASSERT_TRUE(read.Ok) << read.Error;
        EXPECT_EQ(read.Pair, pair);
    }
    const std::string row16 = Values(8, 16, ",");
    ExpectErrors(ParseMpeg2encFile,
                 {
                     {Lines(15, row16), "15 rows of values; the file takes 16 (8 intra, then 8 "
                                        "non-intra)"},
                     {Lines(17, row16), "17 rows of values; the file takes 16 (8 intra, then 8 "
                                        "non-intra)"},
                     {"#\n" + Lines(9, row16) + "16,16,16\n" + Lines(6, row16),
                      "line 11, inter row 1: 3 values; a row takes 8"},
                     {Lines(2, row16) + "16,16,0,16,16,16,16,16\n" + Lines(13, row16),
                      "line 3, intra row 2 column 2: 0 is outside 1..255"},
                     {Lines(15, row16) + "16,16,16,16,16,16,16,,\n",
                      "line 16, inter row 7 column 7: a value is missing"},
                     {Lines(15, row16) + "16,16,16,16,16,16,16,x6\n",
                      "line 16, inter row 7 column 7: \"x6\" is not a whole number"},
                     {Lines(15, row16) + "#" + std::string(79, '-') + "\n" + row16 + "\n",
                      "line 16, length: more than 79 characters: mpeg2enc reads the rest as a "
                      "line of its own"},
                     {ReplaceAll(Lines(8, row16), "\n", "\r\n") + "\r\n" +
                          ReplaceAll(Lines(8, row16), "\n", "\r\n"),
                      "line 9, inter row 0: an empty line that ends in CR LF, which mpeg2enc "
                      "does not take for empty"},
                     {Lines(8, row16) + " \n" + Lines(8, row16),
                      "line 9, inter row 0: a line of blanks, which mpeg2enc does not take for "
                      "empty"},
                     {" # indented\n" + Lines(16, row16),
                      "line 1, intra row 0: a comment that does not start in the first column"},
                     {ReplaceAll(Lines(16, row16), ",", " "),
                      "line 1, intra row 0: values separated by blanks; mpeg2enc takes commas "
                      "between them"},
                     {Lines(15, row16) + "16,16,16,16,16,16,16 16\n",
                      "line 16, inter row 7 column 7: \"16\" stands where a comma belongs"},
                     {Lines(1, row16) + "16,-5,16,16,16,16,16,16\n" + Lines(14, row16),
                      "line 2, intra row 1 column 1: -5 is outside 1..255"},
                 });
    // sscanf() reads a value up to its first non-digit and ignores the rest of the line.
    const TImportedPair split = ParseMpeg2encFile(Lines(15, row16) + "16,16,16,16,16,16,16,1 6\n");
    ASSERT_TRUE(split.Ok) << split.Error;
    // Inter entry 63, the file's last value, is read as 1 from "1 6".
    EXPECT_EQ(split.Pair[InterOffset + 63], 1);
}

TEST(EncoderFormatsTest, X264CqmFilesAreReadExactlyAsX264ReadsThem) {
    std::string intra, inter;
    // Intra values 1..64 and inter values 101..164, each with a leading blank, so appending
    // `intra` to a keyword gives "INTRA8X8_LUMA 1 2 ... 64".
    for (int i = 1; i <= 64; ++i) {
        intra += " " + std::to_string(i);
        inter += " " + std::to_string(100 + i);
    }
    TMatrixPair expected{};
    for (std::size_t i = 0; i < 64; ++i) {
        expected[IntraOffset + i] = static_cast<std::uint8_t>(i + 1);
        expected[InterOffset + i] = static_cast<std::uint8_t>(101 + i);
    }
    // The pair x264 is left with when INTER8X8_LUMA is missing: the inter half becomes flat 16.
    TMatrixPair flatInter = expected;
    std::fill(flatInter.begin() + 64, flatInter.end(), 16);
    // The pair for lists that start with 0, built from the H.264 default 8x8 tables.
    TMatrixPair defaults{};
    std::copy(h264::DefaultIntra8x8.begin(), h264::DefaultIntra8x8.end(), defaults.begin());
    std::copy(h264::DefaultInter8x8.begin(), h264::DefaultInter8x8.end(), defaults.begin() + 64);
    const std::string list4 = " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16";
    // A keyword in small letters is no keyword, so its list is missing and becomes flat 16 with a
    // note. A list that starts with 0, written "0" or "00", takes the H.264 default. The 4x4 and
    // chroma lists read without error but are dropped under one note, which names the two 4x4
    // chroma lists together as INTRA4X4_CHROMA.
    const struct {
        std::string Text;
        TMatrixPair Pair;
        std::vector<std::string> Notes;
    } accepted[] = {
        {"INTRA8X8_LUMA" + intra + "\nINTER8X8_LUMA" + inter, expected, {}},
        // "=" optional, any text between a keyword and its values, a sign skipped, comments
        {"# INTER8X8_LUMA 0\nINTER8X8_LUMA = x" + ReplaceAll(inter, " ", "\t-") +
             "\nINTRA8X8_LUMA =" + intra + " # INTRA",
         expected,
         {}},
        {"INTRA8X8_LUMA" + intra + "\nintra8x8_luma" + inter,
         flatInter,
         {"INTER8X8_LUMA is missing: flat 16, as x264 sends it (line 2, \"intra8x8_luma\": "
          "not a keyword; x264 takes them in capitals, exactly)"}},
        {"INTRA8X8_LUMA 0\nINTER8X8_LUMA,00,5",
         defaults,
         {"INTRA8X8_LUMA starts with 0: the H.264 default list",
          "INTER8X8_LUMA starts with 0: the H.264 default list"}},
        {"INTRA4X4_LUMA" + list4 + "\nINTRA4X4_CHROMAU" + list4 + "\nINTRA4X4_CHROMAV 0\n" +
             "INTRA8X8_LUMA" + intra + "\nINTER8X8_LUMA" + inter + "\nINTRA8X8_CHROMA 0\n",
         expected,
         {"ignored INTRA4X4_LUMA, INTRA4X4_CHROMA, INTRA8X8_CHROMA: only the 8x8 luma lists "
          "make the pair"}},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.Text);
        const TImportedPair read = ParseX264Cqm(c.Text);
        ASSERT_TRUE(read.Ok) << read.Error;
        EXPECT_EQ(read.Pair, c.Pair);
        EXPECT_EQ(read.Notes, c.Notes);
    }
    // intra.substr(2) drops " 1", and the "=1" glued to the keyword is skipped, leaving 63 values.
    // With ';' joining the values, the whole run reads as one value. A list cut short by the next
    // keyword fails on that keyword's line.
    ExpectErrors(
        ParseX264Cqm,
        {
            // a value glued to the keyword or "=" is skipped, so one is missing
            {"INTRA8X8_LUMA=1" + intra.substr(2),
             "line 1, INTRA8X8_LUMA: 63 values; the list takes 64"},
            {"INTRA8X8_LUMA " + ReplaceAll(intra.substr(1), " ", ";"),
             "line 1, INTRA8X8_LUMA: 1 values; the list takes 64"},
            {"INTRA8X8_LUMA\n" + intra + "\nINTER8X8_LUMA 256" + inter,
             "line 3, INTER8X8_LUMA value 1: 256 is outside 1..255"},
            {"INTRA8X8_LUMA 5 0" + intra, "line 1, INTRA8X8_LUMA value 2: 0 is outside 1..255"},
            {"INTRA4X4_LUMA 1 2 3\nINTRA8X8_LUMA" + intra,
             "line 2, INTRA4X4_LUMA: the next list begins before its 16 values end"},
            {"INTRA4X4_LUMA 1 2 3", "line 1, INTRA4X4_LUMA: 3 values; the list takes 16"},
            {"INTRA8X8_LUMA 1 2\nINTER8X8_LUMA" + inter,
             "line 2, INTRA8X8_LUMA: the next list begins before its 64 values end"},
        });
}

// The line of `text` on which `needle` first stands.
int LineOf(const std::string& text, std::string_view needle) {
    const std::size_t at = text.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    // Counts the line breaks before the first match and adds 1; a needle that is not found fails
    // the current test through EXPECT_NE.
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// The values of `text` that follow the line holding `name`, up to the next empty line.
std::string ListAfter(const std::string& text, const std::string& name) {
    // Searching for "name =" keeps "INTER16X16_LUMA" from matching "INTER16X16_LUMA_DC =". A list
    // ends before the next empty line; the text's last list has none after it, so it runs to the
    // end and its final '\n' is dropped below.
    const std::size_t begin = text.find('\n', text.find(name + " =")) + 1;
    const std::string list = text.substr(begin, text.find("\n\n", begin) - begin);
    return list.back() == '\n' ? list.substr(0, list.size() - 1) : list;
}

TEST(EncoderFormatsTest, X265FilesHoldEveryListMadeFromThePair) {
    TMatrixPair pair = DistinctPair(); // intra 8, 129..191; inter 192..255
    pair[IntraOffset] = 0;             // held by a 128-byte file: x265 gets 1, never a 0
    const std::string file = FormatX265ScalingList(pair);
    // The intra 8x8 list as x265 gets it: the DC 0 becomes 1, then entries 1..63 hold 129..191.
    const std::string intra8 = "1,129,130,131,132,133,134,135\n" + Row(136) + "\n" + Row(144) +
                               "\n" + Row(152) + "\n" + Row(160) + "\n" + Row(168) + "\n" +
                               Row(176) + "\n" + Row(184);
    const std::string inter8 = Row(192) + "\n" + Row(200) + "\n" + Row(208) + "\n" + Row(216) +
                               "\n" + Row(224) + "\n" + Row(232) + "\n" + Row(240) + "\n" +
                               Row(248);
    // Rows and columns 0, 2, 4, 6 of the 8x8 lists.
    const std::string intra4 = "1,130,132,134\n144,146,148,150\n160,162,164,166\n176,178,180,182";
    const std::string inter4 = "192,194,196,198\n208,210,212,214\n224,226,228,230\n240,242,244,246";
    // Every component of every size gets a list. The 4x4 is sampled from the 8x8, the 8x8, 16x16
    // and 32x32 all carry the full 8x8 values, and chroma repeats luma.
    for (const char* kind : {"INTRA", "INTER"}) {
        // kind[3] is 'R' in "INTRA" and 'E' in "INTER".
        const bool inter = kind[3] == 'E';
        for (const char* component : {"LUMA", "CHROMAU", "CHROMAV"}) {
            const std::string suffix = std::string("_") + component;
            SCOPED_TRACE(kind + suffix);
            EXPECT_EQ(ListAfter(file, kind + std::string("4X4") + suffix), inter ? inter4 : intra4);
            for (const char* size : {"8X8", "16X16", "32X32"})
                EXPECT_EQ(ListAfter(file, kind + std::string(size) + suffix),
                          inter ? inter8 : intra8);
            // Only the 16x16 and 32x32 lists have a _DC entry, holding the pair's (0,0) value: 1
            // for intra, since the 0 became 1, and 192 for inter.
            for (const char* size : {"16X16", "32X32"})
                EXPECT_EQ(ListAfter(file, kind + std::string(size) + suffix + "_DC"),
                          inter ? "192" : "1");
        }
    }
    // Read back as x265 reads it, with nothing dropped; recognised by its content.
    const TImportedPair read = RecognisePairContent(file);
    ASSERT_TRUE(read.Ok) << read.Error;
    EXPECT_EQ(read.Format, "x265");
    // The read pair holds the 1 x265 was given, not the stored 0.
    EXPECT_EQ(read.Pair, EncoderPair(pair, TMatrixFormat::X265));
    EXPECT_EQ(read.Pair[IntraOffset], 1);
    EXPECT_TRUE(read.Notes.empty());
    EXPECT_EQ(FormatPairAs(pair, TMatrixFormat::X265), file);
    // x264's file carries the same 4x4 lists and reads back without a note.
    const std::string cqm = FormatX264Cqm(pair);
    // The x264 file's 4x4 lists are sampled as x265's are, so both formats agree on them.
    EXPECT_EQ(ListAfter(cqm, "INTRA4X4_CHROMA"), intra4);
    EXPECT_EQ(ListAfter(cqm, "INTER4X4_LUMA"), inter4);
    EXPECT_TRUE(ParseX264Cqm(cqm).Notes.empty());
}

TEST(EncoderFormatsTest, X265FilesAreReadAsX265ReadsThem) {
    const std::string file = FormatX265ScalingList(DistinctPair());
    TMatrixPair expected = DistinctPair();
    // HM's own layout: values with trailing commas, several lines per list, the value on the
    // name's line ignored (x265 reads from the next line), a comment line before a name, the
    // 32x32 chroma lists left out (x265 never reads them).
    std::string hm;
    // Sizes 0..3 with lists 0..5. At size 3 the step of 3 leaves only lists 0 and 3, the two 32x32
    // luma lists.
    for (std::size_t sizeId = 0; sizeId < 4; ++sizeId)
        for (std::size_t matrixId = 0; matrixId < 6; matrixId += sizeId == 3 ? 3 : 1) {
            const bool inter = matrixId >= 3;
            const std::string name = hevc::ListName(sizeId, matrixId);
            // A comment line, then the name with "= 99", a value that must be ignored.
            hm += "# the list follows\n" + name + " = 99\n";
            const std::string values = ListAfter(file, name);
            // Every line of values gets a trailing comma, the last one included.
            hm += ReplaceAll(values, "\n", ",\n") + ",\n";
            // DC entries exist for 16x16 and 32x32 only. The intra one is 8 to match DistinctPair,
            // whose DC is 8, unlike the 0 in the test above.
            if (sizeId >= 2)
                hm += name + "_DC =\n" + (inter ? "192" : "8") + "\n";
        }
    TImportedPair read = ParseX265ScalingList(hm);
    ASSERT_TRUE(read.Ok) << read.Error;
    EXPECT_EQ(read.Pair, expected);
    EXPECT_TRUE(read.Notes.empty());
    // Blanks alone between the values, all on one line.
    read = ParseX265ScalingList(ReplaceAll(ReplaceAll(hm, ",\n", " "), ",", "\t"));
    // The replacements turn each ",\n" into a blank, putting all values on one line, and then the
    // remaining commas into tabs.
    ASSERT_TRUE(read.Ok) << read.Error;
    EXPECT_EQ(read.Pair, expected);

    // What the pair does not keep is named.
    std::string other = ReplaceAll(file, "INTRA4X4_LUMA =\n8,", "INTRA4X4_LUMA =\n9,");
    // One value changes in four kinds of list, and two DC entries change too. The pair stays as it
    // was, and each kind gets one note, in the fixed order 4x4, larger luma, chroma, DC; the two
    // DC entries share the last note.
    other = ReplaceAll(other, "INTER8X8_CHROMAV =\n192,", "INTER8X8_CHROMAV =\n7,");
    other = ReplaceAll(other, "INTER32X32_LUMA =\n192,", "INTER32X32_LUMA =\n6,");
    other = ReplaceAll(other, "INTER32X32_LUMA_DC =\n192", "INTER32X32_LUMA_DC =\n20");
    other = ReplaceAll(other, "INTRA16X16_CHROMAU_DC =\n8", "INTRA16X16_CHROMAU_DC =\n30");
    read = ParseX265ScalingList(other);
    ASSERT_TRUE(read.Ok) << read.Error;
    EXPECT_EQ(read.Pair, expected);
    EXPECT_EQ(read.Notes,
              (std::vector<std::string>{
                  "dropped INTRA4X4_LUMA: 4x4 lists other than the pair's (its 8x8 values at even "
                  "rows and columns)",
                  "dropped INTER32X32_LUMA: luma lists that differ from the 8x8 ones, which make "
                  "the pair",
                  "dropped INTER8X8_CHROMAV: chroma lists that differ from the luma list of their "
                  "size",
                  "dropped INTRA16X16_CHROMAU_DC 30, INTER32X32_LUMA_DC 20: DC values that differ "
                  "from the pair's (0,0) value"}));
}

TEST(EncoderFormatsTest, X265FilesX265WouldRefuseOrMisreadAreRefused) {
    const std::string file = FormatX265ScalingList(DistinctPair());
    const std::string stops = "; x265 stops there (\"can't read matrix\") and encodes nothing";
    // Builds the "line N, " prefix for the line `below` lines under the first match of the needle,
    // by default the first line of values under a list name.
    const auto at = [&file](std::string_view needle, int below = 1) {
        return "line " + std::to_string(LineOf(file, needle) + below) + ", ";
    };
    const std::string inter8 = "INTER8X8_LUMA =\n192,";
    // Names must be in capitals, exactly. A misspelt DC name loses the DC entry, and a 0 is
    // refused. Values outside the range are described modulo 256: 300 gives 44, -4 gives 252 and a
    // DC of 256 gives 0. A ';' turns the second value into ";193", which is no number.
    ExpectErrors(
        ParseX265ScalingList,
        {
            {ReplaceAll(file, "INTER8X8_LUMA", "INTER8x8_LUMA"),
             "INTER8X8_LUMA is missing (" + at("INTER8X8_LUMA", 0) +
                 "\"INTER8x8_LUMA\": not a list name; x265 takes them in capitals, exactly)" +
                 stops},
            {ReplaceAll(file, "INTRA16X16_CHROMAV_DC", "INTRA16X16_CHROMAV_D"),
             "INTRA16X16_CHROMAV_DC is missing; x265 stops there (\"can't read DC\") and encodes "
             "nothing"},
            {ReplaceAll(file, inter8, "INTER8X8_LUMA =\n0,"),
             at(inter8) +
                 "INTER8X8_LUMA value 1: 0 is outside 1..255; x265 would crash on it (a division "
                 "by zero)"},
            {ReplaceAll(file, inter8, "INTER8X8_LUMA =\n300,"),
             at(inter8) +
                 "INTER8X8_LUMA value 1: 300 is outside 1..255; x265 would quantise with 300 but "
                 "write 44 into the stream (modulo 256), so decoders would use 44"},
            {ReplaceAll(file, inter8, "INTER8X8_LUMA =\n-4,"),
             at(inter8) +
                 "INTER8X8_LUMA value 1: -4 is outside 1..255; x265 would quantise with -4 but "
                 "write 252 into the stream (modulo 256), so decoders would use 252"},
            {ReplaceAll(file, "INTER32X32_LUMA_DC =\n192", "INTER32X32_LUMA_DC =\n256"),
             at("INTER32X32_LUMA_DC") +
                 "INTER32X32_LUMA_DC: 256 is outside 1..255; x265 would quantise with 256 but "
                 "write 0 into the stream (modulo 256), so decoders would use 0"},
            {ReplaceAll(file, inter8, "INTER8X8_LUMA =\n192;"),
             at(inter8) + "INTER8X8_LUMA value 2: \";193\" is not a number" + stops},
        });
    // x265 reads the lists once, in its order: a list above the one before it is missing to
    // x265; a DC value before its list is taken for the list (its name holds the list's).
    const std::size_t intra = file.find("INTRA8X8_LUMA =");
    const std::size_t inter = file.find("\nINTRA8X8_CHROMAU =");
    // Cuts the block from INTRA8X8_LUMA up to the newline before INTRA8X8_CHROMAU and appends it
    // after a line break. INTRA8X8_LUMA is then found last, and the next list is looked for below
    // its name and 8 value lines, hence the +8.
    const std::string moved = file.substr(0, intra) + file.substr(inter + 1) + "\n" +
                              file.substr(intra, inter + 1 - intra);
    const std::size_t dc = file.find("INTER16X16_LUMA_DC =");
    const std::size_t list = file.find("INTER16X16_LUMA =");
    // Moves the 25-character INTER16X16_LUMA_DC entry in front of its list. The DC's name holds
    // the list's name, so 192 is read as value 1 and the list's own name line fails as value 2.
    const std::string dcFirst = file.substr(0, list) + file.substr(dc, 25) +
                                file.substr(list, dc - list) + file.substr(dc + 25);
    ASSERT_EQ(file.substr(dc, 25), "INTER16X16_LUMA_DC =\n192\n");
    ExpectErrors(
        ParseX265ScalingList,
        {{moved, "INTRA8X8_CHROMAU is missing below line " +
                     std::to_string(LineOf(moved, "INTRA8X8_LUMA =") + 8) +
                     ", where x265 looks for it: it reads the lists one after another in a "
                     "fixed order (see a file written for x265), each below the one before" +
                     stops},
         {dcFirst, "line " + std::to_string(LineOf(dcFirst, "INTER16X16_LUMA =")) +
                       ", INTER16X16_LUMA value 2: \"INTER16X16_LUMA\" is not a number" + stops}});
    // The file ends within a list (a comment names the larger lists, as x265 would find them).
    const std::string cut = "# INTRA16X16_LUMA\n" + file.substr(0, file.find("INTRA8X8_LUMA")) +
                            "INTRA8X8_LUMA =\n1 2 3";
    // The values stand one line below the name, hence the +1.
    ExpectErrors(ParseX265ScalingList,
                 {{cut, "line " + std::to_string(LineOf(cut, "INTRA8X8_LUMA") + 1) +
                            ", INTRA8X8_LUMA: 3 values; the list takes 64" + stops}});
    // Text without x265's larger lists is no x265 file.
    const TImportedPair none = ParseX265ScalingList("INTRA8X8_LUMA\n" + Values(64, 16));
    // Only an 8x8 list name and 64 values: unlike the failures above, the text is not even
    // recognised.
    EXPECT_FALSE(none.Recognised);
}

TEST(EncoderFormatsTest, FfmpegLinesForEachEncoderCannotBeMisread) {
    TMatrixPair pair = DistinctPair();
    pair[IntraOffset] = 5; // the MPEG encoders get the 8 they use; x264 the 5 it weights with
    const std::string matrices = FormatFfmpegOptions(pair);
    // The 4x4 lists are sampled at even rows and columns: intra starts with the DC 5, then 130,
    // 132, 134 from row 0 and 144 from row 2; inter row 0 gives 192, 194, 196, 198.
    const std::string intra4 = "5,130,132,134,144,146,148,150,160,162,164,166,176,178,180,182";
    const std::string inter4 = "192,194,196,198,208,210,212,214,224,226,228,230,240,242,244,246";
    std::string intra8 = "5", inter8 = "192";
    for (int i = 1; i < 64; ++i) {
        intra8 += "," + std::to_string(128 + i);
        inter8 += "," + std::to_string(192 + i);
    }
    // libx264 gets all four lists through -x264opts as comma lists in natural order, with 8x8dct
    // on and the high profile.
    const std::string x264 = "-c:v libx264 -profile:v high -x264opts 8x8dct=1:cqm4i=" + intra4 +
                             ":cqm4p=" + inter4 + ":cqm8i=" + intra8 + ":cqm8p=" + inter8;
    const std::string override =
        "libx264 makes a High profile stream when it is given matrices: -profile:v main would "
        "be overridden without a word, so the line asks for high";
    // The MPEG encoders get the two matrix options, and mpeg4 also gets -mpeg_quant 1. For
    // libx264, main becomes high with a warning, high10 is kept and the path is ignored. libx265
    // gets only the path, through scaling-list.
    const struct {
        TFfmpegCodec Codec;
        std::string Profile;
        std::string Path;
        std::string Line;
        std::vector<std::string> Warnings;
    } cases[] = {
        {TFfmpegCodec::Mpeg2video, "", "", "-c:v mpeg2video " + matrices, {}},
        {TFfmpegCodec::Mpeg2video, "main", "", "-c:v mpeg2video -profile:v main " + matrices, {}},
        {TFfmpegCodec::Mpeg1video, "", "", "-c:v mpeg1video " + matrices, {}},
        {TFfmpegCodec::Libxvid, "", "", "-c:v libxvid " + matrices, {}},
        {TFfmpegCodec::Mpeg4, "", "", "-c:v mpeg4 -mpeg_quant 1 " + matrices, {}},
        {TFfmpegCodec::Libx264, "", "", x264, {}},
        {TFfmpegCodec::Libx264, "main", "flat.cfg", x264, {override}},
        {TFfmpegCodec::Libx264, "high10", "", ReplaceAll(x264, "high", "high10"), {}},
        // A bare name gets "./": x265 takes "default" for its default lists.
        {TFfmpegCodec::Libx265,
         "",
         "default",
         "-c:v libx265 -x265-params scaling-list=./default",
         {}},
        {TFfmpegCodec::Libx265,
         "main10",
         "/tmp/jvt flat/../m.txt",
         "-c:v libx265 -profile:v main10 -x265-params scaling-list=/tmp/jvt flat/../m.txt",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        const TFfmpegLine line = FormatFfmpegLine(pair, c.Codec, c.Profile, c.Path);
        // A path with a blank gives no line, only this exact error.
        if (c.Path.find(' ') != std::string::npos) {
            EXPECT_FALSE(line.Ok);
            EXPECT_EQ(line.Error, "the path \"/tmp/jvt flat/../m.txt\" holds a blank, which "
                                  "-x265-params or the shell would take for the end of the "
                                  "option or change; give another path");
            continue;
        }
        ASSERT_TRUE(line.Ok) << line.Error;
        EXPECT_EQ(line.Line, c.Line);
        EXPECT_EQ(line.Warnings, c.Warnings);
        EXPECT_EQ(line.Line.find("cqm="), std::string::npos); // x264's preset by path
        EXPECT_EQ(line.Line.find("cqmfile"), std::string::npos);
    }
    // Paths holding ':', a backslash, a quote, a wildcard or brackets are refused too, as is an
    // empty path.
    for (const char* path : {"a:b.txt", "a\\b", "it's", "m*.txt", "m?.txt", "\"m\"", "m[1]"})
        EXPECT_FALSE(FormatFfmpegLine(pair, TFfmpegCodec::Libx265, "", path).Ok) << path;
    EXPECT_FALSE(FormatFfmpegLine(pair, TFfmpegCodec::Libx265, "", "").Ok);
    // Codecs are named as ffmpeg names its encoders, so "x265" alone names none.
    EXPECT_EQ(FfmpegCodecFromName("libx265"), TFfmpegCodec::Libx265);
    EXPECT_FALSE(FfmpegCodecFromName("x265").has_value());
}

TEST(EncoderFormatsTest, ValuesFileErrors) {
    ExpectErrors(ParseMatrixValues,
                 {
                     {Values(63, 16), "63 values; a one-matrix file holds 64"},
                     {Values(65, 16), "65 values; a one-matrix file holds 64"},
                     {Values(8, 16) + "\n" + Values(8, 16) + "\n300 " + Values(63 - 16, 16),
                      "line 3, value 17: 300 is outside 1..255"},
                 });
}

TEST(EncoderFormatsTest, AFileAnEncoderWouldDropIsToldApartFromPlainText) {
    const std::string row16 = Values(8, 16, ",");
    // The 8x8 lists alone: 16 rows of values, as delimited text has them.
    std::string cqm = FormatX264Cqm(DistinctPair());
    // Keeps only the two 8x8 lists: 16 rows of 8 values, which the delimited text reader also
    // reads.
    cqm.erase(0, cqm.find("INTRA8X8_LUMA"));
    const std::string keywords = "none of its list keywords (INTRA4X4_LUMA, INTER4X4_LUMA, "
                                 "INTRA4X4_CHROMA, INTER4X4_CHROMA, INTRA8X8_LUMA, "
                                 "INTER8X8_LUMA), which it takes in capitals, exactly; x264 "
                                 "would encode with flat 16 instead";
    const std::string mpeg2encDefaults =
        "; mpeg2enc would encode with its default matrices instead";
    // Every text here reads as "text", and the mismatch names the encoder that would misread it
    // and what that encoder would use instead. CR LF with an empty line counts against mpeg2enc
    // only under its "#" comment; without the comment it is the editor's own layout, and
    // semicolons never bring a mismatch.
    const struct {
        const char* Name;
        std::string Text;
        std::string Mismatch;
    } cases[] = {
        {"x264 keywords in small letters",
         ReplaceAll(ReplaceAll(cqm, "INTRA8X8_LUMA", "intra8x8_luma"), "INTER8X8_LUMA",
                    "inter8x8_luma"),
         "x264 would not read this file: line 1, \"intra8x8_luma\": " + keywords},
        {"a misspelt keyword",
         ReplaceAll(ReplaceAll(cqm, "INTRA8X8_LUMA", "INTRA_8X8_LUMA"), "INTER8X8_LUMA",
                    "INTER_8X8_LUMA"),
         "x264 would not read this file: line 1, \"INTRA_8X8_LUMA\": " + keywords},
        {"mpeg2enc rows separated by blanks", ReplaceAll(Lines(16, row16), ",", " "),
         "mpeg2enc would not read this file: line 1, intra row 0: values separated by blanks; "
         "mpeg2enc takes commas between them" +
             mpeg2encDefaults},
        {"mpeg2enc rows separated by tabs", "# mine\n" + ReplaceAll(Lines(16, row16), ",", "\t"),
         "mpeg2enc would not read this file: line 2, intra row 0: values separated by blanks; "
         "mpeg2enc takes commas between them" +
             mpeg2encDefaults},
        {"CR LF with an empty line",
         ReplaceAll("# mine\n" + Lines(8, row16) + "\n" + Lines(8, row16), "\n", "\r\n"),
         "mpeg2enc would not read this file: line 10, inter row 0: an empty line that ends in "
         "CR LF, which mpeg2enc does not take for empty" +
             mpeg2encDefaults},
        {"the same without mpeg2enc's comment is the editor's delimited text",
         ReplaceAll(Lines(8, row16) + "\n" + Lines(8, row16), "\n", "\r\n"), ""},
        {"semicolons are plain delimited text", ReplaceAll(Lines(16, row16), ",", ";"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(EncoderMismatch(c.Text), c.Mismatch);
        const TImportedPair read = RecognisePairContent(c.Text);
        ASSERT_TRUE(read.Ok) << read.Error;
        EXPECT_EQ(read.Format, "text");
        EXPECT_EQ(read.Mismatch, c.Mismatch);
    }
    // What x264 reads, and what the text reader cannot read either, is no mismatch but x264's.
    EXPECT_EQ(EncoderMismatch(cqm), "");
    // Three values make no sixteen rows, so the text reader fails as well. What comes back is
    // x264's reading, recognised, whose error is the mismatch text.
    const TImportedPair lists = RecognisePairContent("intra8x8_luma 6 10 13\n");
    EXPECT_FALSE(lists.Ok);
    EXPECT_TRUE(lists.Recognised);
    EXPECT_EQ(lists.Error, "x264 would not read this file: line 1, \"intra8x8_luma\": " + keywords);
    // One list misspelt among good ones: the note names it.
    const TImportedPair half = ParseX264Cqm(ReplaceAll(cqm, "INTER8X8_LUMA", "Inter8x8_Luma"));
    ASSERT_TRUE(half.Ok);
    ASSERT_EQ(half.Notes.size(), 1u);
    EXPECT_EQ(half.Notes[0], "INTER8X8_LUMA is missing: flat 16, as x264 sends it (line 11, "
                             "\"Inter8x8_Luma\": not a keyword; x264 takes them in capitals, "
                             "exactly)");
    // x264's extension on rows without its keywords.
    TTempDir dir;
    const std::string cfg = dir.File("m.cfg");
    // ".cfg" maps to x264, so rows without x264's keywords get X264ExtensionMismatch, while a real
    // CQM gets none.
    WriteBytes(cfg, Lines(16, ReplaceAll(row16, ",", ";")));
    EXPECT_EQ(ReadPairFromAnyFile(cfg).Mismatch, X264ExtensionMismatch());
    WriteBytes(cfg, cqm);
    EXPECT_EQ(ReadPairFromAnyFile(cfg).Mismatch, "");
}

TEST(EncoderFormatsTest, ContentNoFormatDescribesIsRefusedWithTheReason) {
    const struct {
        std::string Bytes;
        bool Recognised;
        std::string Error;
    } cases[] = {
        {std::string(100, '\x01'), false,
         "100 bytes that are not text; a matrix file holds exactly 128"},
        {"hello", false,
         "text in none of the matrix formats: ffmpeg options (-intra_matrix, -inter_matrix), an "
         "x264 CQM file (INTRA8X8_LUMA, INTER8X8_LUMA), an mpeg2enc file or other rows of 8 "
         "values (16 of them), or the 64 values of one matrix"},
        {Lines(8, Values(8, 16, ",")), true,
         "8 rows of values; the file takes 16 (8 intra, then 8 non-intra)"},
        {Values(100, 16), true, "100 values; a one-matrix file holds 64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bytes);
        const TImportedPair read = RecognisePairContent(c.Bytes);
        EXPECT_FALSE(read.Ok);
        EXPECT_EQ(read.Recognised, c.Recognised);
        EXPECT_EQ(read.Error, c.Error);
    }
    // Any other 128 bytes make a pair, printable ones too; a text format that reads wins.
    const std::string printable(128, 'A');
    // Any 128 bytes that no text format reads make a binary pair, even printable ones.
    const TImportedPair binary = RecognisePairContent(printable);
    EXPECT_TRUE(binary.Ok);
    EXPECT_EQ(binary.Format, "binary");
    TMatrixPair letters{};
    letters.fill('A');
    EXPECT_EQ(binary.Pair, letters);
    // Eight lines of "1 1 1 1 1 1 1 1\n" are 16 bytes each, 128 in all, so the padding is empty.
    // 64 values in exactly 128 bytes read as "values", not as binary.
    const std::string values128 = Lines(8, Values(8, 1)) + std::string(128 - 8 * 16, ' ');
    ASSERT_EQ(values128.size(), 128u);
    EXPECT_EQ(RecognisePairContent(values128).Format, "values");
}

TEST(EncoderFormatsTest, FilesAreReadOnlyWhenTheyAreSmallRegularFiles) {
    TTempDir dir;
    const std::string big = dir.File("big.mpg");
    // One byte past MaxMatrixTextSize.
    WriteBytes(big, std::string(MaxMatrixTextSize + 1, 'A'));
    const std::string cqm = dir.File("m.cfg");
    WriteBytes(cqm, FormatX264Cqm(DistinctPair()));
    struct TRefusal {
        std::string Path;
        std::string Error;
    };
    // Each path is refused before its content is read, so Recognised stays false as well as Ok.
    std::vector<TRefusal> refused = {
        {dir.Path.string(), "Is a directory"},
        {dir.File("missing"), "No such file or directory"},
        {big, "too large for a matrix file"},
    };
#ifndef _WIN32 // named pipes in the file system
    const std::string fifo = dir.File("fifo");
    // mkfifo creates a named pipe, readable and writable by the owner only.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    refused.push_back({fifo, "Not a regular file: a named pipe"});
#endif
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Path);
        const TImportedPair read = ReadPairFromAnyFile(c.Path);
        EXPECT_FALSE(read.Ok || read.Recognised);
        EXPECT_EQ(read.Error, c.Error);
    }
#ifndef _WIN32
    // ReadPairAs refuses the pipe with the same error as ReadPairFromAnyFile.
    EXPECT_EQ(ReadPairAs(fifo, TMatrixFormat::Binary).Error, "Not a regular file: a named pipe");
#endif
    const TImportedPair read = ReadPairFromAnyFile(cqm);
    EXPECT_TRUE(read.Ok);
    EXPECT_EQ(read.Format, "x264");
    // Told the format, the reader takes the content as that format and nothing else.
    EXPECT_EQ(ReadPairAs(cqm, TMatrixFormat::Binary).Format, "binary");
    EXPECT_FALSE(ReadPairAs(cqm, TMatrixFormat::Mpeg2enc).Ok);
    // Read as x264 explicitly, the CQM gives back DistinctPair itself.
    EXPECT_EQ(ReadPairAs(cqm, TMatrixFormat::X264).Pair, DistinctPair());
}

TEST(EncoderFormatsTest, WritesAreAtomicAndAFailedOneKeepsTheOldFile) {
    TTempDir dir;
    const std::string path = dir.File("m.cqm");
    WriteBytes(path, "old");
    // The hook returns an error text for the rename step and an empty string, meaning no fault,
    // for every other step.
    SetAtomicWriteFaultForTesting([](TAtomicWriteStep step) {
        return step == TAtomicWriteStep::Rename ? std::string("injected") : std::string();
    });
    const TWriteResult failed = WritePairAs(path, DistinctPair(), TMatrixFormat::X264);
    // Cleared right after the failed write, so the write below and every other test run without
    // the injected fault.
    SetAtomicWriteFaultForTesting({});
    EXPECT_FALSE(failed.Ok);
    EXPECT_EQ(failed.Error, "injected");
    // The rename did not happen, so the old bytes remain.
    EXPECT_EQ(ReadBytes(path), "old");
    ASSERT_TRUE(WritePairAs(path, DistinctPair(), TMatrixFormat::Mpeg2enc).Ok);
    // Once the hook is cleared, a write succeeds and replaces the old content with the new
    // format's text.
    EXPECT_EQ(ReadBytes(path), FormatMpeg2encFile(DistinctPair()));
}

TEST(EncoderFormatsTest, FormatNamesAndExtensions) {
    for (const char* name :
         {"binary", "ffmpeg", "mpeg2enc", "x264", "x265", "text", "values-intra", "values-inter"})
        EXPECT_EQ(FormatName(FormatFromName(name).value()), name);
    // "values" is what recognition reports before the matrix is placed, not a format one can ask
    // for by name.
    EXPECT_FALSE(FormatFromName("values").has_value());
    // Extensions compare without regard to case, as ".QMATRIX" shows. A dot in a directory name is
    // no extension, so "a.d/cfg" has none, and ".txt" maps to no format.
    const std::pair<const char*, std::optional<TMatrixFormat>> extensions[] = {
        {"a.xcm", TMatrixFormat::Binary},
        {"a.QMATRIX", TMatrixFormat::Binary},
        {"d/a.cqm", TMatrixFormat::Binary},
        {"a.cfg", TMatrixFormat::X264},
        {"a.txt", std::nullopt},
        {"a.d/cfg", std::nullopt},
    };
    for (const auto& [path, format] : extensions)
        EXPECT_EQ(FormatFromExtension(path), format) << path;
}

} // namespace
} // namespace pellavo
