// preview FILE: what the file's matrices do to a picture, encoded with the MPEG-2 encoder.
#include "cli/CliArgs.h"
#include "cli/CliCommand.h"
#include "core/rd/ClipSettings.h"
#include "media/PictureSource.h"
#include "media/PreviewEncoder.h"
#include "paint/PictureImages.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <optional>
#include <ostream>
#include <sstream>

namespace pellavo::cli {

namespace {

using media::TPictureSource;
using media::TPictureSourceKind;

// The quantiser scale used when --qscale is not given.
constexpr int DefaultScale = 4;

// IMAGE, or VIDEO@SECONDS for a frame of a video file.
std::optional<TPictureSource> ParsePictureOption(const std::string& text) {
    const std::size_t at = text.rfind('@');
    if (at == std::string::npos)
        return TPictureSource{TPictureSourceKind::ImageFile, text, 0};
    const std::string seconds = text.substr(at + 1);
    char* end = nullptr;
    const double value = std::strtod(seconds.c_str(), &end);
    // The time must be non-empty, parse to its end, and be finite and non-negative. So "x.mp4@",
    // "x.mp4@2s", "x.mp4@inf" and "x.mp4@-1" all fail, as does an image name that contains '@'.
    if (seconds.empty() || *end != '\0' || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return TPictureSource{TPictureSourceKind::VideoFile, text.substr(0, at), value};
}

// The label column's width; the label is left-aligned within it.
constexpr int LabelWidth = 22;
// The narrowest a value column can be.
constexpr std::size_t ColumnWidth = 24;

// One row of figures: a label and a value for each encoding, each column as wide as its
// heading needs, so that long file names keep a gap between them.
void PrintRow(std::ostream& out, const char* label, const std::vector<std::string>& values,
              const std::vector<std::size_t>& widths) {
    // std::left applies to the label only, and the stream is then set back to std::right, because
    // alignment stays set on the stream while setw applies to the next field alone.
    out << std::left << std::setw(LabelWidth) << label << std::right;
    for (std::size_t i = 0; i < values.size(); ++i)
        out << std::setw(static_cast<int>(widths[i])) << values[i];
    out << "\n";
}

// Prints the heading row and then one row per figure, with one column per encoding. Each column is
// max(24, heading length + 2) wide, so a heading of 30 characters gets 32 and adjacent headings
// never touch.
void PrintFigures(std::ostream& out, const std::vector<const TPreviewEncoding*>& columns,
                  const std::vector<std::string>& titles) {
    std::vector<std::string> headings;
    std::vector<std::size_t> widths;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        headings.push_back(titles[i] + " (q " + std::to_string(columns[i]->QuantiserScale) + ")");
        widths.push_back(std::max(ColumnWidth, headings.back().size() + 2));
    }
    PrintRow(out, "", headings, widths);
    // Builds a row by asking value for each encoding's text, so every row has exactly one value
    // per column.
    const auto row = [&](const char* label, auto value) {
        std::vector<std::string> values;
        for (const TPreviewEncoding* encoding : columns)
            values.push_back(value(*encoding));
        PrintRow(out, label, values, widths);
    };
    row("intra frame bits", [](const auto& e) { return std::to_string(e.Intra.Bits); });
    row("predicted frame bits", [](const auto& e) { return std::to_string(e.Predicted.Bits); });
    row("intra PSNR Y (dB)", [](const auto& e) { return PsnrText(e.Intra.PsnrY); });
    row("intra SSIM Y", [](const auto& e) { return SsimText(e.Intra.SsimY); });
    row("predicted PSNR Y (dB)", [](const auto& e) { return PsnrText(e.Predicted.PsnrY); });
    row("predicted SSIM Y", [](const auto& e) { return SsimText(e.Predicted.SsimY); });
    row("total bits", [](const auto& e) { return std::to_string(e.TotalBits()); });
    const TPreviewEncoding* first = columns.front();
    // The first column is the reference: it shows "-", and the other columns show their percent
    // difference in total bits from it. The test compares addresses, so only the first column
    // itself gets the dash.
    row("bits difference", [first](const auto& e) {
        return &e == first
                   ? std::string("-")
                   : BitsDifferenceText(BitsDifferencePercent(e, *first), TPercentSpacing::Tight);
    });
}

// The source's name; for a video, with the time of the frame taken, not the one asked for.
std::string SourceName(const TPictureSource& source, const TPictureResult& picture) {
    if (source.Kind == TPictureSourceKind::TestPicture)
        return "test picture";
    std::string name = source.Path;
    if (source.Kind == TPictureSourceKind::VideoFile) {
        std::ostringstream seconds;
        // A negative FrameSeconds falls back to the time that was asked for.
        seconds << (picture.FrameSeconds >= 0 ? picture.FrameSeconds : source.Seconds);
        name += " at " + seconds.str() + " s";
    }
    return name;
}

// What the encoder was given or did for each column printed, and where equal bits lie.
void PrintNotes(std::ostream& err, const TPairComparison& figures,
                const std::vector<std::string>& titles) {
    // Notes are matched to titles by column index, so a note for a column past the last title is
    // dropped.
    for (const TColumnNote& note : ColumnNotes(figures))
        if (static_cast<std::size_t>(note.Column) < titles.size()) // columns printed only
            err << "pellavo-cli: note: " << titles[static_cast<std::size_t>(note.Column)] << ": "
                << note.Text << "\n";
    // The equal-bits reach note, when non-empty, comes after the column notes.
    if (const std::string reach = EqualBitsReachNote(figures); !reach.empty())
        err << "pellavo-cli: note: " << reach << "\n";
}

// The figures to print: of the document's pair alone, encoded once, or beside the compared
// pair's.
TPairComparison Figures(const TPicture& picture, const TMatrixPair& document,
                        const std::optional<TMatrixPair>& compared, int scale, bool equalBits) {
    // The predicted source is derived from the picture once and used by both paths. With no
    // compared pair, only the document's encoding is filled and its Ok and Error are copied up, so
    // the caller checks figures.Ok the same way in both cases.
    const TPicture predicted = PredictedSource(picture);
    if (compared)
        return media::ComparePairs(picture, predicted, document, *compared, scale, equalBits);
    TPairComparison figures;
    figures.Document = media::EncodePreview(picture, predicted, document, scale);
    figures.Ok = figures.Document.Ok;
    figures.Error = figures.Document.Error;
    return figures;
}

// Validates all options before reading any file: --picture, --qscale (through ParseQuantiserScale)
// and the pairing of --equal-bits with --compare can each give a usage error. Then the pairs are
// read, the picture is loaded, the figures are encoded, the table is printed and the PNG is
// written, and each step returns on its failure.
int RunPreview(const std::vector<std::string>& args, TCliIo& io) {
    const TParsedArgs parsed =
        ParseArgs(args, {"--picture", "--qscale", "--compare", "-o"}, {"--equal-bits"}, 1, 1);
    if (!parsed.Error.empty())
        return UsageError(io, "preview", parsed.Error);
    // Without --picture, the default-constructed source is what LoadSourcePicture receives.
    TPictureSource source;
    if (const auto picture = parsed.Value("--picture")) {
        const std::optional<TPictureSource> parsedSource = ParsePictureOption(*picture);
        if (!parsedSource)
            return UsageError(io, "preview",
                              "--picture takes IMAGE or VIDEO@SECONDS, not '" + *picture + "'");
        source = *parsedSource;
    }
    int scale = DefaultScale;
    if (const auto text = parsed.Value("--qscale")) {
        const std::optional<int> value = ParseQuantiserScale(*text);
        if (!value)
            return UsageError(io, "preview", "--qscale takes 1 to 31, not '" + *text + "'");
        scale = *value;
    }
    const std::optional<std::string> comparePath = parsed.Value("--compare");
    if (parsed.Has("--equal-bits") && !comparePath)
        return UsageError(io, "preview", "--equal-bits needs --compare FILE");

    TImportedPair document, compared;
    // The compared file is read only when --compare is given and FILE was read. Either failure
    // ends the command with ExitError.
    if (!ReadInputPair(io, parsed.Positional[0], std::nullopt, document) ||
        (comparePath && !ReadInputPair(io, *comparePath, std::nullopt, compared)))
        return ExitError;
    // EnsureGuiApplication runs before the picture is loaded and before the image functions below
    // are used.
    EnsureGuiApplication();
    const TPictureResult picture = media::LoadSourcePicture(source, ReadRgbImage);
    if (!picture.Ok)
        return Failure(io, OneLine(picture.Error));
    // A loader note goes to stderr, named with SourceName, so stdout keeps only the figures.
    if (!picture.Note.empty())
        io.Err << "pellavo-cli: note: " << SourceName(source, picture) << ": " << picture.Note
               << "\n";

    // The compared pair is passed only with --compare; --equal-bits was already refused without
    // it.
    const TPairComparison figures =
        Figures(picture.Picture, document.Pair,
                comparePath ? std::optional<TMatrixPair>(compared.Pair) : std::nullopt, scale,
                parsed.Has("--equal-bits"));
    if (!figures.Ok)
        return Failure(io, OneLine(figures.Error));
    io.Out << "picture: " << SourceName(source, picture) << ", " << picture.Picture.Width << " x "
           << picture.Picture.Height << "\n";
    // Columns and titles run in parallel: the document first, then the comparison if given, then
    // the equal-bits column if the comparison produced one. The pointers stay valid because
    // figures outlives both vectors.
    std::vector<const TPreviewEncoding*> columns = {&figures.Document};
    std::vector<std::string> titles = {parsed.Positional[0]};
    if (comparePath) {
        columns.push_back(&figures.Comparison);
        titles.push_back(*comparePath);
    }
    if (figures.HasEqualBits) {
        columns.push_back(&figures.EqualBits);
        titles.push_back("equal bits");
    }
    PrintFigures(io.Out, columns, titles);
    // The notes follow the table on stderr and refer to columns by these same titles.
    PrintNotes(io.Err, figures, titles);
    // Only the document's decoded intra frame is saved, after the table is printed. A failed write
    // still returns an error.
    if (const auto output = parsed.Value("-o")) {
        if (const std::string error = WritePngFile(
                ColourImage(media::RgbImageOf(figures.Document.DecodedIntra)), *output);
            !error.empty())
            return Failure(io, *output + ": cannot write the PNG file: " + error);
    }
    return ExitOk;
}

} // namespace

PELLAVO_CLI_COMMAND(
    "preview",
    "preview FILE [--picture IMAGE|VIDEO@SECONDS] [--qscale N] [--compare FILE [--equal-bits]] "
    "[-o decoded.png]",
    "encode a picture with a file's matrices and print bits, PSNR and SSIM",
    "Usage: pellavo-cli preview FILE [--picture IMAGE|VIDEO@SECONDS] [--qscale N]\n"
    "                           [--compare FILE [--equal-bits]] [-o decoded.png]\n\n"
    "Encodes a picture with the MPEG-2 video encoder at a fixed quantiser scale, using the\n"
    "intra and inter matrices of FILE (any matrix file, encoder file or video the editor\n"
    "reads): once as an intra frame, and once, moved 4 pixels right and 2 down, as a\n"
    "predicted frame. Both are decoded back; for each the command prints its bits and the\n"
    "PSNR and SSIM of its luma (SSIM over 8 x 8 windows of equal weights).\n\n"
    "  --picture IMAGE          an image file (PNG, JPEG, BMP, ...) in place of the\n"
    "                           built-in test picture\n"
    "  --picture VIDEO@SECONDS  the frame of a video file shown at that time\n"
    "  --qscale N               the quantiser scale, 1 to 31 (default 4)\n"
    "  --compare FILE           the same figures for the matrices of another file\n"
    "  --equal-bits             also the compared matrices at the scale whose bits come\n"
    "                           closest to FILE's\n"
    "  -o decoded.png           write FILE's decoded intra frame as PNG\n\n"
    "The last rows give each column's total bits and, for the compared columns, how many\n"
    "percent more or fewer bits they spend than FILE's. The encoder is given the matrices as\n"
    "the encoder files give them: a 0 as 1, the intra DC entry as 8; a note on stderr says\n"
    "so, as it says when coefficients were clipped or equal bits lie beyond the scale range.\n\n"
    "Pictures are cropped about their centre to a multiple of 16; larger than 4080 x 4080\n"
    "they are scaled down first (a note on stderr says so). A video frame is the one shown\n"
    "at that time, and the first line gives its own time.\n\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written, 2 on a usage error.\n",
    RunPreview);

} // namespace pellavo::cli
