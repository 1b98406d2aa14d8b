// Pairs pasted as text: the encoders' forms as files read them, and numbers as people quote
// them, with or without labels.
#include "core/formats/AnyMatrixFile.h"
#include "core/formats/EncoderFormats.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pellavo {
namespace {

// Values 1 + 7i mod 255 stay within 1..255, so every cell is valid; the intra matrix's first cell
// is then set to 8.
TMatrixPair Ramp() {
    TMatrixPair pair{};
    for (std::size_t i = 0; i < PairSize; ++i)
        pair[i] = static_cast<std::uint8_t>(1 + (i * 7) % 255);
    pair[IntraOffset] = 8;
    return pair;
}

// Joins `count` values from index `from`, with the separator only between them.
std::string Numbers(const TMatrixPair& pair, std::size_t from, std::size_t count,
                    const std::string& separator) {
    std::string text;
    for (std::size_t i = from; i < from + count; ++i)
        text += (i > from ? separator : "") + std::to_string(pair[i]);
    return text;
}

// The text followed by blanks up to `size` bytes.
std::string Padded(std::string text, std::size_t size) {
    // Also cuts a longer text down to size, though the callers here only pad.
    text.resize(size, ' ');
    return text;
}

TEST(PastedTextTest, TheLabelledPairReadsBackToTheSamePair) {
    const TMatrixPair pair = Ramp();
    const std::string text = FormatLabelledPair(pair);
    EXPECT_EQ(text.substr(0, 14), "Intra matrix:\n");
    const TImportedPair read = RecognisePastedText(text);
    ASSERT_TRUE(read.Ok) << read.Error;
    EXPECT_EQ(read.Format, "text");
    EXPECT_EQ(read.Pair, pair);
    EXPECT_EQ(RecognisePairContent(text).Pair, pair) << "a file of it imports as well";
}

TEST(PastedTextTest, NumbersWithOrWithoutLabelsGiveTheirMatrices) {
    const TMatrixPair pair = Ramp();
    // A single matrix fills only its own half; the other half is expected to stay as in
    // MpegTemplate.
    TMatrixPair interOnly = MpegTemplate;
    std::copy_n(pair.begin() + InterOffset, MatrixSize, interOnly.begin() + InterOffset);
    TMatrixPair intraOnly = MpegTemplate;
    std::copy_n(pair.begin(), MatrixSize, intraOnly.begin());
    // Only 64 unlabelled values count as one matrix, with format values. One matrix under a label
    // keeps OneMatrix false and names its half in the format. Labels are followed whatever their
    // order, and a text padded to exactly MaxMatrixTextSize is still read.
    const struct {
        const char* Name;
        std::string Text;
        const char* Format;
        bool OneMatrix;
        TMatrixPair Pair;
    } cases[] = {
        {"128 on one line, commas", Numbers(pair, 0, 128, ","), "text", false, pair},
        {"128, semicolons and tabs", Numbers(pair, 0, 128, ";\t"), "text", false, pair},
        {"64 with commas: one matrix", Numbers(pair, 0, 64, ", "), "values", true, intraOnly},
        {"under an inter label", "INTER: [" + Numbers(pair, 64, 64, ", ") + "]", "values-inter",
         false, interOnly},
        {"under an intra label", "intra_matrix=" + Numbers(pair, 0, 64, ","), "values-intra", false,
         intraOnly},
        {"non-intra first, intra second",
         "Non-intra:\n" + Numbers(pair, 64, 64, " ") + "\nIntra:\n" + Numbers(pair, 0, 64, " "),
         "text", false, pair},
        {"as long as a matrix file may be", Padded(Numbers(pair, 0, 128, ","), MaxMatrixTextSize),
         "text", false, pair},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TImportedPair read = RecognisePastedText(c.Text);
        ASSERT_TRUE(read.Ok) << read.Error;
        EXPECT_EQ(read.Format, c.Format);
        EXPECT_EQ(read.OneMatrix, c.OneMatrix);
        EXPECT_EQ(read.Pair, c.Pair);
    }
}

// Each failure gives Ok false with an Error text. The text is either the position of a bad value
// (line, matrix, row and column), the size limit, or the list of accepted formats.
TEST(PastedTextTest, TextsThatAreNoPairSayWhy) {
    const TMatrixPair pair = Ramp();
    const struct {
        const char* Name;
        std::string Text;
        const char* Error;
    } cases[] = {
        {"128 letters are no raw bytes here", std::string(128, 'A'),
         "text in none of the matrix formats: ffmpeg options (-intra_matrix, -inter_matrix), an "
         "x264 CQM file (INTRA8X8_LUMA, INTER8X8_LUMA), an mpeg2enc file or other rows of 8 values "
         "(16 of them), or the 64 values of one matrix"},
        {"a value of 0", "0," + Numbers(pair, 1, 127, ","),
         "line 1, intra row 0 column 0: 0 is outside 1..255"},
        {"a byte longer than a matrix file may be",
         Padded(FormatLabelledPair(pair), MaxMatrixTextSize + 1), "too large for a matrix file"},
        {"65 under a label", "intra: " + Numbers(pair, 0, 65, " "),
         "text in none of the matrix formats: ffmpeg options (-intra_matrix, -inter_matrix), an "
         "x264 CQM file (INTRA8X8_LUMA, INTER8X8_LUMA), an mpeg2enc file or other rows of 8 values "
         "(16 of them), or the 64 values of one matrix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TImportedPair read = RecognisePastedText(c.Text);
        EXPECT_FALSE(read.Ok);
        EXPECT_EQ(read.Error, c.Error);
    }
    // Given 65 labelled values, the paste reader falls back to the general list of formats, while
    // ParseLabelledValues alone names the per-label count.
    EXPECT_EQ(ParseLabelledValues("intra: " + Numbers(pair, 0, 65, " ")).Error,
              "not 64 values under each label");
    EXPECT_EQ(ParseLabelledValues(Numbers(pair, 0, 100, ",")).Error,
              "100 values; a pair takes 128, one matrix 64");
    EXPECT_EQ(ParseLabelledValues("1,2,300").Error, "a value outside 1..255");
}

// Row k repeats the values of row k mod 16, so 16 rows make a whole pair and any further rows are
// extras.
std::string RowsOfEight(const TMatrixPair& pair, int rows) {
    std::string text;
    for (int row = 0; row < rows; ++row)
        text += Numbers(pair, static_cast<std::size_t>(8 * (row % 16)), 8, ", ") + "\n";
    return text;
}

// Extra rows are read anyway and named in Notes, one row singly and several as a range. An
// -inter_matrix option alone gives only the inter half, with the note MissingFfmpegOptionNote(0).
TEST(PastedTextTest, WhatAPastedTextLeavesOutIsSaid) {
    const TMatrixPair pair = Ramp();
    const struct {
        const char* Name;
        std::string Text;
        bool GivesIntra;
        std::vector<std::string> Notes;
    } cases[] = {
        {"16 rows", RowsOfEight(pair, 16), true, {}},
        {"17 rows", RowsOfEight(pair, 17), true, {"row 17 ignored"}},
        {"24 rows", RowsOfEight(pair, 24), true, {"rows 17-24 ignored"}},
        {"-inter_matrix alone",
         "-inter_matrix " + Numbers(pair, 64, 64, ","),
         false,
         {MissingFfmpegOptionNote(0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TImportedPair read = RecognisePastedText(c.Text);
        ASSERT_TRUE(read.Ok) << read.Error;
        EXPECT_EQ(read.GivesIntra, c.GivesIntra);
        EXPECT_TRUE(read.GivesInter);
        EXPECT_EQ(read.Notes, c.Notes);
    }
    // 129 loose values, unlike extra rows, fail outright with their count.
    EXPECT_EQ(RecognisePastedText(Numbers(pair, 0, 128, " ") + " 16").Error,
              "129 values; a pair takes 128, one matrix 64");
}

} // namespace
} // namespace pellavo
