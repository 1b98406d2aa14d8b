// The Edit menu: undo and redo of every step of the document, and the pair through the
// clipboard as text.
#include "MainFormFixture.h"

#include "core/formats/EncoderFormats.h"
#include "newdlg/NewDlgUnit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QToolTip>
#include <QUndoStack>
#include <functional>
#include <optional>

namespace pellavo::testing {
namespace {

// Adds a form started on a real file and a way to answer the New dialog with OK.
class EditMenuTest : public MainFormTest {
protected:
    // Starts on a file of the MPEG defaults, as after File > Open.
    void StartOnFile() {
        // The file's path is kept in File, so tests can compare it with the title and read back
        // what Save wrote.
        File = TempFile("a.xcm");
        WriteFile(File, PairBytes(MpegTemplate));
        Start({File});
    }

    // Queues an answer for the next modal dialog. The answer clicks OK in the New dialog and
    // returns that dialog's result, as if the user had accepted it.
    void AcceptNewDialog() {
        Prompter.AnswerModal([this](QDialog&) {
            Form->NewDlgForm->OKButton->click();
            return Form->NewDlgForm->result();
        });
    }

    QString File;
};

// One row: what the user does, then what the window shows.
struct TStepCase {
    const char* Doing;
    std::function<void()> Act;
    const char* UndoText;
    const char* RedoText;
    bool Modified;
    // Grid cells are checked against the document's pair too, in the loop below.
    int InterCell; // inter (3, 4) as its grid shows it
    int IntraCell; // intra (1, 2) as its grid shows it
    // Whether File > Save is enabled: it is off after New, which has no file yet.
    bool SaveOffered;
    const char* TitleEnd; // what the title ends with
};

// Each row acts, then checks the undo and redo texts, the modified flag, the italic labels, two
// cells, Save and the title. The rows run in order, each starting from the state the previous row
// left. At the end the file holds the pasted flat pair, because the save row ran while the paste
// was the current state.
TEST_F(EditMenuTest, EveryStepIsUndoneAndRedoneWithItsNameFlagGridsTitleAndSave) {
    StartOnFile();
    // Put on the clipboard before any step, for the paste row further down.
    QGuiApplication::clipboard()->setText(QString::fromStdString(FormatLabelledPair(FlatTemplate)));
    // The MPEG intra value at (1, 2) is used for every row where that cell is untouched or
    // restored.
    const int mpegIntra = MpegTemplate[IntraOffset + CellIndex(1, 2)];
    const QString fileTitle = "[" + File + "]";
    const auto undo = [this] { Form->EditUndoMItem->trigger(); };
    const auto redo = [this] { Form->EditRedoMItem->trigger(); };
    const TStepCase steps[] = {
        {"opened", [] {}, "&Undo", "&Redo", false, 16, mpegIntra, true, "a.xcm]"},
        {"two notches on a cell, one step",
         [this] {
             Focus(Inter(3, 4)); // the wheel acts on the focused cell
             // Two wheel notches of 120 take inter (3, 4) from 16 to 18, yet they make a single
             // undo step.
             Wheel(Inter(3, 4), 120);
             Wheel(Inter(3, 4), 120);
         },
         "&Undo change of inter (3, 4)", "&Redo", true, 18, mpegIntra, true, "a.xcm]"},
        {"typing into another cell", [this] { Type(Intra(1, 2), "40"); },
         "&Undo change of intra (1, 2)", "&Redo", true, 18, 40, true, "a.xcm]"},
        {"undo the typing", undo, "&Undo change of inter (3, 4)", "&Redo change of intra (1, 2)",
         true, 18, mpegIntra, true, "a.xcm]"},
        {"undo the notches: the state opened", undo, "&Undo", "&Redo change of inter (3, 4)", false,
         16, mpegIntra, true, "a.xcm]"},
        {"redo", redo, "&Undo change of inter (3, 4)", "&Redo change of intra (1, 2)", true, 18,
         mpegIntra, true, "a.xcm]"},
        {"redo", redo, "&Undo change of intra (1, 2)", "&Redo", true, 18, 40, true, "a.xcm]"},
        {"paste flat 16", [this] { Form->EditPastePairMItem->trigger(); }, "&Undo paste", "&Redo",
         true, 16, 8, true, "a.xcm]"},
        {"New, keeping the pair",
         [this] {
             // Yes rejects the unsaved paste. The New dialog is then accepted, keeping the pair
             // but dropping the file name.
             Prompter.AnswerMessage(TMsgButton::Yes);
             AcceptNewDialog();
             Form->FileNewMItem->trigger();
         },
         "&Undo New", "&Redo", false, 16, 8, false, "{new matrix}"},
        {"undo New: the file's name and Save again", undo, "&Undo paste", "&Redo New", true, 16, 8,
         true, "a.xcm]"},
        {"save", [this] { Form->FileSaveMItem->trigger(); }, "&Undo paste", "&Redo New", false, 16,
         8, true, "a.xcm]"},
        {"undo after saving", undo, "&Undo change of intra (1, 2)", "&Redo paste", true, 18, 40,
         true, "a.xcm]"},
        {"redo back to the saved state", redo, "&Undo paste", "&Redo New", false, 16, 8, true,
         "a.xcm]"},
        {"a designed pair", [this] { Form->Document->PutDesignedPair(MpegTemplate); },
         "&Undo designed pair", "&Redo", true, 16, mpegIntra, true, "a.xcm]"},
        {"undo it", undo, "&Undo paste", "&Redo designed pair", false, 16, 8, true, "a.xcm]"},
    };
    for (const TStepCase& step : steps) {
        SCOPED_TRACE(step.Doing);
        // Act runs before the checks, so each row describes the state after its own step.
        step.Act();
        EXPECT_EQ(Form->EditUndoMItem->text(), step.UndoText);
        EXPECT_EQ(Form->EditRedoMItem->text(), step.RedoText);
        // The two labels turn italic exactly when the document is modified.
        EXPECT_EQ(Form->Modified(), step.Modified);
        EXPECT_EQ(Italic(Form->IntraLabel), step.Modified);
        EXPECT_EQ(Italic(Form->InterLabel), step.Modified);
        EXPECT_EQ(Text(Inter(3, 4)), QString::number(step.InterCell));
        EXPECT_EQ(Text(Intra(1, 2)), QString::number(step.IntraCell));
        // The pair the document holds must match what the grid shows.
        EXPECT_EQ(Form->Matrices()[InterOffset + CellIndex(3, 4)], step.InterCell);
        EXPECT_EQ(Form->FileSaveMItem->isEnabled(), step.SaveOffered);
        EXPECT_TRUE(Form->windowTitle().endsWith(QString::fromUtf8(step.TitleEnd)))
            << Form->windowTitle().toStdString();
    }
    // Save wrote the pasted flat pair as PairForMpegEncoders makes it, not the undone or redone
    // states after it.
    EXPECT_EQ(ReadFile(File), PairBytes(PairForMpegEncoders(FlatTemplate)));
}

// An encoder file is imported as one undo step named after the file. Importing into an unmodified
// document makes the import's result the saved state. Opening a file after that starts an empty
// history.
TEST_F(EditMenuTest, ImportFromAnEncoderFileIsOneStepAndOpenStartsANewHistory) {
    StartOnFile();
    const QString cfg = TempFile("flat.cfg");
    WriteFile(cfg, QByteArray::fromStdString(FormatX264Cqm(FlatTemplate)));
    Prompter.AnswerFile(cfg);
    Form->FileImportEncoderMItem->trigger();
    EXPECT_EQ(Form->EditUndoMItem->text(), "&Undo import of flat");
    EXPECT_EQ(Text(Intra(1, 2)), "8");
    EXPECT_FALSE(Form->Modified()) << "an import into an unmodified document keeps it so";
    EXPECT_EQ(Form->windowTitle(), "Pellavo (flat)");

    Form->EditUndoMItem->trigger();
    EXPECT_EQ(Text(Intra(1, 2)), QString::number(MpegTemplate[CellIndex(1, 2)]));
    EXPECT_EQ(Form->windowTitle(), "Pellavo [" + File + "]");
    EXPECT_EQ(Form->CurrentFile(), File);
    // The import's result is the state that counts as unsaved-changes-free now.
    EXPECT_TRUE(Form->Modified()) << "back at the state opened, which is no longer the saved one";
    Form->EditRedoMItem->trigger();
    EXPECT_FALSE(Form->Modified()) << "as after the import";

    Type(Inter(0, 1), "9");
    Prompter.AnswerMessage(TMsgButton::Yes); // reject the changes
    Prompter.AnswerFile(File);
    // The Yes answer queued above is used for the unsaved-changes question; the file answer is
    // used for the open dialog.
    Form->FileOpenMItem->trigger();
    EXPECT_FALSE(Form->EditUndoMItem->isEnabled());
    EXPECT_FALSE(Form->EditRedoMItem->isEnabled());
    EXPECT_FALSE(Form->Modified());
}

// Ctrl+Z in a focused cell reaches the document's undo, not the line edit's own. The drawn inter
// surface goes back to its earlier image as well. Redo then leaves a single step in the history.
TEST_F(EditMenuTest, UndoWinsOverTheCellsOwnUndoAndRestoresTheSurfaces) {
    StartOnFile();
    const QImage before = Form->InterFGImage->Image();
    Focus(Inter(3, 4));
    Wheel(Inter(3, 4), 120);
    ASSERT_NE(Form->InterFGImage->Image(), before);
    QTest::keyClick(Inter(3, 4), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(Inter(3, 4)), "16");
    EXPECT_EQ(Form->InterFGImage->Image(), before);
    QTest::keyClick(Inter(3, 4), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Text(Inter(3, 4)), "17");
    EXPECT_EQ(Form->Document->History().count(), 1);
}

// The wheel, Ctrl+Z, Ctrl+S, Ctrl+Shift+Z: the edit comes back, beside the state saved.
TEST_F(EditMenuTest, RedoAfterSavingTheUndoneStateBringsTheEditBack) {
    // The wheel edit is undone and the file saved. Redo then brings back 17 as a modified state,
    // and a second undo returns to the saved one.
    StartOnFile();
    Focus(Inter(3, 4));
    Wheel(Inter(3, 4), 120);
    QTest::keyClick(Inter(3, 4), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(Inter(3, 4), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(Form->Modified());
    EXPECT_EQ(ReadFile(File), PairBytes(MpegTemplate));
    QTest::keyClick(Inter(3, 4), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Text(Inter(3, 4)), "17");
    EXPECT_EQ(Form->Matrices()[InterOffset + CellIndex(3, 4)], 17);
    EXPECT_TRUE(Form->Modified());
    EXPECT_TRUE(Italic(Form->IntraLabel));
    EXPECT_EQ(Form->EditUndoMItem->text(), "&Undo change of inter (3, 4)");
    QTest::keyClick(Inter(3, 4), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(Form->Modified()) << "back at the state saved";
    EXPECT_EQ(Form->windowTitle(), "Pellavo [" + File + "]");
}

// A paste, a design or a typed value that gives the pair the document holds is no change.
TEST_F(EditMenuTest, AChangeThatChangesNothingLeavesTheDocumentUnmodified) {
    StartOnFile();
    const struct {
        const char* Doing;
        std::function<void()> Act;
    } changes[] = {
        {"a paste of the same pair",
         [this] {
             QGuiApplication::clipboard()->setText(
                 QString::fromStdString(FormatLabelledPair(MpegTemplate)));
             Form->EditPastePairMItem->trigger();
         }},
        {"a design whose best is the pair already there",
         [this] { Form->Document->PutDesignedPair(MpegTemplate); }},
        {"the value a cell holds typed again", [this] { Type(Inter(3, 4), "16"); }},
    };
    // The prompter is cleared before each change, so a box from one change is not counted against
    // the next.
    for (const auto& change : changes) {
        SCOPED_TRACE(change.Doing);
        Prompter.Clear();
        change.Act();
        EXPECT_FALSE(Form->Modified());
        EXPECT_FALSE(Italic(Form->IntraLabel));
        EXPECT_FALSE(Italic(Form->InterLabel));
        EXPECT_FALSE(Form->EditUndoMItem->isEnabled());
        EXPECT_TRUE(Prompter.Messages().empty());
    }
    // close() returns true only when no unsaved-changes question stops it, and no answer is queued
    // for one.
    EXPECT_TRUE(Form->close()) << "closing asks about no unsaved changes";
}

// Checks the menu bar's order and the Edit menu's texts and shortcuts; redo has two.
TEST_F(EditMenuTest, EditMenuStandsBetweenFileAndExtraWithItsItems) {
    Start();
    QStringList titles;
    for (QAction* menu : Form->menuBar()->actions())
        titles << menu->text();
    EXPECT_EQ(titles, QStringList({"&File", "E&dit", "&Extra", "&Help"}));
    EXPECT_EQ(Form->EditUndoMItem->shortcut(), QKeySequence("Ctrl+Z"));
    EXPECT_EQ(Form->EditRedoMItem->shortcuts(),
              QList<QKeySequence>({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
    EXPECT_EQ(Form->EditCopyPairMItem->text(), "&Copy pair as text");
    EXPECT_EQ(Form->EditPastePairMItem->text(), "&Paste pair");
    EXPECT_EQ(Form->EditPastePairMItem->shortcut(), QKeySequence("Ctrl+Shift+V"));
}

// A pair is copied, the document changed to flat, then pasted back. The text form must bring back
// every value, including the extremes 255 and 1.
TEST_F(EditMenuTest, CopiedTextReadsBackThroughPasteToTheSamePair) {
    Start();
    TMatrixPair pair = MpegTemplate;
    pair[InterOffset + 5] = 255;
    pair[InterOffset + 63] = 1;
    Form->Document->PutDesignedPair(pair);
    Form->EditCopyPairMItem->trigger();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith("Intra matrix:\n  8  16  19  22  26  27  29  34\n"))
        << copied.toStdString();
    // Inter value 5 is the sixth number in the first inter row.
    EXPECT_TRUE(copied.contains("\nInter matrix:\n 16  16  16  16  16 255  16  16\n"));

    EXPECT_EQ(QToolTip::text(), "Copied to the clipboard: the pair as text");
    Form->Document->PutDesignedPair(FlatTemplate);
    Form->EditPastePairMItem->trigger();
    EXPECT_EQ(Form->Matrices(), pair);
    EXPECT_TRUE(Prompter.Messages().empty()) << "a paste that worked is no box";
    EXPECT_EQ(QToolTip::text(), "Pasted from the clipboard (text): intra and inter.");
}

struct TPasteCase {
    const char* Name;
    QString Clipboard;
    // The expected pair from the document's flat 16; nothing when the paste is refused.
    std::optional<TMatrixPair> Pair;
    QString Message;
};

// Joins the values at indexes from to from + count - 1. For example, from 64 with count 64 gives
// the whole inter half.
QString Numbers(const TMatrixPair& pair, std::size_t from, std::size_t count,
                const QString& separator) {
    QStringList values;
    for (std::size_t i = from; i < from + count; ++i)
        values << QString::number(pair[i]);
    return values.join(separator);
}

// `rows` lines of 8 comma-separated values: the pair's 16 rows, then its rows again.
QString RowsOfEight(const TMatrixPair& pair, int rows) {
    QString text;
    for (int row = 0; row < rows; ++row)
        text += Numbers(pair, static_cast<std::size_t>(8 * (row % 16)), 8, ",") + "\n";
    return text;
}

// The intra half comes from source; the inter half stays flat. This matches a paste that holds
// only intra values.
TMatrixPair WithIntraOf(const TMatrixPair& source) {
    TMatrixPair pair = FlatTemplate;
    std::copy_n(source.begin(), MatrixSize, pair.begin());
    return pair;
}

// The inter half comes from source; the intra half stays flat.
TMatrixPair WithInterOf(const TMatrixPair& source) {
    TMatrixPair pair = FlatTemplate;
    std::copy_n(source.begin() + InterOffset, MatrixSize, pair.begin() + InterOffset);
    return pair;
}

// inter20 holds the MPEG intra and inter values 20 to 83 (20 + 63), so each half can be told apart
// in a pasted result. A refused paste leaves flat and adds no step. A paste that works adds
// exactly one step named "paste".
TEST_F(EditMenuTest, PastedTextsInEveryFormGiveTheirPairOrAClearRefusal) {
    TMatrixPair inter20 = MpegTemplate;
    for (std::size_t i = 0; i < MatrixSize; ++i)
        inter20[InterOffset + i] = static_cast<std::uint8_t>(20 + i);
    const TPasteCase cases[] = {
        {"ffmpeg options", QString::fromStdString(FormatFfmpegOptions(inter20)), inter20,
         "Pasted from the clipboard (ffmpeg): intra and inter."},
        {"x264 CQM", QString::fromStdString(FormatX264Cqm(inter20)), inter20,
         "Pasted from the clipboard (x264): intra and inter."},
        {"mpeg2enc", QString::fromStdString(FormatMpeg2encFile(inter20)), inter20,
         "Pasted from the clipboard (mpeg2enc): intra and inter."},
        {"128 numbers with commas and line breaks",
         Numbers(inter20, 0, 64, ", ") + ",\n" + Numbers(inter20, 64, 64, ", "), inter20,
         "Pasted from the clipboard (text): intra and inter."},
        {"128 numbers with spaces", Numbers(inter20, 0, 128, " "), inter20,
         "Pasted from the clipboard (text): intra and inter."},
        {"64 numbers, no label", Numbers(inter20, 0, 64, " "), WithIntraOf(inter20),
         "Pasted from the clipboard (values): intra only: inter kept."},
        {"64 numbers under an inter label", "Non-intra matrix:\n" + Numbers(inter20, 64, 64, ","),
         WithInterOf(inter20), "Pasted from the clipboard (values-inter): inter only: intra kept."},
        {"labelled halves in any order",
         "inter: " + Numbers(inter20, 64, 64, " ") + "\nintra: " + Numbers(inter20, 0, 64, " "),
         inter20, "Pasted from the clipboard (text): intra and inter."},
        {"-inter_matrix alone", "-inter_matrix " + Numbers(inter20, 64, 64, ","),
         WithInterOf(inter20), "Pasted from the clipboard (ffmpeg): inter only: intra kept."},
        {"24 rows of 8", RowsOfEight(inter20, 24), inter20,
         "Pasted from the clipboard (text): intra and inter.\nrows 17-24 ignored"},
        {"too few numbers", Numbers(inter20, 0, 100, " "), std::nullopt,
         "The clipboard's text is no pair the editor reads: 100 values; a pair takes 128, one "
         "matrix 64."},
        {"one number too many", Numbers(inter20, 0, 128, " ") + " 16", std::nullopt,
         "The clipboard's text is no pair the editor reads: 129 values; a pair takes 128, one "
         "matrix 64."},
        {"a value out of range", "-intra_matrix " + Numbers(inter20, 0, 63, ",") + ",300",
         std::nullopt,
         "The clipboard's text is no pair the editor reads: line 1, -intra_matrix value 64: 300 "
         "is outside 1..255."},
        {"no text", "  \n", std::nullopt, "The clipboard holds no text to paste as a pair."},
    };
    Start();
    for (const TPasteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from flat 16, so a half-matrix paste shows which half it kept.
        Form->Document->PutDesignedPair(FlatTemplate);
        const int steps = Form->Document->History().count();
        Prompter.Clear();
        QToolTip::hideText();
        QGuiApplication::clipboard()->setText(c.Clipboard);
        if (!c.Pair)
            Prompter.AnswerMessage(TMsgButton::OK);
        Form->EditPastePairMItem->trigger();
        // Only a refusal is a box; a paste that worked says so in a note.
        if (c.Pair) {
            EXPECT_TRUE(Prompter.Messages().empty());
            EXPECT_EQ(QToolTip::text().toStdString(), c.Message.toStdString());
        } else {
            ASSERT_EQ(Prompter.Messages().size(), 1U);
            EXPECT_EQ(Prompter.Messages()[0].MsgKind, TMsgKind::Error);
            EXPECT_EQ(Prompter.Messages()[0].Text.toStdString(), c.Message.toStdString());
        }
        // Whatever pair is pasted goes through PairForMpegEncoders before it is shown.
        EXPECT_EQ(Form->Matrices(), c.Pair ? PairForMpegEncoders(*c.Pair) : FlatTemplate);
        EXPECT_EQ(Form->Document->History().count(), steps + (c.Pair ? 1 : 0));
        if (c.Pair) {
            EXPECT_EQ(Form->EditUndoMItem->text(), "&Undo paste");
        }
    }
}

// Numbers as a spreadsheet copies them, one long run of `bytes` bytes, separated by commas.
QString CommaSeparatedNumbers(qsizetype bytes) {
    const QString run = QStringLiteral("16,17,18,19,20,21,22,23,");
    QString text = run.repeated(bytes / run.size() + 1);
    text.truncate(bytes);
    return text;
}

// Both texts go over 1,048,576 bytes. 600,000 é take 1,200,000 bytes in UTF-8, so the limit counts
// bytes, not characters. Each text is refused with one error box, and the pair and the history
// stay as they were.
TEST_F(EditMenuTest, ATextLargerThanAMatrixFileIsRefusedUnread) {
    const struct {
        const char* Name;
        QString Clipboard;
    } cases[] = {
        {"50 MB of numbers", CommaSeparatedNumbers(50'000'000)},
        // Fewer characters than a matrix file's bytes, but more bytes in UTF-8.
        {"600,000 accented letters", QString(600'000, QChar(0xE9))},
    };
    Start();
    Form->Document->PutDesignedPair(FlatTemplate);
    const int steps = Form->Document->History().count();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QGuiApplication::clipboard()->setText(c.Clipboard);
        Prompter.Clear();
        Prompter.AnswerMessage(TMsgButton::OK);
        Form->EditPastePairMItem->trigger();
        ASSERT_EQ(Prompter.Messages().size(), 1U);
        EXPECT_EQ(Prompter.Messages()[0].MsgKind, TMsgKind::Error);
        EXPECT_EQ(Prompter.Messages()[0].Text.toStdString(),
                  "The clipboard's text is too large for a matrix file: more than 1048576 bytes.");
        EXPECT_EQ(Form->Matrices(), FlatTemplate);
        EXPECT_EQ(Form->Document->History().count(), steps);
    }
}

} // namespace
} // namespace pellavo::testing
