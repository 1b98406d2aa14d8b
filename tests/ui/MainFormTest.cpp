// The main window: start-up, layout, menu, spin edits, the document's state and the file
// commands.
#include "MainFormFixture.h"

#include "core/formats/MatrixFile.h"
#include "core/io/AtomicFile.h"
#include "core/model/ValueColour.h"
#include "preview/PreviewForm.h"
#include "view/ScanForm.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QUndoStack>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace pellavo;
using namespace pellavo::testing;

namespace {
using TKind = TPromptCall::TKind;

// Copies base, FlatTemplate by default, and overwrites the given byte indexes. For example,
// PairWith({{0, 5}}) is the flat pair with its first byte set to 5.
TMatrixPair PairWith(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes,
                     TMatrixPair base = FlatTemplate) {
    for (const auto& [index, value] : bytes)
        base[index] = value;
    return base;
}

// Reads the cell's active Base palette colour, the background that shows its value.
QColor CellBackground(const TWheelSpinEdit* edit) {
    return edit->palette().color(QPalette::Active, QPalette::Base);
}

// Rebuilds a TColor from its three channels so it can be compared with a palette QColor.
QColor Expected(TColor c) {
    return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c));
}
} // namespace

// --- start-up and layout --------------------------------------------------------------------

TEST_F(MainFormTest, StartsWithTheFlatPairAndAPlainCaption) {
    // A fresh window with no arguments shows the flat pair, has no file, and is unmodified.
    Start();
    EXPECT_EQ(Form->windowTitle(), "Pellavo");
    EXPECT_FALSE(Form->FileSaveMItem->isEnabled());
    EXPECT_FALSE(Form->Modified());
    EXPECT_TRUE(Form->IntraLabel->font().bold());
    EXPECT_FALSE(Italic(Form->IntraLabel));
    EXPECT_FALSE(Italic(Form->InterLabel));
    EXPECT_EQ(Form->Matrices(), FlatTemplate);
    EXPECT_TRUE(Form->CurrentFile().isEmpty());
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(Text(Intra(r, c)), "8");
            EXPECT_EQ(Text(Inter(r, c)), "16");
        }
    // The intra DC cell is disabled while the inter DC cell stays editable.
    EXPECT_FALSE(Intra(0, 0)->isEnabled());
    EXPECT_TRUE(Inter(0, 0)->isEnabled());
}

TEST_F(MainFormTest, ControlsStandAtTheirPlaces) {
    Start();
    // Both panels are 329 wide: 8 + 329 + 15 + 329 + 8 fills the 689-pixel client area, with the
    // separator bevel at 344 in between.
    EXPECT_EQ(Form->ClientArea->size(), QSize(689, 689));
    const std::pair<QWidget*, QRect> places[] = {
        {Form->FormBevel, {0, 0, 689, 689}},    {Form->SeparatorBevel, {344, 24, 3, 657}},
        {Form->IntraLabel, {8, 8, 329, 13}},    {Form->InterLabel, {352, 8, 329, 13}},
        {Form->IntraPanel, {8, 24, 329, 329}},  {Form->InterPanel, {352, 24, 329, 329}},
        {Form->IntraFGImage, {2, 2, 321, 321}}, {Form->InterBGImage, {2, 2, 321, 321}}};
    for (const auto& [widget, place] : places)
        EXPECT_EQ(widget->geometry(), place) << widget->objectName().toStdString();
    EXPECT_EQ(Form->AutoScaleCheckBox->pos(), QPoint(312, 6));
    EXPECT_EQ(Form->AutoScaleCheckBox->text(), "&AutoScale");
    EXPECT_EQ(Form->AutoScaleCheckBox->toolTip(), "on: fit to image");
    EXPECT_FALSE(Form->AutoScaleCheckBox->isChecked());
    // Cells at origin + (8 + 40 c, 24 + 40 r), 40 wide; tags column + 16 row.
    EXPECT_EQ(Intra(0, 1)->pos(), QPoint(8 + 8 + 40, 352 + 24));
    // Worked position for Inter(7, 3): x = 352 + 8 + 40 * 3 = 480, y = 352 + 24 + 40 * 7 = 656.
    EXPECT_EQ(Inter(7, 3)->pos(), QPoint(352 + 8 + 120, 352 + 24 + 280));
    EXPECT_EQ(Inter(7, 3)->width(), 40);
    EXPECT_EQ(Inter(7, 3)->Tag, 115);
    EXPECT_EQ(Inter(7, 3)->MinValue(), 1);
    EXPECT_EQ(Inter(7, 3)->MaxValue(), 255);
    // Fixed size: the window cannot be resized.
    EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
}

TEST_F(MainFormTest, MenuCaptionsAndShortcuts) {
    Start();
    const struct {
        QAction* Item;
        const char* Caption;
        QKeySequence Shortcut;
        bool Enabled;
    } items[] = {
        {Form->FileNewMItem, "&New...", QKeySequence("Ctrl+N"), true},
        {Form->FileOpenMItem, "&Open...", QKeySequence("Ctrl+O"), true},
        {Form->FileSaveMItem, "&Save", QKeySequence("Ctrl+S"), false},
        {Form->FileSaveAsMItem, "Save &as...", QKeySequence("Ctrl+A"), true},
        {Form->FileImportMItem, "&Import...", QKeySequence("Ctrl+I"), true},
        {Form->FileExportMItem, "&Export...", QKeySequence("Ctrl+E"), true},
        {Form->FileExitMItem, "E&xit", QKeySequence("Alt+F4"), true},
        {Form->ExtraScanMItem, "Show &scan order", QKeySequence("F2"), true},
        {Form->HelpDocMItem, "&Documentation", QKeySequence("Shift+F1"), true},
        {Form->HelpAboutMItem, "&About...", QKeySequence("F1"), true},
    };
    for (const auto& item : items) {
        EXPECT_EQ(item.Item->text(), item.Caption);
        EXPECT_EQ(item.Item->shortcut(), item.Shortcut) << item.Caption;
        EXPECT_EQ(item.Item->isEnabled(), item.Enabled) << item.Caption;
    }
    EXPECT_TRUE(Form->ExtraScanMItem->isCheckable());
    EXPECT_FALSE(Form->ExtraScanMItem->isChecked());
    QStringList menus;
    for (QAction* menu : Form->menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, QStringList({"&File", "E&dit", "&Extra", "&Help"}));
    // Two separators in the File menu: after Save as and after the export items and the recent
    // files.
    const auto fileItems = Form->FileMenu->actions();
    // The File menu has 13 entries: separators at 4 and 11, Export at 6 and the recent-files
    // submenu at 10.
    ASSERT_EQ(fileItems.size(), 13);
    EXPECT_TRUE(fileItems[4]->isSeparator());
    EXPECT_EQ(fileItems[6], Form->FileExportMItem);
    EXPECT_EQ(fileItems[10]->menu(), Form->RecentFilesMenu);
    EXPECT_TRUE(fileItems[11]->isSeparator());
}

// The screen check passes when the screen is exactly as tall as the window's outer height. One
// pixel less fails, shows an error naming the needed height, and is answered by the queued OK.
TEST_F(MainFormTest, ScreenCheckPassesAtExactlyTheWindowsHeight) {
    Start();
    const int needed = Form->OuterHeight();
    EXPECT_GT(needed, 689);
    Prompter.ScreenHeightValue = needed;
    EXPECT_TRUE(ScreenCheck(Prompter, *Form));
    EXPECT_TRUE(Prompter.Messages().empty());

    Prompter.ScreenHeightValue = needed - 1;
    Prompter.AnswerMessage(TMsgButton::OK);
    EXPECT_FALSE(ScreenCheck(Prompter, *Form));
    const auto messages = Prompter.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].MsgKind, TMsgKind::Error);
    EXPECT_EQ(messages[0].Title, "Pellavo");
    EXPECT_EQ(messages[0].Buttons, TMsgButtons{TMsgButton::OK});
    EXPECT_EQ(
        messages[0].Text,
        QString("Screen resolution too small for this huge window (%1 px); aborting.").arg(needed));
}

// The intra DC cell cannot take the focus, so Tab starts at Intra(0, 1). It visits the other 62
// intra cells row by row, then all 64 inter cells, 126 presses in all, and the assertion stops at
// the first wrong step.
TEST_F(MainFormTest, TabOrderRunsAlongTheRowsIntraGridFirst) {
    Start();
    Focus(Intra(0, 1));
    std::vector<QWidget*> expected;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (r || c)
                expected.push_back(Intra(r, c));
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            expected.push_back(Inter(r, c));
    for (std::size_t i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), expected[i]) << "step " << i;
    }
}

// --- spin edits -------------------------------------------------------------------------------

TEST_F(MainFormTest, EditingACellUpdatesBothMatricesAtItsPosition) {
    Start();
    // Intra byte 0 at cell (2, 3): the cell cannot show 0, so it shows its minimum, 1.
    Put(PairWith({{IntraOffset + CellIndex(2, 3), 0}})); // shown as 1 until the position is edited
    Type(Inter(2, 3), "40");
    EXPECT_EQ(Form->Matrices()[InterOffset + CellIndex(2, 3)], 40);
    // Editing one cell stores both matrices at that position from the shown cells, so the held
    // intra 0 becomes the shown 1.
    EXPECT_EQ(Form->Matrices()[IntraOffset + CellIndex(2, 3)], 1);
    EXPECT_TRUE(Form->Modified());
    // Both labels turn italic once the document is modified, and the intra label keeps its bold
    // face.
    EXPECT_TRUE(Italic(Form->IntraLabel));
    EXPECT_TRUE(Italic(Form->InterLabel));
    EXPECT_TRUE(Form->IntraLabel->font().bold());
    // No file yet: Save keeps its state.
    EXPECT_FALSE(Form->FileSaveMItem->isEnabled());
    // The edited cell is recoloured at once from its new value.
    EXPECT_EQ(CellBackground(Inter(2, 3)), Expected(CellColor(40)));
}

TEST_F(MainFormTest, InterDcCellWritesTheHeldIntraDcToo) {
    Start();
    // The document does not take intra DC 5 from the pair: it holds it at 8.
    Put(PairWith({{IntraOffset, 5}}));
    EXPECT_EQ(Form->Matrices()[IntraOffset], 8) << "the document holds it at 8";
    Type(Inter(0, 0), "20");
    // Editing the inter DC cell also writes the intra DC, which stays at the held 8.
    EXPECT_EQ(Form->Matrices()[IntraOffset], 8);
    EXPECT_EQ(Form->Matrices()[InterOffset], 20);
}

TEST_F(MainFormTest, TypedNumbersOutsideTheRangeStayUntilTheCellLosesTheFocus) {
    Start();
    // Each case gives the typed text, the byte stored at once, and the text left when the focus
    // moves on. Out-of-range numbers are stored clamped (300 to 255, -5 and 0 to 1) and shown
    // clamped after focus-out. Empty text and "1-2" store 1 but keep their text.
    const struct {
        const char* Typed;
        int Stored;
        const char* AfterFocusOut;
    } cases[] = {{"300", 255, "255"}, {"-5", 1, "1"},   {"", 1, ""},
                 {"0", 1, "1"},       {"17", 17, "17"}, {"1-2", 1, "1-2"}};
    for (const auto& c : cases) {
        Type(Inter(4, 4), c.Typed);
        EXPECT_EQ(Text(Inter(4, 4)), c.Typed);
        EXPECT_EQ(Form->Matrices()[InterOffset + CellIndex(4, 4)], c.Stored) << c.Typed;
        EXPECT_EQ(CellBackground(Inter(4, 4)), Expected(CellColor(c.Stored))) << c.Typed;
        // Moving the focus to the neighbour cell ends the edit. The next case's Type returns to
        // cell (4, 4).
        Focus(Inter(4, 5));
        EXPECT_EQ(Text(Inter(4, 4)), c.AfterFocusOut) << c.Typed;
        EXPECT_EQ(Form->Matrices()[InterOffset + CellIndex(4, 4)], c.Stored) << c.Typed;
    }
}

TEST_F(MainFormTest, TypingThreeDigitsRunsTheChangeThreeTimes) {
    Start();
    // Empties the cell first, so the three keystrokes build "1", "12" and "123", each a change of
    // its own.
    Type(Inter(1, 1), "");
    std::vector<int> seen;
    // This slot is connected after the window's own handler, and Qt runs slots in connection
    // order. Each recorded value therefore shows what the window had already stored.
    QObject::connect(Inter(1, 1), &TWheelSpinEdit::Changed, Form.get(),
                     [&] { seen.push_back(Form->Matrices()[InterOffset + CellIndex(1, 1)]); });
    QTest::keyClicks(Inter(1, 1), "123");
    // The window's handler ran first on each change, so each value was already stored.
    EXPECT_EQ(seen, (std::vector<int>{1, 12, 123}));
}

TEST_F(MainFormTest, LettersAndEnterAreRefusedWithABeep) {
    Start();
    Type(Inter(0, 1), "4");
    // Clears earlier prompt calls so only the beeps of these keystrokes are counted.
    Prompter.Calls.clear();
    for (Qt::Key key : {Qt::Key_X, Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(Inter(0, 1), key, Qt::NoModifier);
    QTest::keyClicks(Inter(0, 1), "a");
    EXPECT_EQ(Text(Inter(0, 1)), "4");
    // Four keys plus the letter "a" give five refused beeps, and the text stays "4".
    EXPECT_EQ(Prompter.Beeps(), std::vector<TBeepKind>(5, TBeepKind::Refused));
}

TEST_F(MainFormTest, TheWindowOpensCentredOnTheScreen) {
    Start();
    const QRect area = Form->screen()->availableGeometry();
    const QRect outer = Form->frameGeometry();
    // The window is centred horizontally on the available area within 2 pixels.
    EXPECT_LE(std::abs(outer.center().x() - area.center().x()), 2);
    // A window taller than the screen is placed at the top instead, so that its caption bar can
    // still be reached.
    if (outer.height() > area.height()) {
        EXPECT_EQ(outer.top(), area.top()) << "the caption bar stays on the screen";
        return;
    }
    // Up to the frame that the window manager adds after the window was placed.
    const int titleBar = Form->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    EXPECT_LE(std::abs(outer.center().y() - area.center().y()), titleBar);
}

TEST_F(MainFormTest, ArrowKeysStepByOne) {
    Start();
    Focus(Inter(3, 3));
    QTest::keyClick(Inter(3, 3), Qt::Key_Up);
    // From the flat 16, one Up gives 17 and two Downs give 15, and the stored byte follows the
    // shown value.
    EXPECT_EQ(Text(Inter(3, 3)), "17");
    QTest::keyClick(Inter(3, 3), Qt::Key_Down);
    QTest::keyClick(Inter(3, 3), Qt::Key_Down);
    EXPECT_EQ(Text(Inter(3, 3)), "15");
    EXPECT_EQ(Form->Matrices()[InterOffset + CellIndex(3, 3)], 15);
}

TEST_F(MainFormTest, OneWheelNotchIsOneStepAndOnlyPlusOrMinus120Acts) {
    Start();
    const struct {
        int Delta;
        int Expected; // from 16
    } cases[] = {{120, 17}, {-120, 15}, {240, 16},  {60, 16}, {-240, 16},
                 {360, 16}, {376, 17},  {-376, 15}, {1, 16},  {0, 16}};
    // Each case starts again from "16" typed into the cell and sends one wheel event, so the
    // expected value is that event's effect alone.
    for (const auto& c : cases) {
        Type(Inter(5, 5), "16");
        Wheel(Inter(5, 5), c.Delta);
        EXPECT_EQ(Text(Inter(5, 5)), QString::number(c.Expected)) << c.Delta;
    }
}

TEST_F(MainFormTest, TheWheelActsOnTheFocusedCellWhereverTheMouseIs) {
    Start();
    Focus(Inter(6, 6));
    // Both notches go to the focused cell, whatever widget is under the pointer: 16 + 2 = 18,
    // while the cell under the pointer stays at 16.
    Wheel(Inter(2, 2), 120);
    Wheel(Form->IntraPanel, 120);
    EXPECT_EQ(Text(Inter(6, 6)), "18");
    EXPECT_EQ(Text(Inter(2, 2)), "16");
    EXPECT_EQ(QApplication::focusWidget(), Inter(6, 6));
}

TEST_F(MainFormTest, NoCellTakesTheFocusByTheWheel) {
    Start();
    const struct {
        TWheelSpinEdit* Focused;
        QWidget* UnderPointer;
    } cases[] = {{Intra(0, 1), Inter(4, 4)},
                 {Inter(4, 4), Intra(0, 1)},
                 {Intra(7, 7), Intra(7, 6)},
                 {Intra(0, 1), Intra(0, 0)},
                 {Inter(0, 0), Form->InterLabel}};
    for (const auto& c : cases) {
        Focus(c.Focused);
        const int before = c.Focused->Value();
        auto* other = qobject_cast<TWheelSpinEdit*>(c.UnderPointer);
        const QString otherBefore = other ? other->text() : QString();
        // Wheel() marks the event as spontaneous, so Qt applies its wheel-focus policy exactly as
        // for a real notch. The focus check then shows that no cell takes the focus that way.
        Wheel(c.UnderPointer, -120);
        const std::string where = c.UnderPointer->objectName().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), c.Focused) << where;
        EXPECT_EQ(c.Focused->Value(), before - 1) << where;
        if (other) {
            EXPECT_EQ(other->text(), otherBefore) << where;
        }
    }
}

TEST_F(MainFormTest, AWheelNotchAtTheRangeEndChangesNothing) {
    Start();
    // Cell (1, 2) holds the top value 255 and cell (1, 3) the bottom value 1.
    Put(PairWith({{InterOffset + CellIndex(1, 2), 255}, {InterOffset + CellIndex(1, 3), 1}}));
    Focus(Inter(1, 2));
    Wheel(Inter(1, 2), 120);
    Focus(Inter(1, 3));
    Wheel(Inter(1, 3), -120);
    EXPECT_EQ(Text(Inter(1, 2)), "255");
    EXPECT_EQ(Text(Inter(1, 3)), "1");
    // A notch beyond either end changes no value, so no change is stored and the document stays
    // unmodified.
    EXPECT_FALSE(Form->Modified());
}

TEST_F(MainFormTest, TheIntraDcCellCannotBeReached) {
    Start();
    // The disabled intra DC cell refuses the focus.
    Focus(Intra(0, 0));
    EXPECT_NE(QApplication::focusWidget(), Intra(0, 0));
    Focus(Intra(0, 1));
    // The notch over the DC cell reaches the focused Intra(0, 1) instead: 8 to 9, while the DC
    // cell stays at 8.
    Wheel(Intra(0, 0), 120);
    EXPECT_EQ(Text(Intra(0, 0)), "8");
    EXPECT_EQ(Text(Intra(0, 1)), "9");
}

TEST_F(MainFormTest, MenuShortcutsWinOverTheCellsOwnKeys) {
    Start();
    Type(Inter(0, 2), "33");
    Prompter.AnswerFile(std::nullopt);
    // Inside an edit, Ctrl+A would normally select all. Here the Save as shortcut must win, so one
    // save dialog is asked for, and the nullopt answer cancels it.
    QTest::keyClick(Inter(0, 2), Qt::Key_A, Qt::ControlModifier);
    const auto saves = Prompter.CallsOf(TKind::SaveFile);
    ASSERT_EQ(saves.size(), 1u) << "Ctrl+A is Save as";
    EXPECT_EQ(saves[0].File.Title, "Save custom matrix file");
    // Ctrl+S with Save disabled reaches the cell and does nothing.
    QTest::keyClick(Inter(0, 2), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Prompter.CallsOf(TKind::SaveFile).size(), 1u);

    Prompter.AnswerMessage(TMsgButton::OK);
    // F1 pressed in a cell shows About as an information message, answered by the queued OK.
    QTest::keyClick(Inter(0, 2), Qt::Key_F1);
    ASSERT_EQ(Prompter.Messages().size(), 1u);
    EXPECT_EQ(Prompter.Messages()[0].MsgKind, TMsgKind::Information);
}

// --- document state --------------------------------------------------------------------------

TEST_F(MainFormTest, RefreshAllHoldsTheIntraDcAndShowsBytesOutsideTheCellsRange) {
    Start();
    // Byte 0 is the intra DC, given as 5, and inter (3, 4) is given as 0.
    Put(PairWith({{0, 5}, {InterOffset + CellIndex(3, 4), 0}}));
    // The document holds the intra DC at 8, and the inter cell shows its minimum 1 while the
    // document keeps the 0.
    EXPECT_EQ(Form->Matrices()[0], 8);
    EXPECT_EQ(Text(Intra(0, 0)), "8");
    EXPECT_EQ(Text(Inter(3, 4)), "1");
    EXPECT_EQ(Form->Matrices()[InterOffset + CellIndex(3, 4)], 0) << "kept until edited";
    // Neither the document's flags nor the window change.
    EXPECT_FALSE(Form->Modified());
    EXPECT_EQ(Form->windowTitle(), "Pellavo");
    EXPECT_FALSE(Form->FileSaveMItem->isEnabled());
    // Editing the intra cell at that position stores the inter cell's shown 1.
    Type(Intra(3, 4), "30");
    EXPECT_EQ(Form->Matrices()[InterOffset + CellIndex(3, 4)], 1);
}

// The windows that show the pair only read the document: showing it in the editor's grids, the
// scan window and the preview (encoded with it) leaves its pair, its steps and its flags as they
// were, even where the grids show values it does not hold.
TEST_F(MainFormTest, ShowingThePairChangesNothingOfTheDocument) {
    Start();
    Put(PairWith({{InterOffset + CellIndex(3, 4), 0}}));
    // An edit first, so the document is modified and has steps that a change could disturb.
    Type(Intra(2, 2), "40");
    const TDocumentState before = Form->Document->State();
    const int steps = Form->Document->History().count();
    ASSERT_TRUE(Form->Modified());
    const QSignalSpy changes(Form->Document, &TPairDocument::Changed);
    Form->RefreshAll();
    Form->ExtraScanMItem->trigger();
    Form->ExtraPreviewMItemClick();
    TPreviewForm* preview = Form->PreviewWindow;
    ASSERT_NE(preview, nullptr);
    // The preview encodes with the pair in the background; this waits up to 60 seconds for it to
    // finish before checking the document.
    ASSERT_TRUE(WaitUntil([preview] { return !preview->Stale(); }, 60000));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(Form->Document->State() == before);
    EXPECT_EQ(Form->Document->History().count(), steps);
    // The history index still equals the step count, so no step was added or undone.
    EXPECT_EQ(Form->Document->History().index(), steps);
    EXPECT_TRUE(Form->Modified());
}

TEST_F(MainFormTest, RefreshAllRecoloursOnlyChangedCells) {
    Start();
    // Byte index 9 is row 1, column 1 in rows of eight cells, so only Inter(1, 1) and Intra(1, 1)
    // change.
    Put(PairWith({{InterOffset + 9, 3}, {IntraOffset + 9, 255}}));
    EXPECT_EQ(CellBackground(Inter(1, 1)), Expected(CellColor(3)));
    EXPECT_EQ(CellBackground(Intra(1, 1)), Expected(CellColor(255)));
    // A neighbour cell keeps the flat value's colour.
    EXPECT_EQ(CellBackground(Inter(1, 2)), Expected(CellColor(16)));
    EXPECT_FALSE(Form->Modified());
}

TEST_F(MainFormTest, QuestionsAnswerTrueOnlyForYes) {
    Start();
    for (TMsgButton answer : {TMsgButton::Yes, TMsgButton::No}) {
        // Each round starts from a cleared script, so the four calls counted are one beep and one
        // question for each confirmation.
        Prompter.Clear();
        Prompter.AnswerMessage(answer);
        // Only Yes makes either confirmation return true.
        EXPECT_EQ(Form->ConfirmReject(), answer == TMsgButton::Yes);
        Prompter.AnswerMessage(answer);
        EXPECT_EQ(Form->ConfirmClose(), answer == TMsgButton::Yes);
        ASSERT_EQ(Prompter.Calls.size(), 4u);
        EXPECT_EQ(Prompter.Calls[0].BeepKind, TBeepKind::Question);
        EXPECT_EQ(Prompter.Calls[1].Text, "You have unsaved changes - reject?");
        EXPECT_EQ(Prompter.Calls[1].MsgKind, TMsgKind::Confirmation);
        EXPECT_EQ(Prompter.Calls[1].Buttons, (TMsgButtons{TMsgButton::Yes, TMsgButton::No}));
        EXPECT_EQ(Prompter.Calls[3].Text, "You have unsaved changes - close anyway?");
    }
}

TEST_F(MainFormTest, ClosingWithUnsavedChangesAsks) {
    Start();
    Type(Inter(0, 1), "9");
    // No to the close question keeps the window open and the changes unsaved.
    Prompter.AnswerMessage(TMsgButton::No);
    Form->FileExitMItemClick();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Form->Modified());
    Prompter.AnswerMessage(TMsgButton::Yes);
    Form->FileExitMItemClick();
    EXPECT_FALSE(Form->isVisible());
}

TEST_F(MainFormTest, ClosingWithoutChangesAsksNothing) {
    Start();
    // An unmodified window closes without any question.
    Form->FileExitMItemClick();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Prompter.Messages().empty());
}

// --- matrix files ----------------------------------------------------------------------------

TEST_F(MainFormTest, OpenAdoptsTheFile) {
    Start();
    const QString file = TempFile("a.xcm");
    WriteFile(file, PairBytes(MpegTemplate));
    Type(Inter(0, 1), "9");
    // Yes first rejects the unsaved edit, then the path answers the open dialog.
    Prompter.AnswerMessage(TMsgButton::Yes);
    Prompter.AnswerFile(file);
    Form->FileOpenMItemClick();
    EXPECT_EQ(Form->Matrices(), MpegTemplate);
    EXPECT_EQ(Form->CurrentFile(), file);
    // The matrix name is the file's base name without its extension.
    EXPECT_EQ(Form->MatrixName(), "a");
    EXPECT_EQ(Form->windowTitle(), "Pellavo [" + file + "]");
    EXPECT_TRUE(Form->FileSaveMItem->isEnabled());
    EXPECT_FALSE(Form->Modified());
    EXPECT_FALSE(Italic(Form->IntraLabel));
    // The cells are refreshed from the opened file, here the MPEG template's last intra value.
    EXPECT_EQ(Text(Intra(7, 7)), "83");

    const auto opens = Prompter.CallsOf(TKind::OpenFile);
    ASSERT_EQ(opens.size(), 1u);
    const TFileDialogSettings& dialog = opens[0].File;
    EXPECT_EQ(dialog.Title, "Open custom matrix file");
    EXPECT_EQ(dialog.Filters,
              (std::vector<TFileFilter>{
                  {"Custom Quantization Matrix Files", "*.qmatrix;*.xcm;*.cqm;*.txt"},
                  {"XviD custom matrix (*.xcm)", "*.xcm"},
                  {"ffvfw quant matrix (*.qmatrix)", "*.qmatrix"},
                  {"Any file", "*.*"}}));
    EXPECT_EQ(dialog.FilterIndex, 0);
    EXPECT_TRUE(dialog.DefaultExt.isEmpty());
    EXPECT_EQ(dialog.InitialDir, ".");
    EXPECT_TRUE(dialog.FileMustExist);
    EXPECT_TRUE(dialog.PathMustExist);
    // The dialog keeps the chosen file for its next run.
    EXPECT_EQ(Form->OpenDialog.FileName, file);
}

TEST_F(MainFormTest, AFailedOpenLeavesTheDocumentAsItWas) {
    Start();
    const QString named = TempFile("named.xcm");
    WriteFile(named, PairBytes(MpegTemplate));
    // The document is first adopted from a valid file, giving it a name and a path, and then
    // edited.
    ASSERT_TRUE(Form->ReadMatrixFile(named));
    Form->RefreshAll();
    Type(Inter(0, 1), "9");
    const TMatrixPair before = Form->Matrices();

    const QString shortFile = TempFile("short.xcm");
    // At 100 bytes the file is shorter than the 128 a pair needs.
    WriteFile(shortFile, QByteArray(100, '\x05'));
    const QString missing = TempFile("missing.xcm");
    const std::pair<QString, QString> cases[] = {{shortFile, "Read past end of file"},
                                                 {missing, "No such file or directory"}};
    for (const auto& [file, cause] : cases) {
        Prompter.Clear();
        // Per round the script gives Yes to the reject question, the path, then OK for the error
        // box. This is why two messages are expected, and why the error is the second.
        Prompter.AnswerMessage(TMsgButton::Yes); // reject the changes
        Prompter.AnswerFile(file);
        Prompter.AnswerMessage(TMsgButton::OK);
        Form->FileOpenMItemClick();
        const auto messages = Prompter.Messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].MsgKind, TMsgKind::Error);
        // The error text joins the quoted path and the cause with two carriage returns.
        EXPECT_EQ(messages[1].Text, "Error reading file \"" + file + "\":\r\r" + cause);
        EXPECT_EQ(Form->Matrices(), before);
        EXPECT_EQ(Form->CurrentFile(), named);
        EXPECT_EQ(Form->MatrixName(), "named");
        EXPECT_EQ(Form->windowTitle(), "Pellavo [" + named + "]");
        EXPECT_TRUE(Form->FileSaveMItem->isEnabled());
        EXPECT_TRUE(Form->Modified()) << "nothing was read, so the changes are still unsaved";
        EXPECT_EQ(Text(Inter(0, 1)), "9");
    }
}

TEST_F(MainFormTest, OpenDeclinedOrCancelledOnlyRefreshes) {
    Start();
    Type(Inter(0, 1), "9");
    // With Updating set, the window does not store the cell's change, so the cell shows 77 while
    // the document keeps 16.
    Form->Updating = true; // a cell out of step with the document
    Inter(5, 5)->SetValue(77);
    Form->Updating = false;

    // No to the reject question ends the command before any file dialog.
    Prompter.AnswerMessage(TMsgButton::No);
    Form->FileOpenMItemClick();
    EXPECT_TRUE(Prompter.CallsOf(TKind::OpenFile).empty());
    EXPECT_TRUE(Form->Modified());
    EXPECT_TRUE(Italic(Form->InterLabel));
    // The document still holds 16 here, so the cell's return from 77 shows that the declined
    // command refreshed the cells.
    EXPECT_EQ(Text(Inter(5, 5)), "16") << "RefreshAll ran";

    Prompter.AnswerMessage(TMsgButton::Yes);
    // Accepting the reject question and then cancelling the dialog keeps the document modified,
    // with no file and the plain caption.
    Prompter.AnswerFile(std::nullopt);
    Form->FileOpenMItemClick();
    EXPECT_TRUE(Form->Modified());
    EXPECT_EQ(Form->windowTitle(), "Pellavo");
}

TEST_F(MainFormTest, ALongFileCountsItsFirst128Bytes) {
    Start();
    QByteArray bytes = PairBytes(MpegTemplate);
    // 128 + 72 = 200 bytes; only the first 128 bytes are taken as the pair.
    bytes.append(72, '\x01');
    const QString file = TempFile("long.qmatrix");
    WriteFile(file, bytes);
    Prompter.AnswerFile(file);
    Form->FileOpenMItemClick();
    EXPECT_EQ(Form->Matrices(), MpegTemplate);
}

TEST_F(MainFormTest, SaveAsWritesAndDisablesSaveUntilTheNextChange) {
    Start();
    Type(Inter(2, 2), "50");
    const QString file = TempFile("saved.cqm");
    Prompter.AnswerFile(file);
    // The typed 50 is saved through the Save as dialog, answered with a path in the temporary
    // folder.
    Form->FileSaveAsMItemClick();

    const auto saves = Prompter.CallsOf(TKind::SaveFile);
    ASSERT_EQ(saves.size(), 1u);
    const TFileDialogSettings& dialog = saves[0].File;
    EXPECT_EQ(dialog.Title, "Save custom matrix file");
    EXPECT_EQ(dialog.Filters,
              (std::vector<TFileFilter>{{"XviD custom matrix (*.xcm)", "*.xcm"},
                                        {"ffvfw quant matrix (*.qmatrix)", "*.qmatrix"},
                                        {"Custom Quantization Matrix (*.cqm)", "*.cqm"}}));
    EXPECT_EQ(dialog.FilterIndex, 0);
    EXPECT_EQ(dialog.DefaultExt, "xcm");
    EXPECT_EQ(dialog.InitialDir, ".");
    EXPECT_TRUE(dialog.OverwritePrompt);
    EXPECT_TRUE(dialog.FileName.isEmpty()) << "no file yet: an empty proposal";

    // The file holds exactly the document's bytes, including the typed 50 at inter cell (2, 2).
    EXPECT_EQ(ReadFile(file), PairBytes(Form->Matrices()));
    EXPECT_EQ(static_cast<std::uint8_t>(ReadFile(file)[InterOffset + CellIndex(2, 2)]), 50);
    EXPECT_EQ(Form->CurrentFile(), file);
    EXPECT_EQ(Form->MatrixName(), "saved");
    EXPECT_EQ(Form->windowTitle(), "Pellavo [" + file + "]");
    EXPECT_FALSE(Form->Modified());
    EXPECT_FALSE(Italic(Form->InterLabel));
    // Right after Save as, the document is unmodified and Save is disabled.
    EXPECT_FALSE(Form->FileSaveMItem->isEnabled());

    // A new edit re-enables Save.
    Type(Inter(2, 2), "51");
    EXPECT_TRUE(Form->FileSaveMItem->isEnabled());
    // With a current file, Save writes straight to it without a dialog.
    Form->FileSaveMItemClick(); // writes without asking
    EXPECT_TRUE(Form->FileSaveMItem->isEnabled());
    EXPECT_EQ(static_cast<std::uint8_t>(ReadFile(file)[InterOffset + CellIndex(2, 2)]), 51);

    Prompter.AnswerFile(std::nullopt);
    // A second Save as proposes the current file's path as the file name.
    Form->FileSaveAsMItemClick();
    EXPECT_EQ(Prompter.CallsOf(TKind::SaveFile).back().File.FileName, file)
        << "Save as proposes the current file";
}

TEST_F(MainFormTest, SaveWithoutAFileAsksForOne) {
    // With no current file, Save behaves as Save as. The cancelled dialog leaves the document
    // without a file.
    Start();
    Prompter.AnswerFile(std::nullopt);
    Form->FileSaveMItemClick();
    EXPECT_EQ(Prompter.CallsOf(TKind::SaveFile).size(), 1u);
    EXPECT_TRUE(Form->CurrentFile().isEmpty());
}

TEST_F(MainFormTest, AFailedWriteKeepsTheOldFileAndTheUnsavedChanges) {
    Start();
    const QString file = TempFile("old.xcm");
    WriteFile(file, PairBytes(MpegTemplate));
    ASSERT_TRUE(Form->ReadMatrixFile(file));
    Form->RefreshAll();
    Type(Inter(0, 1), "99");

    // The fault hook fails only the Write step, with this cause. The empty string it returns for
    // every other step means that step runs normally.
    SetAtomicWriteFaultForTesting([](TAtomicWriteStep step) {
        return step == TAtomicWriteStep::Write ? std::string("No space left on device")
                                               : std::string();
    });
    Prompter.AnswerMessage(TMsgButton::OK);
    Form->FileSaveMItemClick();
    // Removing the hook right after the one save keeps later writes real.
    SetAtomicWriteFaultForTesting(nullptr);

    ASSERT_EQ(Prompter.Messages().size(), 1u);
    EXPECT_EQ(Prompter.Messages()[0].MsgKind, TMsgKind::Error);
    EXPECT_EQ(Prompter.Messages()[0].Text,
              "Error writing file \"" + file + "\":\r\rNo space left on device");
    // The old file keeps its earlier bytes, and the document keeps its unsaved changes.
    EXPECT_EQ(ReadFile(file), PairBytes(MpegTemplate));
    EXPECT_TRUE(Form->Modified());
    EXPECT_TRUE(Italic(Form->IntraLabel));

    // Into a folder that is a plain file: the tried path is kept, the document stays unsaved.
    const QString notAFolder = TempFile("plain");
    WriteFile(notAFolder, "x");
    // A path below a plain file cannot be created, so this write fails with the system's cause.
    Prompter.AnswerFile(notAFolder + "/m.xcm");
    Prompter.AnswerMessage(TMsgButton::OK);
    Form->FileSaveAsMItemClick();
    EXPECT_EQ(Prompter.Messages().back().Text,
              "Error writing file \"" + notAFolder + "/m.xcm\":\r\rNot a directory");
    // The document takes the tried path as its current file, while the caption keeps the last
    // saved file.
    EXPECT_EQ(Form->CurrentFile(), notAFolder + "/m.xcm");
    EXPECT_EQ(Form->windowTitle(), "Pellavo [" + file + "]");
    EXPECT_TRUE(Form->Modified());
    // No to the close question keeps the window open, since the failed write left the changes
    // unsaved.
    Prompter.AnswerMessage(TMsgButton::No);
    Form->FileExitMItemClick();
    EXPECT_TRUE(Form->isVisible()) << "closing still asks";
}

TEST_F(MainFormTest, CommandLineFileOpensAtStart) {
    const QString file = TempFile("start.xcm");
    WriteFile(file, PairBytes(MpegTemplate));
    // Only the first argument is opened; the second is not read.
    Start({file, TempFile("ignored.xcm")});
    EXPECT_EQ(Form->Matrices(), MpegTemplate);
    EXPECT_EQ(Text(Intra(0, 1)), "16");
    EXPECT_EQ(Form->windowTitle(), "Pellavo [" + file + "]");
    EXPECT_TRUE(Form->FileSaveMItem->isEnabled());
    EXPECT_FALSE(Form->Modified());
}

// A name in another code page than the system's: its bytes are not valid text.
TEST_F(MainFormTest, ACommandLineNameThatIsNotTextKeepsItsBytes) {
    const std::string folder = QFile::encodeName(Temp.path()).toStdString();
    // The file is created through its raw bytes with stdio, so its name reaches the disk
    // unchanged.
    const std::string bytes = folder + "/caf\xe9.xcm";
    {
        std::FILE* out = std::fopen(bytes.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(MpegTemplate.data(), 1, MpegTemplate.size(), out);
        std::fclose(out);
    }
    const QString shown = QFile::decodeName(QByteArray::fromStdString(bytes));
    // The window is built directly from the shown name and the raw bytes, without Start's show and
    // activation.
    Form =
        std::make_unique<TMainForm>(Prompter, QStringList{shown}, std::vector<std::string>{bytes});
    EXPECT_EQ(Form->Matrices(), MpegTemplate);
    // The shown path carries U+FFFD, the Unicode replacement character, in place of the byte that
    // is not valid text.
    EXPECT_TRUE(Form->CurrentFile().endsWith(QStringLiteral("/caf\uFFFD.xcm")))
        << Form->CurrentFile().toStdString();
    EXPECT_EQ(Form->windowTitle(), "Pellavo [" + shown + "]");

    Type(Inter(0, 1), "20");
    // Save writes to the raw byte path without asking, and the block read back through that path
    // holds the edit.
    Form->FileSaveMItemClick();
    EXPECT_TRUE(Prompter.CallsOf(TKind::SaveFile).empty());
    TMatrixPair saved{};
    ASSERT_TRUE(ReadMatrixBlock(bytes, saved).Ok);
    EXPECT_EQ(saved[InterOffset + 1], 20);
    // Exactly one regular file in the folder means the save did not create a second file under the
    // decoded name.
    int files = 0; // no second file, under a name of its own
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
    std::remove(bytes.c_str());
}

TEST_F(MainFormTest, AMissingCommandLineFileIsReportedAndSaveThenWritesThere) {
    const QString file = TempFile("new.xcm");
    // OK is queued for the read error that comes during start-up.
    Prompter.AnswerMessage(TMsgButton::OK);
    Start({file});
    ASSERT_EQ(Prompter.Messages().size(), 1u);
    EXPECT_EQ(Prompter.Messages()[0].Text,
              "Error reading file \"" + file + "\":\r\rNo such file or directory");
    // The window keeps the flat pair and the plain caption, but it remembers the missing path as
    // its current file.
    EXPECT_EQ(Form->Matrices(), FlatTemplate);
    EXPECT_EQ(Form->windowTitle(), "Pellavo");
    EXPECT_EQ(Form->CurrentFile(), file);
    EXPECT_FALSE(Form->FileSaveMItem->isEnabled());

    Type(Inter(0, 1), "20");
    EXPECT_TRUE(Form->FileSaveMItem->isEnabled());
    // After an edit, Save writes to the remembered path without a dialog and creates a full
    // 128-byte file.
    Form->FileSaveMItemClick();
    EXPECT_TRUE(Prompter.CallsOf(TKind::SaveFile).empty());
    EXPECT_EQ(ReadFile(file).size(), 128);
    EXPECT_EQ(static_cast<std::uint8_t>(ReadFile(file)[InterOffset + 1]), 20);
}

TEST_F(MainFormTest, AFileHoldingZeroAndAnOddDcSavesBackWithTheDcHeld) {
    const QString file = TempFile("odd.xcm");
    // A file with intra DC 5 and an inter 0 at (3, 4), opened at start.
    WriteFile(file, PairBytes(PairWith({{0, 5}, {InterOffset + CellIndex(3, 4), 0}})));
    Start({file});
    Form->FileSaveMItemClick();
    const QByteArray saved = ReadFile(file);
    // Saving writes the DC as the held 8, and the inter 0, never edited, is written back
    // unchanged.
    EXPECT_EQ(saved[0], 8);
    EXPECT_EQ(saved[InterOffset + CellIndex(3, 4)], 0);
}

// --- help --------------------------------------------------------------------------------------

TEST_F(MainFormTest, DocumentationOpensTheHelpFileOfTheWorkingFolder) {
    Start();
    // The help file is looked up in the working folder, so the test moves there and restores the
    // old folder at the end.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Temp.path()));
    Prompter.AnswerMessage(TMsgButton::OK);
    Form->HelpDocMItemClick();
    ASSERT_EQ(Prompter.Messages().size(), 1u);
    // With no help file present, the command shows this error instead of opening anything.
    EXPECT_EQ(Prompter.Messages()[0].Text, "Help file not found.");
    EXPECT_EQ(Prompter.Messages()[0].MsgKind, TMsgKind::Error);

    WriteFile(TempFile("Pellavo.chm"), "help");
    Focus(Inter(0, 0));
    // Shift+F1 from a focused cell reaches Documentation, which opens the help file by its
    // absolute path.
    QTest::keyClick(Inter(0, 0), Qt::Key_F1, Qt::ShiftModifier);
    const auto documents = Prompter.CallsOf(TKind::OpenDocument);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].Document, QDir(Temp.path()).absoluteFilePath("Pellavo.chm"));
    QDir::setCurrent(saved);
}

TEST_F(MainFormTest, MenuShortcutsWorkFromTheScanOrderWindow) {
    Start();
    // F2 in a cell opens the scan order window through the menu item's shortcut.
    QTest::keyClick(Inter(0, 0), Qt::Key_F2);
    ASSERT_TRUE(Form->ScanOrderWindow);
    QWidget* scan = Form->ScanOrderWindow;
    scan->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scan));
    Prompter.AnswerMessage(TMsgButton::OK);
    // F1 in the scan order window still reaches About, answered by the queued OK.
    QTest::keyClick(scan, Qt::Key_F1);
    EXPECT_EQ(Prompter.Messages().size(), 1u) << "About from the scan order window";
    // F2 in the scan window closes it and unchecks the menu item, so the shortcut toggles from
    // either window.
    QTest::keyClick(scan, Qt::Key_F2);
    EXPECT_FALSE(Form->ScanOrderWindow) << "F2 closes the window it was pressed in";
    EXPECT_FALSE(Form->ExtraScanMItem->isChecked());
}
