/*
 * Builds the scan order tool window: two framed panels, each holding a bar image for the intra
 * matrix, a picture of the scan path, and a bar image for the inter matrix. The two path pictures
 * depend only on the scan tables and are drawn once in the constructor. The bar images are redrawn
 * by UpdateImages, which the document's Changed signal calls only while the window is visible and
 * the pair changed. Closing hides the window and unchecks the owner's menu item, and the first
 * show centres it on the owner.
 */
#include "view/ScanForm.h"

#include "core/formats/EncoderFormats.h"
#include "document/PairDocument.h"
#include "paint/ScanPictures.h"
#include "view/SurfaceView.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QLabel>

namespace pellavo {

namespace {

QLabel* MakePanel(const QString& name, const QString& caption, QPoint position, QWidget* parent) {
    auto* panel = new QLabel(caption, parent);
    panel->setObjectName(name);
    // At 665 x 145 a panel holds its three images (x 4 to 260, 262 to 390, 392 to 656, each 129
    // high from y 6), and two panels at y 8 and 160 leave an 8 pixel margin in the 681 x 313
    // window.
    panel->setGeometry(QRect(position, QSize(665, 145)));
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel->setLineWidth(1);
    panel->setAlignment(Qt::AlignCenter);
    panel->setToolTip(caption);
    return panel;
}

TPictureImage* MakeImage(const QString& name, const QString& hint, QRect geometry, QWidget* panel) {
    // The image starts as a transparent picture of the geometry's size until something draws into
    // it.
    auto* image = new TPictureImage(name, geometry, panel);
    image->setToolTip(hint);
    return image;
}

void DrawBarsInto(TPictureImage& image, const TMatrix& values, const TScanTable& scan) {
    // DrawScanBars edits the picture in place and does not repaint the widget, so update() must
    // follow.
    DrawScanBars(image.MutablePicture(), values, scan);
    image.update();
}

} // namespace

TScanOrderForm::TScanOrderForm(QWidget* owner, QAction* scanMItem, const TPairDocument& document)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ScanMItem(scanMItem), Document(document) {
    setObjectName(QStringLiteral("ScanOrderForm"));
    setWindowTitle(QStringLiteral("Scan Order"));
    setFixedSize(681, 313);

    ZigZagPanel = MakePanel(QStringLiteral("ZigZagPanel"), QStringLiteral("Zig-Zag Scan Order"),
                            QPoint(8, 8), this);
    IntraZigZagImage = MakeImage(QStringLiteral("IntraZigZagImage"),
                                 QStringLiteral("Zig-Zag Scan Order - Intra matrix"),
                                 QRect(4, 6, 257, 129), ZigZagPanel);
    ZigZagImage =
        MakeImage(QStringLiteral("ZigZagImage"), QStringLiteral("Zig-Zag Scan Order Visualization"),
                  QRect(262, 6, 129, 129), ZigZagPanel);
    InterZigZagImage = MakeImage(QStringLiteral("InterZigZagImage"),
                                 QStringLiteral("Zig-Zag Scan Order - Inter Matrix"),
                                 QRect(392, 6, 265, 129), ZigZagPanel);

    AlternatePanel = MakePanel(QStringLiteral("AlternatePanel"),
                               QStringLiteral("Alternate Scan Order"), QPoint(8, 160), this);
    IntraAlternateImage = MakeImage(QStringLiteral("IntraAlternateImage"),
                                    QStringLiteral("Alternate Scan Order - Intra Matrix"),
                                    QRect(4, 6, 257, 129), AlternatePanel);
    AlternateImage = MakeImage(QStringLiteral("AlternateImage"),
                               QStringLiteral("Alternate Scan Order Visualization"),
                               QRect(262, 6, 129, 129), AlternatePanel);
    InterAlternateImage = MakeImage(QStringLiteral("InterAlternateImage"),
                                    QStringLiteral("Alternate Scan Order - Inter Matrix"),
                                    QRect(392, 6, 265, 129), AlternatePanel);

    // ScanPathPicture returns a 129 x 129 image, the size of these two images' geometry.
    ZigZagImage->SetPicture(ScanPathPicture(ZigZagScan));
    AlternateImage->SetPicture(ScanPathPicture(AlternateScan));
    // A window the user closed stays hidden and is no longer updated.
    connect(&document, &TPairDocument::Changed, this, [this](TDocumentParts parts) {
        // Changes to other document parts leave the bars alone.
        if (isVisible() && parts.testFlag(TDocumentPart::Pair))
            UpdateImages();
    });
}

void TScanOrderForm::UpdateImages() {
    // The values are taken after PairForMpegEncoders, and each matrix is the MatrixSize values at
    // IntraOffset or InterOffset of that pair.
    const TMatrixPair shown = PairForMpegEncoders(Document.Pair());
    TMatrix intra{};
    TMatrix inter{};
    std::copy_n(shown.begin() + IntraOffset, MatrixSize, intra.begin());
    std::copy_n(shown.begin() + InterOffset, MatrixSize, inter.begin());
    // DrawnIntra and DrawnInter start unset, so the first call draws all four images; later calls
    // redraw only the matrix whose values differ from the last drawn ones.
    if (DrawnIntra != intra) {
        DrawBarsInto(*IntraZigZagImage, intra, ZigZagScan);
        DrawBarsInto(*IntraAlternateImage, intra, AlternateScan);
        DrawnIntra = intra;
    }
    if (DrawnInter != inter) {
        DrawBarsInto(*InterZigZagImage, inter, ZigZagScan);
        DrawBarsInto(*InterAlternateImage, inter, AlternateScan);
        DrawnInter = inter;
    }
}

void TScanOrderForm::FormClose() {
    // Without a menu item there is nothing to uncheck.
    if (ScanMItem != nullptr) {
        ScanMItem->setChecked(false);
    }
}

void TScanOrderForm::closeEvent(QCloseEvent* event) {
    FormClose();
    // Accepting hides the window; it is not deleted, so the owner may still refer to it.
    event->accept();
}

void TScanOrderForm::showEvent(QShowEvent* event) {
    // Centring happens only on the first show, so a window the user moved keeps its place when
    // shown again.
    if (!Placed) {
        CentreOnOwner();
        Placed = true;
    }
    QWidget::showEvent(event);
}

void TScanOrderForm::CentreOnOwner() {
    const QWidget* owner = parentWidget();
    if (owner == nullptr) {
        return;
    }
    // The frame geometry includes the title bar; moveCenter keeps its size, and move places a
    // window by its frame's top-left corner.
    QRect frame = frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    move(frame.topLeft());
}

} // namespace pellavo
