#pragma once
// The text forms in which encoders take a matrix pair, read and written here:
// - ffmpeg's option pair "-intra_matrix a,b,... -inter_matrix a,b,..." (64 values each),
// - mpeg2enc's matrix file (-K file=NAME): 16 lines of 8 comma-separated values, intra first,
// - x264's CQM file (--cqmfile): keyword lists, of which INTRA8X8_LUMA and INTER8X8_LUMA are
//   the pair,
// - a file of 64 whitespace-separated values holding one matrix.
// Every encoder takes its matrices in natural order, row by row, and zigzags them itself, so
// values are never reordered here.

#include "core/io/AtomicFile.h"
#include "core/model/Matrix.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellavo {

enum class TMatrixFormat { Binary, Ffmpeg, Mpeg2enc, X264, X265, Text, ValuesIntra, ValuesInter };

// The command line's name of a format: "binary", "ffmpeg", "mpeg2enc", "x264", "x265", "text",
// "values-intra", "values-inter".
[[nodiscard]] std::string FormatName(TMatrixFormat format);
[[nodiscard]] std::optional<TMatrixFormat> FormatFromName(std::string_view name);
// The format an output file's extension stands for: .xcm, .qmatrix and .cqm the 128-byte
// file, .cfg x264's CQM file; nothing for any other extension.
[[nodiscard]] std::optional<TMatrixFormat> FormatFromExtension(std::string_view path);
// Every format's name, comma-separated, for messages and help texts.
[[nodiscard]] std::string FormatNameList();

struct TImportedPair {
    bool Ok = false;
    TMatrixPair Pair{};
    std::string Format;             // the format's command-line name: "binary", "ffmpeg", ...
    std::string Error;              // when !Ok: what is wrong, naming line and field
    std::vector<std::string> Notes; // what was read but not used, e.g. x264's 4x4 lists
    // The content is one of the formats above, whether or not it read without fault; false
    // for a file none of them describes (a video file, say).
    bool Recognised = false;
    // A file of 64 values: one matrix, which its content cannot name. It is held as the intra
    // matrix until the reader is told otherwise (PlaceSingleMatrix).
    bool OneMatrix = false;
    // The content looks like an encoder's file (its keywords, its shape, its extension) that
    // the encoder would not read: which encoder, which line, and what it does instead. The
    // pair is still read, as Format says (delimited text).
    std::string Mismatch;
    // Whether the content gives each matrix; one it does not give is the MPEG default (ffmpeg
    // options with one of the two options).
    bool GivesIntra = true;
    bool GivesInter = true;
};

// The pair an MPEG-1, -2 or -4 encoder is given, as the editor's grids also show it: a 0 (which
// a 128-byte file may hold) as 1, and the intra DC entry as the 8 it is held at.
[[nodiscard]] TMatrixPair PairForMpegEncoders(const TMatrixPair& pair);
// The values the encoder of a text form is given: a 0 as 1, and the intra DC entry as the 8
// of the MPEG forms (MPEG-1, -2 and -4 code the intra DC apart and never use it), but as
// stored for x264 and x265, since H.264 and HEVC weight the DC coefficient with it like any
// other.
[[nodiscard]] TMatrixPair EncoderPair(const TMatrixPair& pair, TMatrixFormat format);

// Readers of text already in memory. Values must be 1..255; an error names the line and the
// field, and a failed read gives no pair at all.
[[nodiscard]] TImportedPair ParseFfmpegOptions(std::string_view text);
// The note of ParseFfmpegOptions on a missing option: half 0 intra, 1 inter.
[[nodiscard]] std::string MissingFfmpegOptionNote(std::size_t half);
[[nodiscard]] TImportedPair ParseMpeg2encFile(std::string_view text);
// Accepts exactly what x264 accepts: keywords matched case-sensitively anywhere in the text,
// "#" comments, any text between a keyword and its first value once a blank, tab, line feed or
// comma follows the keyword, and a list that starts with 0 standing for the H.264 default
// list. A missing 8x8 luma list is flat 16, as x264 sends it.
[[nodiscard]] TImportedPair ParseX264Cqm(std::string_view text);
// Accepts exactly what x265 accepts (see the writer for the layout): each list found by its
// name anywhere in a line, its values from the next line on, separated by blanks or a comma.
// Refuses, with the line and what x265 would do, a missing list or DC value (a misspelt name
// is one), a 0 and a value outside 1..255. The pair is the 8x8 luma lists; Notes name every
// other list and DC value that differs from what the pair writes.
[[nodiscard]] TImportedPair ParseX265ScalingList(std::string_view text);
[[nodiscard]] TImportedPair ParseMatrixValues(std::string_view text);
// Numbers as people quote them in posts and mails: 128 values (intra, then inter) or the 64 of
// one matrix, separated by blanks, line breaks, commas or semicolons, with or without labels.
// A word with letters is a label: one naming "inter" or "non-intra" puts the values after it
// into the inter matrix, one naming "intra" into the intra matrix; other words are skipped.
// Unlabelled 64 values are one matrix (OneMatrix); 64 under an inter label come back placed
// as "values-inter", under an intra label as "values-intra". Recognised when it reads, and
// when it holds plain values that are neither 128 nor 64 (then not Ok; the error counts them).
[[nodiscard]] TImportedPair ParseLabelledValues(std::string_view text);

// Why the encoder whose file the text looks like would not read it, and what it does instead:
// x264 list keywords in other letters or misspelt (x264 finds none and encodes flat 16), or
// rows of values with blanks for commas or with "#" comments that mpeg2enc refuses (it then
// encodes with its defaults); empty when the text looks like neither or the encoder reads it.
[[nodiscard]] std::string EncoderMismatch(std::string_view text);
// Only x264's part of it.
[[nodiscard]] std::string X264Mismatch(std::string_view text);
// The same for a text of x264's extension (.cfg) that holds none of its keywords.
[[nodiscard]] std::string X264ExtensionMismatch();

// Makes a one-matrix result the intra or the inter matrix of a pair; the other matrix is the
// MPEG default that an encoder uses when it is given none.
void PlaceSingleMatrix(TImportedPair& imported, bool asInter);

// Writers: the exact text each encoder reads, from the values as the grids show them.
[[nodiscard]] std::string FormatFfmpegOptions(const TMatrixPair& pair);
[[nodiscard]] std::string FormatMpeg2encFile(const TMatrixPair& pair);
// The six lists x264 reads for 4:2:0: the pair's 8x8 lists and the 4x4 lists made from them
// (see FormatX265ScalingList), the same for luma and chroma.
[[nodiscard]] std::string FormatX264Cqm(const TMatrixPair& pair);
// Every list of x265's file (HM's layout): the pair's 8x8 lists for the 8x8, 16x16 and 32x32
// lists of luma and both chromas, their DC values the (0,0) ones, and 4x4 lists of the 8x8
// values at even rows and columns (row 2r, column 2c): the 4x4 coefficient (r, c) is the
// spatial frequency of the 8x8 coefficient (2r, 2c), so both weight it alike, as x265's own
// 16x16 and 32x32 lists weight each frequency with its 8x8 value.
[[nodiscard]] std::string FormatX265ScalingList(const TMatrixPair& pair);
[[nodiscard]] std::string FormatMatrixValues(const TMatrix& matrix);
// The encoders of ffmpeg that take a pair, by the name -c:v gives them.
enum class TFfmpegCodec { Mpeg1video, Mpeg2video, Mpeg4, Libxvid, Libx264, Libx265 };
[[nodiscard]] std::optional<TFfmpegCodec> FfmpegCodecFromName(std::string_view name);
[[nodiscard]] std::string FfmpegCodecNameList();

struct TFfmpegLine {
    bool Ok = false;
    std::string Line;                  // the options, one line, from -c:v on
    std::string Error;                 // when !Ok: why no line can carry the pair
    std::vector<std::string> Warnings; // e.g. a profile the encoder would override
};

// The options that make ffmpeg's `codec` encode with the pair, each of which fails ffmpeg
// cleanly rather than encoding with other matrices: -intra_matrix and -inter_matrix (with
// -mpeg_quant 1 for mpeg4); for libx264 -x264opts with the lists themselves (cqm4i, cqm4p,
// cqm8i, cqm8p: no file path, which x264 would take for its flat or JVT preset when it
// merely contains "flat" or "jvt") and High profile, which x264 makes of any other profile
// when it is given matrices, with a warning when `profile` names another; for libx265
// -x265-params scaling-list=PATH, the x265 file at `scalingListPath` (written by the caller)
// with "./" before a bare name, since x265 takes the name "default" for its default lists.
// A path that -x265-params or the shell would cut or change is refused.
[[nodiscard]] TFfmpegLine FormatFfmpegLine(const TMatrixPair& pair, TFfmpegCodec codec,
                                           std::string_view profile,
                                           std::string_view scalingListPath = {});

// Both matrices as people quote them: a label line, then 8 rows of 8 aligned values, for each.
// ParseLabelledValues reads it back.
[[nodiscard]] std::string FormatLabelledPair(const TMatrixPair& pair);

// The whole content of a file of the format. The 128-byte file and the delimited text (eight
// lines per matrix, commas) hold the pair's bytes as they are, as File > Save and the export
// dialog write them; the encoders' forms hold the values as the grids show them.
[[nodiscard]] std::string FormatPairAs(const TMatrixPair& pair, TMatrixFormat format);
[[nodiscard]] TWriteResult WritePairAs(const std::string& path, const TMatrixPair& pair,
                                       TMatrixFormat format);

} // namespace pellavo
