// The scan order window on its own: layout, hints, drawing from its document, closing.
#include "view/ScanForm.h"
#include "document/PairDocument.h"
#include "paint/ScanPictures.h"
#include "view/SurfaceView.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

namespace pellavo {
namespace {

// Tests the scan-order tool window on its own, with a plain QWidget as owner, a checkable QAction
// as its menu item and a TPairDocument as its data. Publish copies the fixture's Intra and Inter
// into a pair at IntraOffset and InterOffset and replaces the document's pair; this is how tests
// make an open window redraw. Expected pictures are built with ScanPathPicture and DrawScanBars
// and compared pixel for pixel. Ramp fills the 64 cells with start + 3*i: Ramp(8) runs 8, 11 ...
// 197 and Ramp(16) runs 16 ... 205, all below 256, so the cast never wraps.
TMatrix Ramp(int start) {
    TMatrix m;
    for (int i = 0; i < 64; ++i) {
        m[i] = static_cast<std::uint8_t>(start + 3 * i);
    }
    return m;
}

class ScanFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Owner = std::make_unique<QWidget>();
        // Size and place of the owner are what the centring test measures against.
        Owner->setGeometry(200, 150, 689, 689);
        Item = new QAction(Owner.get());
        Item->setCheckable(true);
        // Checked, as if the window had been opened from its menu item.
        Item->setChecked(true);
        // Published before the form exists, so it is built on a document that already holds a
        // pair.
        Publish();
        Form = new TScanOrderForm(Owner.get(), Item, Document);
    }

    // Puts Intra and Inter into the document and tells its observers.
    void Publish() {
        // Zero-initialised: bytes outside the two 64-cell blocks stay 0.
        TMatrixPair pair{};
        std::copy(Intra.begin(), Intra.end(), pair.begin() + IntraOffset);
        std::copy(Inter.begin(), Inter.end(), pair.begin() + InterOffset);
        Document.ReplacePair(pair, QStringLiteral("test pair"));
    }

    TMatrix Intra = Ramp(8);
    TMatrix Inter = Ramp(16);
    // Declared before Owner, so it is destroyed after Owner and with it the form that was built on
    // it.
    TPairDocument Document;
    std::unique_ptr<QWidget> Owner;
    QAction* Item = nullptr;
    // A QPointer, so a test can tell whether the form was destroyed.
    QPointer<TScanOrderForm> Form;
};

TEST_F(ScanFormTest, WindowIsAFixedToolWindowCalledScanOrder) {
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Scan Order"));
    EXPECT_EQ(Form->size(), QSize(681, 313));
    // Equal minimum and maximum sizes keep the window at a fixed size.
    EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
    EXPECT_EQ(Form->windowType(), Qt::Tool);
    EXPECT_EQ(Form->parentWidget(), Owner.get());
}

TEST_F(ScanFormTest, PanelsAndImagesStandAtTheirPlacesWithTheirHints) {
    const struct {
        QWidget* Control;
        const char* Name;
        QWidget* Parent;
        QRect Geometry;
        const char* Hint;
    } controls[] = {
        {Form->ZigZagPanel, "ZigZagPanel", Form, {8, 8, 665, 145}, "Zig-Zag Scan Order"},
        {Form->IntraZigZagImage,
         "IntraZigZagImage",
         Form->ZigZagPanel,
         {4, 6, 257, 129},
         "Zig-Zag Scan Order - Intra matrix"},
        {Form->ZigZagImage,
         "ZigZagImage",
         Form->ZigZagPanel,
         {262, 6, 129, 129},
         "Zig-Zag Scan Order Visualization"},
        {Form->InterZigZagImage,
         "InterZigZagImage",
         Form->ZigZagPanel,
         {392, 6, 265, 129},
         "Zig-Zag Scan Order - Inter Matrix"},
        {Form->AlternatePanel, "AlternatePanel", Form, {8, 160, 665, 145}, "Alternate Scan Order"},
        {Form->IntraAlternateImage,
         "IntraAlternateImage",
         Form->AlternatePanel,
         {4, 6, 257, 129},
         "Alternate Scan Order - Intra Matrix"},
        {Form->AlternateImage,
         "AlternateImage",
         Form->AlternatePanel,
         {262, 6, 129, 129},
         "Alternate Scan Order Visualization"},
        {Form->InterAlternateImage,
         "InterAlternateImage",
         Form->AlternatePanel,
         {392, 6, 265, 129},
         "Alternate Scan Order - Inter Matrix"},
    };
    // Each geometry is relative to the listed parent; images are relative to their panel, not to
    // the window.
    for (const auto& c : controls) {
        SCOPED_TRACE(c.Name);
        ASSERT_NE(c.Control, nullptr);
        EXPECT_EQ(c.Control->objectName(), QString::fromLatin1(c.Name));
        EXPECT_EQ(c.Control->parentWidget(), c.Parent);
        EXPECT_EQ(c.Control->geometry(), c.Geometry);
        EXPECT_EQ(c.Control->toolTip(), QString::fromLatin1(c.Hint));
    }
    EXPECT_EQ(Form->ZigZagPanel->text(), QStringLiteral("Zig-Zag Scan Order"));
    EXPECT_EQ(Form->AlternatePanel->text(), QStringLiteral("Alternate Scan Order"));
}

TEST_F(ScanFormTest, PathPicturesShowTheirScans) {
    // The path pictures depend only on the scan table, not on the document.
    EXPECT_EQ(Form->ZigZagImage->Picture(), ScanPathPicture(ZigZagScan));
    EXPECT_EQ(Form->AlternateImage->Picture(), ScanPathPicture(AlternateScan));
    EXPECT_NE(Form->ZigZagImage->Picture(), Form->AlternateImage->Picture());
}

TEST_F(ScanFormTest, UpdateImagesDrawsEachGridInEachOrder) {
    Form->UpdateImages();
    const struct {
        TPictureImage* Image;
        const TMatrix* Values;
        const TScanTable* Scan;
    } images[] = {{Form->IntraZigZagImage, &Intra, &ZigZagScan},
                  {Form->InterZigZagImage, &Inter, &ZigZagScan},
                  {Form->IntraAlternateImage, &Intra, &AlternateScan},
                  {Form->InterAlternateImage, &Inter, &AlternateScan}};
    for (const auto& c : images) {
        SCOPED_TRACE(c.Image->objectName().toStdString());
        QImage expected(c.Image->size(), QImage::Format_ARGB32_Premultiplied);
        DrawScanBars(expected, *c.Values, *c.Scan);
        EXPECT_EQ(c.Image->Picture(), expected);
    }
    // The document is read each time: new values, new bars.
    const QImage before = Form->InterZigZagImage->Picture();
    // CellIndex(0, 1) addresses row 0, column 1; 250 stands well above the ramp's value there.
    Inter[CellIndex(0, 1)] = 250;
    Publish();
    // Called explicitly because the window is not shown, and only a shown window follows the
    // document by itself.
    Form->UpdateImages();
    EXPECT_NE(Form->InterZigZagImage->Picture(), before);
}

TEST_F(ScanFormTest, AnOpenWindowFollowsTheDocumentAndAClosedOneDoesNot) {
    Form->show();
    Form->UpdateImages();
    const QImage first = Form->InterZigZagImage->Picture();
    Inter[CellIndex(0, 1)] = 250;
    // The window is shown, so publishing alone must redraw without UpdateImages.
    Publish();
    const QImage followed = Form->InterZigZagImage->Picture();
    EXPECT_NE(followed, first);
    // Values as the grids show them: a 0 of a file as 1, the intra DC entry as 8.
    TMatrixPair held = Document.Pair();
    held[IntraOffset] = 99;
    held[InterOffset + CellIndex(0, 1)] = 0;
    Document.ReplacePair(held, QStringLiteral("test pair"));
    TMatrix shownInter = Inter;
    // A stored 0 is drawn as 1.
    shownInter[CellIndex(0, 1)] = 1;
    QImage expected(Form->InterZigZagImage->size(), QImage::Format_ARGB32_Premultiplied);
    DrawScanBars(expected, shownInter, ZigZagScan);
    EXPECT_EQ(Form->InterZigZagImage->Picture(), expected);
    QImage expectedIntra(Form->IntraZigZagImage->size(), QImage::Format_ARGB32_Premultiplied);
    // Intra[0] is 8 from Ramp(8), so the stored DC of 99 must draw the same as the untouched
    // Intra.
    DrawScanBars(expectedIntra, Intra, ZigZagScan);
    EXPECT_EQ(Form->IntraZigZagImage->Picture(), expectedIntra);

    Form->close();
    const QImage closed = Form->InterZigZagImage->Picture();
    Inter[CellIndex(0, 1)] = 30;
    // After closing, publishing must leave the pictures as they were.
    Publish();
    EXPECT_EQ(Form->InterZigZagImage->Picture(), closed) << "a closed window is not updated";
}

TEST_F(ScanFormTest, ClosingHidesTheWindowAndUnchecksTheItem) {
    Form->show();
    ASSERT_TRUE(Form->isVisible());
    // close reports that the window accepted closing.
    EXPECT_TRUE(Form->close());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_FALSE(Item->isChecked());
    ASSERT_FALSE(Form.isNull()); // hidden, not destroyed
    Form->UpdateImages();        // still usable
}

TEST_F(ScanFormTest, ShownAtTheCentreOfItsOwner) {
    Form->show();
    const QPoint offset = Form->frameGeometry().center() - Owner->frameGeometry().center();
    // Centres within 2 pixels, a margin for odd differences in size; the owner's centre is near
    // (544, 494).
    EXPECT_LE(offset.manhattanLength(), 2);
}

} // namespace
} // namespace pellavo
