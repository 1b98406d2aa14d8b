// pellavo-cli render FILE -o OUT.png: the editor's pictures of a pair, without a display.
#include "cli/CliArgs.h"
#include "paint/ScanPictures.h"
#include "paint/SurfacePainter.h"

#include <QImage>
#include <QPainter>
#include <QString>

namespace pellavo::cli {
namespace {

// The whole picture is 680 x 664 pixels, the size the help text promises.
constexpr int PictureWidth = 680;
constexpr int PictureHeight = 664;
// The height taken by each surface view. The scan rows start below it: the first at 24 + 321 + 8 =
// 353.
constexpr int SurfaceSize = 321;
// The width of each bar image. The scan path picture starts at 8 + 257 + 1 = 266.
constexpr int BarsWidth = 257;

// Copies MatrixSize values starting at offset: IntraOffset gives the intra matrix, InterOffset the
// inter matrix.
TMatrix HalfOf(const TMatrixPair& pair, std::size_t offset) {
    TMatrix matrix{};
    std::copy_n(pair.begin() + offset, MatrixSize, matrix.begin());
    return matrix;
}

// Draws bold black text centred in a box 329 pixels wide and 16 high at (x, y). The bold font
// stays set on the painter after the call.
void DrawCaption(QPainter& painter, int x, int y, const char* text) {
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(x, y, 329, 16), Qt::AlignHCenter | Qt::AlignTop,
                     QString::fromUtf8(text));
}

// One row of the scan order window: intra bars, the scan path, inter bars.
void DrawScanRow(QPainter& painter, int y, const char* caption, const TMatrixPair& shown,
                 const TScanTable& scan) {
    DrawCaption(painter, 176, y, caption);
    // A single image holds the intra bars and then the inter bars. The intra bars are painted onto
    // the picture before DrawScanBars redraws the image, so both appear.
    QImage bars(BarsWidth, BarImageHeight, QImage::Format_ARGB32);
    DrawScanBars(bars, HalfOf(shown, IntraOffset), scan);
    painter.drawImage(8, y + 18, bars);
    painter.drawImage(8 + BarsWidth + 1, y + 18, ScanPathPicture(scan));
    DrawScanBars(bars, HalfOf(shown, InterOffset), scan);
    // The inter bars sit after the scan path, at 266 + BarImageHeight + 1.
    painter.drawImage(8 + BarsWidth + 1 + BarImageHeight + 1, y + 18, bars);
}

QImage RenderPair(const TMatrixPair& pair, bool autoScale) {
    // The pair is drawn as shown, not as stored. Per the help text, a 0 shows as 1 and the intra
    // DC as 8.
    const TMatrixPair shown = PairForMpegEncoders(pair);
    QImage picture(PictureWidth, PictureHeight, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    DrawCaption(painter, 8, 4, "Intra-frame matrix");
    DrawCaption(painter, 352, 4, "Inter-frame matrix");
    // The two surface views are 344 pixels apart. Each is drawn over the base plane picture, which
    // is why the base plane is drawn first.
    const int surfaceX[] = {12, 356};
    const std::size_t offsets[] = {IntraOffset, InterOffset};
    for (int i = 0; i < 2; ++i) {
        painter.drawImage(surfaceX[i], 24, BasePlanePicture());
        painter.drawImage(surfaceX[i], 24, RenderSurface(HalfOf(shown, offsets[i]), autoScale));
    }
    DrawScanRow(painter, 24 + SurfaceSize + 8, "Zig-Zag Scan Order", shown, ZigZagScan);
    // The second row starts below the first: 18 pixels for its caption, the bar height, and a gap
    // of 8.
    DrawScanRow(painter, 24 + SurfaceSize + 8 + 18 + BarImageHeight + 8, "Alternate Scan Order",
                shown, AlternateScan);
    return picture;
}

int RunRender(const std::vector<std::string>& args, TCliIo& io) {
    // Takes exactly one positional, FILE. -o has to be checked here, since ParseArgs only knows it
    // takes a value.
    const TParsedArgs parsed = ParseArgs(args, {"-o", "--from"}, {"--autoscale"}, 1, 1);
    std::optional<TMatrixFormat> from;
    std::string error = FormatOptions(parsed, from);
    if (error.empty() && !parsed.Value("-o"))
        error = "the picture's file is missing: give -o OUT.png";
    if (!error.empty())
        return UsageError(io, "render", error);
    TImportedPair read;
    if (!ReadInputPair(io, parsed.Positional[0], from, read))
        return ExitError;
    // Called only after FILE has been read, so a file that cannot be read fails before any drawing
    // is set up.
    EnsureGuiApplication();
    const std::string out = *parsed.Value("-o");
    if (const std::string error =
            WritePngFile(RenderPair(read.Pair, parsed.Has("--autoscale")), out);
        !error.empty())
        return Failure(io, out + ": cannot write the picture: " + error);
    return ExitOk;
}

PELLAVO_CLI_COMMAND("render", "render FILE -o OUT.png [--autoscale] [--from FORMAT]",
                    "draw the editor's surface views and scan order bars of a pair as a PNG",
                    "Usage: pellavo-cli render FILE -o OUT.png [--autoscale] [--from FORMAT]\n"
                    "\n"
                    "Draws the pair of FILE as the editor does, into one PNG picture of 680 x 664\n"
                    "pixels: the surface views of the intra and the inter matrix side by side,\n"
                    "and below them the bars of both matrices in zig-zag and in alternate scan\n"
                    "order, each row with the picture of its scan path between them. The values\n"
                    "are drawn as the editor shows them (a 0 as 1, the intra DC as 8). No display\n"
                    "is needed.\n"
                    "\n"
                    "Options:\n"
                    "  -o OUT.png     the picture to write (required)\n"
                    "  --autoscale    fit each surface to its picture, as the AutoScale check box\n"
                    "                 does; without it a column is one pixel high per unit\n"
                    "  --from FORMAT  read FILE as this format (see 'pellavo-cli convert --help')\n"
                    "\n"
                    "Exit status: 0 on success, 1 when FILE cannot be read or OUT.png not\n"
                    "written, 2 on a usage error.\n",
                    RunRender);

} // namespace
} // namespace pellavo::cli
