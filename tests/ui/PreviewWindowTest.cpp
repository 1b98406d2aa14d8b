// The preview as a window of its own: its access keys, its stacking beside the editor, and the
// place and size it keeps from one run to the next.
#include "MainFormFixture.h"
#include "platform/UserSettings.h"
#include "preview/PreviewForm.h"

#include <QCheckBox>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <functional>

namespace pellavo::testing {
namespace {

// Tests the preview window that the editor shows through ExtraPreviewMItemClick. Alt keys pressed
// in it must reach its own controls. It must be an ordinary top-level window that the editor still
// closes and deletes. It must reopen at the geometry it was left with, and it must encode again
// only when the matrix pair changes. The fixture removes the "Preview" settings group before the
// editor starts and again after it ends, so no test starts from a place stored by another.
// ShowPreview activates the window and waits for it, because the key tests need keyboard focus
// inside the preview.
class PreviewWindowTest : public MainFormTest {
protected:
    void SetUp() override {
        // Cleared before Start, so the editor reads no place left by an earlier test or run.
        ForgetPreviewPlace();
        Start();
    }

    void TearDown() override {
        // Cleared only after the base teardown has ended the editor, so any place stored up to and
        // during that teardown is removed as well.
        MainFormTest::TearDown();
        ForgetPreviewPlace();
    }

    static void ForgetPreviewPlace() { UserSettings().remove(QStringLiteral("Preview")); }

    // Uses EXPECT rather than ASSERT because gtest allows ASSERT only in functions returning void;
    // callers get null on failure and ASSERT on it themselves.
    TPreviewForm* ShowPreview() {
        Form->ExtraPreviewMItemClick();
        TPreviewForm* preview = Form->PreviewWindow;
        EXPECT_NE(preview, nullptr);
        if (preview) {
            preview->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(preview));
        }
        return preview;
    }
};

TEST_F(PreviewWindowTest, AltKeysInThePreviewReachItsControlsNotTheEditorsMenuBar) {
    TPreviewForm* preview = ShowPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(preview->EqualBitsCheckBox->text(), QStringLiteral("Also at &equal bits"));
    ASSERT_FALSE(preview->EqualBitsCheckBox->isChecked());
    // F, E and H are the keys that the checks below would catch opening the File, Extra and Help
    // menus; E is also the check box's access key, from "&equal bits".
    for (const Qt::Key key : {Qt::Key_F, Qt::Key_E, Qt::Key_H}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        QTest::keyClick(preview, key, Qt::AltModifier);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "an editor menu opened";
        EXPECT_FALSE(Form->FileMenu->isVisible() || Form->ExtraMenu->isVisible() ||
                     Form->HelpMenu->isVisible());
        // Closes any popup that did open, so it cannot take the next key and spoil the checks that
        // follow.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    // A button's access key clicks it the way a mouse would, which takes a moment.
    EXPECT_TRUE(WaitUntil([preview] { return preview->EqualBitsCheckBox->isChecked(); }, 2000))
        << "Alt+E ticks the preview's box";
    // The access keys leave focus in the preview rather than moving it to the editor.
    EXPECT_EQ(QApplication::activeWindow(), preview);
}

TEST_F(PreviewWindowTest, ThePreviewIsANormalWindowThatTheEditorMayCover) {
    // A QPointer, so it reads null once the editor deletes the preview, which the last check
    // relies on.
    const QPointer<TPreviewForm> preview = ShowPreview();
    ASSERT_NE(preview, nullptr);
    // Not a tool window and not kept above the editor as one of its windows.
    EXPECT_EQ(preview->windowType(), Qt::Window);
    EXPECT_EQ(preview->parentWidget(), nullptr);
    EXPECT_FALSE(preview->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Still the editor's: its shortcuts work there, and it goes with the editor.
    QTest::keyClick(preview, Qt::Key_F3);
    EXPECT_FALSE(preview->isVisible());
    EXPECT_FALSE(Form->ExtraPreviewMItem->isChecked());
    // Shown again, so closing the editor has a visible preview to take down.
    Form->ExtraPreviewMItemClick();
    EXPECT_TRUE(preview->isVisible());
    Form->close();
    EXPECT_FALSE(preview->isVisible()) << "closing the editor closes its preview";
    Form.reset();
    EXPECT_EQ(preview, nullptr) << "the editor deletes its preview";
}

TEST_F(PreviewWindowTest, ThePreviewOpensWhereItWasLeftWithItsSize) {
    TPreviewForm* preview = ShowPreview();
    ASSERT_NE(preview, nullptr);
    const QRect area = preview->screen()->availableGeometry();
    const QSize least = preview->minimumSizeHint();
    // Placed 40 and 30 pixels inside the usable screen area, 20 and 10 pixels larger than the
    // minimum size hint, so no size limit alters it. For example, with the area at (0,0) and a
    // hint of 300x200, it is (40,30) sized 320x210.
    const QRect chosen(area.left() + 40, area.top() + 30, least.width() + 20, least.height() + 10);
    ASSERT_TRUE(area.contains(chosen));
    preview->setGeometry(chosen);
    // Lets the move and resize take effect before the window closes.
    QApplication::processEvents();
    preview->close();
    // The document counts as unmodified when the editor is ended and started again.
    Form->Document->MarkSaved();
    Form.reset();

    Start();
    preview = ShowPreview();
    ASSERT_NE(preview, nullptr);
    // Both position and size must come back exactly.
    EXPECT_EQ(preview->geometry(), chosen);
}

TEST_F(PreviewWindowTest, TheEditorNamesItsGridsForThePreviewToKeepInSight) {
    // Element 0 is expected to be the intra grid's area and element 1 the inter grid's, in screen
    // coordinates.
    const std::vector<QRect> grids = Form->GridAreas();
    ASSERT_EQ(grids.size(), 2u);
    for (const auto* grid : {Form->IntraGrid.get(), Form->InterGrid.get()}) {
        const QRect& area = grids[grid == Form->IntraGrid.get() ? 0 : 1];
        for (const auto& [row, column] : {std::pair{0, 0}, std::pair{7, 7}}) {
            TWheelSpinEdit* edit = grid->Edit(row, column);
            // Mapped to global coordinates because the areas are compared as screen rectangles;
            // cells (0,0) and (7,7) are opposite corners of a grid.
            const QRect cell(edit->mapToGlobal(QPoint(0, 0)), edit->size());
            EXPECT_TRUE(area.contains(cell)) << row << column;
        }
    }
    EXPECT_FALSE(grids[0].intersects(grids[1]));
}

// Redraws are no changes of the document: the preview encodes again only for a new pair.
TEST_F(PreviewWindowTest, RedrawsThatChangeNoPairEncodeNothingAgain) {
    TPreviewForm* preview = ShowPreview();
    ASSERT_NE(preview, nullptr);
    const quint64 asked = preview->Current.Generation;
    // Above zero means the preview had already encoded once when it was shown.
    ASSERT_GT(asked, 0u);
    const struct {
        const char* Doing;
        std::function<void()> Act;
    } redraws[] = {
        {"AutoScale", [this] { Form->AutoScaleCheckBox->click(); }},
        {"opening the scan window", [this] { Form->ExtraScanMItemClick(); }},
        {"a cancelled Open",
         [this] {
             Prompter.AnswerFile(std::nullopt);
             Form->FileOpenMItemClick();
         }},
        {"a cancelled New",
         [this] {
             // Rejecting the modal dialog cancels New.
             Prompter.AnswerModal([](QDialog&) { return int(QDialog::Rejected); });
             Form->FileNewMItemClick();
         }},
        {"closing and showing the preview again",
         [this] {
             // Two clicks hide the preview and then show it again.
             Form->ExtraPreviewMItemClick();
             Form->ExtraPreviewMItemClick();
         }},
    };
    for (const auto& redraw : redraws) {
        SCOPED_TRACE(redraw.Doing);
        redraw.Act();
        EXPECT_EQ(preview->Current.Generation, asked);
    }
    // Typing 9 into inter cell (0,1) makes a new pair, which must raise the generation, and the
    // encoded document must match the editor's matrices.
    Type(Inter(0, 1), "9");
    EXPECT_GT(preview->Current.Generation, asked) << "a new pair is encoded";
    EXPECT_EQ(preview->Current.Document, Form->Matrices());
}

} // namespace
} // namespace pellavo::testing
