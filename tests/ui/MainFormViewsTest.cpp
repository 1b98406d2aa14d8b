// The main window's surface views and its scan order window: what each change redraws, and the
// open, hidden and closed states of the scan order window.
#include "app/PellavoUnit.h"
#include "paint/ScanPictures.h"
#include "paint/SurfacePainter.h"
#include "platform/ScriptedPrompter.h"
#include "view/ScanForm.h"
#include "view/SurfaceView.h"
#include "widgets/WhlSpin.h"

#include <QAction>
#include <QCheckBox>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

namespace pellavo {
namespace {

class MainFormViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TMainForm>(Prompter, QStringList());
        Form->show(); // its first showing fills grids and views; nothing waits for a screen
    }

    void TearDown() override {
        EXPECT_TRUE(Prompter.Unexpected.empty());
        Form->Document->MarkSaved();
        Form.reset();
    }

    // A user's change of a cell: the edit's text changes and SpinChanged runs.
    void Change(TSpinGrid& grid, int row, int column, int value) {
        grid.Edit(row, column)->SetValue(value);
    }

    // F2, or a click on Extra > Show scan order: the item toggles, then its handler runs.
    void PressF2() { Form->ExtraScanMItem->trigger(); }

    static QImage Bars(const TMatrix& values, const TScanTable& scan, int width) {
        QImage image(width, BarImageHeight, QImage::Format_ARGB32_Premultiplied);
        DrawScanBars(image, values, scan);
        return image;
    }

    // Whether the window's four bar images show the grids as they are now.
    bool ShowsCurrentGrids(const TScanOrderForm& window) const {
        const TMatrix intra = Form->IntraGrid->CellValues();
        const TMatrix inter = Form->InterGrid->CellValues();
        return window.IntraZigZagImage->Picture() == Bars(intra, ZigZagScan, 257) &&
               window.InterZigZagImage->Picture() == Bars(inter, ZigZagScan, 265) &&
               window.IntraAlternateImage->Picture() == Bars(intra, AlternateScan, 257) &&
               window.InterAlternateImage->Picture() == Bars(inter, AlternateScan, 265);
    }

    bool ViewsShowCurrentGrids() const {
        const bool autoScale = Form->AutoScaleCheckBox->isChecked();
        return Form->IntraFGImage->Image() ==
                   RenderSurface(Form->IntraGrid->CellValues(), autoScale) &&
               Form->InterFGImage->Image() ==
                   RenderSurface(Form->InterGrid->CellValues(), autoScale);
    }

    TScriptedPrompter Prompter;
    std::unique_ptr<TMainForm> Form;
};

TEST_F(MainFormViewsTest, ViewsShowTheBasePlaneAndTheDocument) {
    EXPECT_EQ(Form->IntraBGImage->Picture(), BasePlanePicture());
    EXPECT_EQ(Form->InterBGImage->Picture(), BasePlanePicture());
    EXPECT_TRUE(ViewsShowCurrentGrids());
    // The flat pair: intra 8, inter 16, one pixel per unit at start.
    TMatrix flatIntra, flatInter;
    flatIntra.fill(8);
    flatInter.fill(16);
    EXPECT_EQ(Form->IntraFGImage->Image(), RenderSurface(flatIntra, false));
    EXPECT_EQ(Form->InterFGImage->Image(), RenderSurface(flatInter, false));
}

TEST_F(MainFormViewsTest, CellChangesAndAutoScaleRedrawTheViews) {
    Change(*Form->IntraGrid, 2, 3, 200);
    EXPECT_TRUE(ViewsShowCurrentGrids());
    Change(*Form->InterGrid, 0, 0, 1);
    Change(*Form->InterGrid, 7, 7, 255);
    EXPECT_TRUE(ViewsShowCurrentGrids());

    Form->AutoScaleCheckBox->click();
    ASSERT_TRUE(Form->AutoScaleCheckBox->isChecked());
    EXPECT_TRUE(ViewsShowCurrentGrids());
    Change(*Form->IntraGrid, 5, 5, 30);
    EXPECT_TRUE(ViewsShowCurrentGrids());
    Form->AutoScaleCheckBox->click();
    EXPECT_TRUE(ViewsShowCurrentGrids());
}

TEST_F(MainFormViewsTest, RefreshAllRedrawsTheViewsFromANewPair) {
    Form->Document->ReplacePair(MpegTemplate, QStringLiteral("test pair"), TAfterReplace::AsBefore);
    EXPECT_EQ(Form->IntraGrid->CellValue(7, 7), 83);
    EXPECT_TRUE(ViewsShowCurrentGrids());
}

TEST_F(MainFormViewsTest, F2OpensAFilledWindowAndF2AgainDestroysIt) {
    ASSERT_TRUE(Form->ScanOrderWindow.isNull());
    Change(*Form->InterGrid, 3, 3, 99); // before the window exists
    PressF2();
    ASSERT_FALSE(Form->ScanOrderWindow.isNull());
    QPointer<TScanOrderForm> window = Form->ScanOrderWindow;
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(Form->ExtraScanMItem->isChecked());
    EXPECT_EQ(window->parentWidget(), Form.get());
    EXPECT_TRUE(ShowsCurrentGrids(*window));

    PressF2();
    EXPECT_TRUE(window.isNull()); // destroyed, not just hidden
    EXPECT_TRUE(Form->ScanOrderWindow.isNull());
    EXPECT_FALSE(Form->ExtraScanMItem->isChecked());

    PressF2();
    EXPECT_FALSE(Form->ScanOrderWindow.isNull());
    EXPECT_TRUE(Form->ExtraScanMItem->isChecked());
}

TEST_F(MainFormViewsTest, OpenWindowFollowsCellChangesAndRefreshAll) {
    PressF2();
    TScanOrderForm& window = *Form->ScanOrderWindow;
    const QImage before = window.IntraZigZagImage->Picture();
    Change(*Form->IntraGrid, 0, 1, 4); // a new smallest value changes every bar
    EXPECT_NE(window.IntraZigZagImage->Picture(), before);
    EXPECT_TRUE(ShowsCurrentGrids(window));
    Change(*Form->InterGrid, 6, 2, 160);
    EXPECT_TRUE(ShowsCurrentGrids(window));
    Form->Document->ReplacePair(MpegTemplate, QStringLiteral("test pair"), TAfterReplace::AsBefore);
    EXPECT_TRUE(ShowsCurrentGrids(window));
}

TEST_F(MainFormViewsTest, WindowClosedByTheUserStaysHiddenAndIsNotUpdated) {
    PressF2();
    QPointer<TScanOrderForm> closed = Form->ScanOrderWindow;
    closed->close(); // its own close button
    EXPECT_FALSE(Form->ExtraScanMItem->isChecked());
    ASSERT_FALSE(closed.isNull());
    EXPECT_FALSE(closed->isVisible());
    EXPECT_EQ(Form->ScanOrderWindow, closed);

    // Neither a cell change nor RefreshAll draws into the hidden window.
    const QImage intraBars = closed->IntraZigZagImage->Picture();
    const QImage interBars = closed->InterAlternateImage->Picture();
    Change(*Form->IntraGrid, 4, 4, 3);
    Change(*Form->InterGrid, 1, 2, 250);
    Form->RefreshAll();
    EXPECT_EQ(closed->IntraZigZagImage->Picture(), intraBars);
    EXPECT_EQ(closed->InterAlternateImage->Picture(), interBars);
    EXPECT_TRUE(ViewsShowCurrentGrids()); // the surface views still follow

    // F2 on the unchecked item makes a fresh window with the current matrices.
    PressF2();
    ASSERT_FALSE(Form->ScanOrderWindow.isNull());
    EXPECT_NE(Form->ScanOrderWindow, closed);
    EXPECT_TRUE(closed.isNull()); // the unused hidden window is released, not piled up
    EXPECT_TRUE(Form->ScanOrderWindow->isVisible());
    EXPECT_TRUE(Form->ExtraScanMItem->isChecked());
    EXPECT_TRUE(ShowsCurrentGrids(*Form->ScanOrderWindow));
}

TEST_F(MainFormViewsTest, CellChangesWhileUpdatingDoNotDrawTheScanWindow) {
    PressF2();
    TScanOrderForm& window = *Form->ScanOrderWindow;
    const QImage before = window.InterZigZagImage->Picture();
    Form->Updating = true; // as while RefreshAll fills the cells
    Change(*Form->InterGrid, 0, 1, 1);
    Form->Updating = false;
    EXPECT_EQ(window.InterZigZagImage->Picture(), before);
}

} // namespace
} // namespace pellavo
