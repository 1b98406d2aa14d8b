// The File menu's items for encoder and video files, and File > Open of an encoder's text file.
#include "MainFormFixture.h"

#include "core/formats/EncoderFormats.h"
#include "media/AnyPairFile.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenuBar>
#include <QToolTip>

namespace pellavo::testing {
namespace {

using TKind = TPromptCall::TKind;

// Fixture for the File menu's encoder items. Its helpers build one known pair, write text files to
// temporary paths, and check the state the window must reach after any successful import.
class EncoderCommandsTest : public MainFormTest {
protected:
    // Values 20..147 (intra DC 8): all different, none held at another value by the grid.
    static TMatrixPair FilePair() {
        // Entry i holds 20 + i, so entry 0 is 20 and entry 127 is 147. Every value fits in a byte.
        // The entry at IntraOffset is then overwritten, so the imported pair matches after the
        // grid holds that entry.
        TMatrixPair pair{};
        for (std::size_t i = 0; i < PairSize; ++i)
            pair[i] = static_cast<std::uint8_t>(20 + i);
        pair[IntraOffset] = IntraDcValue;
        return pair;
    }

    // Writes the bytes of text to a temporary file and returns its path. Tests queue that path as
    // the answer to a file dialog, or pass it on the command line.
    QString WriteText(const QString& name, const std::string& text) {
        const QString path = TempFile(name);
        WriteFile(path, QByteArray::fromStdString(text));
        return path;
    }

    // The document as File > Import leaves it: the pair, the name, no file, the caption.
    void ExpectImported(const TMatrixPair& pair, const QString& name) {
        EXPECT_EQ(Form->Matrices(), pair);
        EXPECT_EQ(Form->MatrixName(), name);
        EXPECT_TRUE(Form->CurrentFile().isEmpty());
        EXPECT_EQ(Form->windowTitle(), "Pellavo (" + name + ")");
        // The bottom-right inter cell must show the last inter value. This proves the grid was
        // refreshed, not only the document's data.
        EXPECT_EQ(Text(Inter(7, 7)), QString::number(pair[InterOffset + 63]));
    }
};

// Checks the File menu's items and their order. It also checks that no two items share an access
// key and that no shortcut is used twice across the whole menu bar.
TEST_F(EncoderCommandsTest, ItemsFollowExportWithAccessKeysAndShortcutsOfTheirOwn) {
    Start();
    QStringList captions;
    QSet<QChar> keys;
    for (QAction* item : Form->FileMenu->actions()) {
        captions << item->text();
        // Separators have empty text and so no '&'. They are skipped here, but still appear as ""
        // in the captions list.
        const qsizetype amp = item->text().indexOf('&');
        if (amp < 0)
            continue;
        // The access key is lowercased before comparing, so "&Save" gives 's' and "Save &as..."
        // gives 'a'. Keys differing only in case count as duplicates.
        const QChar key = item->text()[amp + 1].toLower();
        EXPECT_FALSE(keys.contains(key)) << item->text().toStdString();
        keys.insert(key);
    }
    EXPECT_EQ(
        captions,
        QStringList({"&New...", "&Open...", "&Save", "Save &as...", "", "&Import...", "&Export...",
                     "Import from encoder or &video file...", "Export to encode&r file...",
                     "&Copy ffmpeg options", "Recen&t files", "", "E&xit"}));
    EXPECT_EQ(Form->FileImportEncoderMItem->shortcut(), QKeySequence("Ctrl+Shift+I"));
    EXPECT_EQ(Form->FileExportEncoderMItem->shortcut(), QKeySequence("Ctrl+Shift+E"));
    EXPECT_EQ(Form->FileCopyFfmpegMItem->shortcut(), QKeySequence("Ctrl+Shift+C"));
    // No shortcut of any menu is taken twice.
    QSet<QString> shortcuts;
    // Walks every top-level menu and each of its items. Shortcuts are compared by their string
    // form, so one key sequence bound in two menus fails here.
    for (QAction* menu : Form->menuBar()->actions())
        for (QAction* item : menu->menu()->actions())
            for (const QKeySequence& shortcut : item->shortcuts()) {
                EXPECT_FALSE(shortcuts.contains(shortcut.toString())) << item->text().toStdString();
                shortcuts.insert(shortcut.toString());
            }
}

// Imports one file of each encoder format in turn. The document stays modified after each import,
// so every round is asked about unsaved changes first.
TEST_F(EncoderCommandsTest, ImportTakesEveryEncoderFormatAsFileImportTakesAnEntry) {
    Start();
    Type(Inter(0, 1), "9"); // unsaved changes: asked for first, as File > Open asks
    const struct {
        const char* Name;
        std::string Text;
    } files[] = {
        {"m.cfg", FormatX264Cqm(FilePair())},
        {"m2.txt", FormatMpeg2encFile(FilePair())},
        {"opts.sh", "ffmpeg -i in " + FormatFfmpegOptions(FilePair()) + " out.m2v\n"},
        {"m.qmatrix", FormatPairAs(FilePair(), TMatrixFormat::Binary)},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.Name);
        // Clearing the recorded calls each round lets the per-round checks count one message. It
        // also means only the last round's file dialog is left for the check after the loop.
        Prompter.Clear();
        const QString path = WriteText(file.Name, file.Text);
        Prompter.AnswerMessage(TMsgButton::Yes);
        Prompter.AnswerFile(path);
        Form->FileImportEncoderMItemClick();
        // The document's name is the file's complete base name, so "opts.sh" gives "opts" and
        // "m.qmatrix" gives "m".
        ExpectImported(FilePair(), QFileInfo(path).completeBaseName());
        EXPECT_TRUE(Form->Modified()) << "the imported pair is saved nowhere yet";
        ASSERT_EQ(Prompter.Messages().size(), 1u);
        EXPECT_EQ(Prompter.Messages()[0].Text, "You have unsaved changes - reject?");
    }
    const auto dialogs = Prompter.CallsOf(TKind::OpenFile);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].File.Title, "Import from an encoder or video file");
    EXPECT_EQ(dialogs[0].File.Filters,
              (std::vector<TFileFilter>{
                  {"Encoder and video files",
                   "*.cfg;*.cqm;*.txt;*.csv;*.m2v;*.mpg;*.mpeg;*.vob;*.ts;*.m2ts;*.avi;*.mp4;"
                   "*.mkv;*.264;*.h264;*.m4v"},
                  {"Any file", "*.*"}}));
    // Marks the document saved so the next import asks no unsaved-changes question. The only
    // message it records is then the Information box.
    Form->Document->MarkSaved();

    // What the file holds but the pair does not use is told after the import.
    Prompter.Clear();
    // An INTRA4X4_LUMA line is put before the x264 text. The import still succeeds but reports
    // that list as ignored.
    Prompter.AnswerFile(WriteText("four.cfg", "INTRA4X4_LUMA 0\n" + FormatX264Cqm(FilePair())));
    Prompter.AnswerMessage(TMsgButton::OK);
    Form->FileImportEncoderMItemClick();
    ASSERT_EQ(Prompter.Messages().size(), 1u);
    EXPECT_EQ(Prompter.Messages()[0].MsgKind, TMsgKind::Information);
    // The message joins its parts with '\r'. It names the file and the format that was detected.
    EXPECT_EQ(Prompter.Messages()[0].Text,
              "Imported from \"" + TempFile("four.cfg") +
                  "\" (x264):\rignored INTRA4X4_LUMA: only the 8x8 luma lists make the pair");
}

// Checks that the unsaved-changes question comes before any file dialog. A No answer stops the
// command before the dialog opens.
TEST_F(EncoderCommandsTest, ImportAsksAboutUnsavedChangesBeforeTheFileDialog) {
    Start();
    const QString path = WriteText("m.cfg", FormatX264Cqm(FilePair()));
    Prompter.AnswerFile(path); // unchanged document: no question
    Form->FileImportEncoderMItemClick();
    ExpectImported(FilePair(), "m");
    EXPECT_TRUE(Prompter.Messages().empty());

    Type(Inter(0, 1), "9");
    const TMatrixPair edited = Form->Matrices();
    Prompter.Clear();
    // Answering No must leave the edited pair, keep the document modified, and open no file
    // dialog.
    Prompter.AnswerMessage(TMsgButton::No);
    Form->FileImportEncoderMItemClick();
    EXPECT_EQ(Form->Matrices(), edited);
    EXPECT_TRUE(Form->Modified());
    EXPECT_TRUE(Prompter.CallsOf(TKind::OpenFile).empty()) << "no file dialog after No";
    ASSERT_EQ(Prompter.Messages().size(), 1u);
    EXPECT_EQ(Prompter.Messages()[0].MsgKind, TMsgKind::Confirmation);
    EXPECT_EQ(Prompter.Messages()[0].Text, "You have unsaved changes - reject?");
    EXPECT_EQ(Prompter.Messages()[0].Buttons, (TMsgButtons{TMsgButton::Yes, TMsgButton::No}));
    // The confirmation is the only message, and it sounds one question beep.
    EXPECT_EQ(Prompter.Beeps(), std::vector<TBeepKind>{TBeepKind::Question});

    // Yes, then a cancelled file dialog: the document stays as it was.
    Prompter.AnswerMessage(TMsgButton::Yes);
    // An empty optional stands for a cancelled file dialog. It follows a Yes, so the question was
    // passed, but the document must still keep the edited pair.
    Prompter.AnswerFile(std::nullopt);
    Form->FileImportEncoderMItemClick();
    EXPECT_EQ(Form->Matrices(), edited);
    Form->Document->MarkSaved();
}

// Checks that a file x264 would reject is read as delimited text only after a Yes to a warning.
// After a No, the document and caption stay as they were.
TEST_F(EncoderCommandsTest, AFileItsEncoderWouldNotReadIsImportedOnlyWhenTheUserSaysSo) {
    Start();
    const TMatrixPair before = MpegTemplate;
    Put(before);
    // The 8x8 lists alone, without the comment and 4x4 lists, which delimited text cannot read.
    std::string text = FormatX264Cqm(FilePair());
    // Drops everything before the first 8x8 list. The comment line and the 4x4 lists are removed,
    // leaving only the two 8x8 lists.
    text.erase(0, text.find("INTRA8X8_LUMA"));
    // 13 is the length of "INTRA8X8_LUMA". Each keyword is swapped for its lowercase form, which
    // x264 does not accept.
    text.replace(text.find("INTRA8X8_LUMA"), 13, "intra8x8_luma");
    text.replace(text.find("INTER8X8_LUMA"), 13, "inter8x8_luma");
    const QString path = WriteText("low.cfg", text);
    const QString warning =
        "\"" + path +
        "\": x264 would not read this file: line 1, \"intra8x8_luma\": none of its list keywords "
        "(INTRA4X4_LUMA, INTER4X4_LUMA, INTRA4X4_CHROMA, INTER4X4_CHROMA, INTRA8X8_LUMA, "
        "INTER8X8_LUMA), which it takes in capitals, exactly; x264 would encode with flat 16 "
        "instead.\r\rImport its values as delimited text anyway?";

    Prompter.AnswerFile(path);
    // No leaves the template pair, and the caption keeps no document name.
    Prompter.AnswerMessage(TMsgButton::No);
    Form->FileImportEncoderMItemClick();
    ASSERT_EQ(Prompter.Messages().size(), 1u);
    EXPECT_EQ(Prompter.Messages()[0].MsgKind, TMsgKind::Warning);
    EXPECT_EQ(Prompter.Messages()[0].Text, warning);
    EXPECT_EQ(Prompter.Messages()[0].Buttons, (TMsgButtons{TMsgButton::Yes, TMsgButton::No}));
    EXPECT_EQ(Form->Matrices(), before);
    EXPECT_EQ(Form->windowTitle(), "Pellavo");

    // The INTER8X8_LUMA list's rows follow the intra list's as delimited text reads them.
    Prompter.Clear();
    // Yes imports the values as delimited text. The resulting pair equals FilePair, so the intra
    // list is followed by the inter list.
    Prompter.AnswerFile(path);
    Prompter.AnswerMessage(TMsgButton::Yes);
    Form->FileImportEncoderMItemClick();
    ASSERT_EQ(Prompter.Messages().size(), 1u);
    EXPECT_EQ(Prompter.Messages()[0].Text, warning);
    ExpectImported(FilePair(), "low");
}

// A file of 64 values holds one matrix. The user picks its place: Cancel changes nothing, No sets
// the inter matrix, Yes sets the intra matrix. The imports build on one another.
TEST_F(EncoderCommandsTest, AOneMatrixFileReplacesTheMatrixTheUserNames) {
    Start();
    const TMatrixPair before = MpegTemplate;
    Put(before);
    const QString path = WriteText("one.txt", FormatPairAs(FilePair(), TMatrixFormat::ValuesInter));
    const QString question = "\"" + path +
                             "\" holds the 64 values of one matrix.\r\r"
                             "Take them as the intra matrix? (No: as the inter "
                             "matrix)";

    Prompter.AnswerFile(path);
    Prompter.AnswerMessage(TMsgButton::Cancel);
    Form->FileImportEncoderMItemClick();
    EXPECT_EQ(Form->Matrices(), before);
    EXPECT_EQ(Form->windowTitle(), "Pellavo");

    Prompter.AnswerFile(path);
    Prompter.AnswerMessage(TMsgButton::No);
    Form->FileImportEncoderMItemClick();
    TMatrixPair expected = before;
    const TMatrixPair file = FilePair();
    // Copies the file's inter half, from InterOffset to the end, over the template's inter half.
    // This is the result of the No answer.
    std::copy(file.begin() + InterOffset, file.end(), expected.begin() + InterOffset);
    ExpectImported(expected, "one");

    Prompter.AnswerFile(path);
    Prompter.AnswerMessage(TMsgButton::Yes);
    Form->FileImportEncoderMItemClick();
    // The file holds FilePair's inter values, so the Yes answer puts those same values at the
    // front of the pair. The inter half set by the No step stays.
    std::copy(file.begin() + InterOffset, file.end(), expected.begin());
    expected[IntraOffset] = IntraDcValue; // held by the grid, as after File > Import
    ExpectImported(expected, "one");
    const auto messages = Prompter.Messages();
    // The prompter is not cleared between the three imports, so all three questions are counted
    // here. Each must have the same text and three buttons.
    ASSERT_EQ(messages.size(), 3u);
    for (const TPromptCall& message : messages) {
        EXPECT_EQ(message.Text, question);
        EXPECT_EQ(message.Buttons,
                  (TMsgButtons{TMsgButton::Yes, TMsgButton::No, TMsgButton::Cancel}));
    }
}

// Checks that a malformed text file and a non-matrix binary each give one error box, and that
// neither changes the pair or the caption.
TEST_F(EncoderCommandsTest, AFileThatCannotBeImportedIsReportedAndChangesNothing) {
    Start();
    const TMatrixPair before = Form->Matrices();
    const QString broken =
        WriteText("bad.txt", "8,16,16,16,16,16,16,16\n" + std::string("16,16\n"));
    // 300 bytes of 0x01: not text, not 128 bytes, and not a readable video. The error covers every
    // way of reading the file.
    const QString noise = WriteText("noise.bin", std::string(300, '\x01'));
    Prompter.AnswerFile(broken);
    Prompter.AnswerMessage(TMsgButton::OK);
    Form->FileImportEncoderMItemClick();
    Prompter.AnswerFile(noise);
    Prompter.AnswerMessage(TMsgButton::OK);
    Form->FileImportEncoderMItemClick();
    // The second error names the video path, so the test waits for the import to finish before
    // counting messages.
    WaitForImport();
    const auto messages = Prompter.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].MsgKind, TMsgKind::Error);
    EXPECT_EQ(messages[0].Text, "Error reading file \"" + broken +
                                    "\":\r\rline 2, intra row 1: 2 values; a row takes 8");
    // Only the start of the text is compared. The part in parentheses after it comes from the
    // video reader.
    EXPECT_TRUE(messages[1].Text.startsWith(
        "Error reading file \"" + noise +
        "\":\r\rNot a matrix file (300 bytes that are not text; a matrix file holds exactly "
        "128), nor a video file whose matrices can be read ("))
        << messages[1].Text.toStdString();
    EXPECT_EQ(Form->Matrices(), before);
    EXPECT_EQ(Form->windowTitle(), "Pellavo");
}

// A video is read off the GUI thread after the question about unsaved changes; the window
// stays in use and says it is busy, and its pair is taken when the read ends.
TEST_F(EncoderCommandsTest, AVideoIsReadOffTheGuiThreadWhileTheWindowSaysItIsBusy) {
    // Reads the test stream directly with the same reader to get the pair the window should show
    // once its own read ends.
    Start();
    const QString video = QStringLiteral(PELLAVO_TEST_DATA "/streams/mpeg2-a.mpg");
    const TImportedPair read = media::ReadPairFromAnyFileOrVideo(video.toStdString());
    ASSERT_TRUE(read.Ok) << read.Error;
    TMatrixPair fromVideo = read.Pair;
    fromVideo[IntraOffset] = IntraDcValue; // held by the grid, as after every import
    Type(Inter(0, 1), "9");
    const TMatrixPair edited = Form->Matrices();
    Prompter.AnswerMessage(TMsgButton::Yes);
    Prompter.AnswerFile(video);
    Form->FileImportEncoderMItemClick();
    EXPECT_EQ(Form->Matrices(), edited) << "back at once, before the file is read";
    // While the read runs, the item is disabled so a second import cannot start. The override
    // cursor and a tooltip show that the window is busy.
    EXPECT_FALSE(Form->FileImportEncoderMItem->isEnabled());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    EXPECT_EQ(QToolTip::text(), "Reading the matrices of \"" + video + "\"...");
    // Once the read ends, the pair and name are taken, the item is enabled again and the override
    // cursor is gone.
    WaitForImport();
    ExpectImported(fromVideo, "mpeg2-a");
    EXPECT_TRUE(Form->FileImportEncoderMItem->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    const auto messages = Prompter.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, "You have unsaved changes - reject?");
    // A single undo returns the edited pair, so the whole import is one undo step.
    Form->EditUndoMItem->trigger();
    EXPECT_EQ(Form->Matrices(), edited) << "the import is one step undo takes back";
}

// Edits made while the video is read are replaced only when the user says so.
TEST_F(EncoderCommandsTest, EditsMadeWhileAVideoIsReadAreReplacedOnlyWhenTheUserSaysSo) {
    // Reads the expected pair once, outside the loop. Each answer, No then Yes, gets a fresh
    // window from Start.
    const QString video = QStringLiteral(PELLAVO_TEST_DATA "/streams/mpeg2-a.mpg");
    TMatrixPair fromVideo = media::ReadPairFromAnyFileOrVideo(video.toStdString()).Pair;
    fromVideo[IntraOffset] = IntraDcValue;
    for (const TMsgButton answer : {TMsgButton::No, TMsgButton::Yes}) {
        Start();
        Prompter.AnswerFile(video);
        // The window is unchanged at this point, so no unsaved-changes question is asked and no
        // message answer needs queuing yet.
        Form->FileImportEncoderMItemClick();
        // Typed before the read ends: no events ran since the item was chosen.
        QTest::keyClicks(Inter(2, 2), "5");
        const TMatrixPair edited = Form->Matrices();
        // The typed digit must have changed the pair from the starting flat template, or the later
        // question would not arise.
        ASSERT_NE(edited, FlatTemplate);
        // Queued for the question asked when the read ends and finds the document changed since
        // the import began.
        Prompter.AnswerMessage(answer);
        WaitForImport();
        const auto messages = Prompter.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].MsgKind, TMsgKind::Confirmation);
        EXPECT_EQ(messages[0].Text, "The document changed while \"" + video +
                                        "\" was read.\r\rImport its matrices all the same?");
        // No keeps the typed edit, and Yes takes the video's pair. The document is modified either
        // way.
        EXPECT_EQ(Form->Matrices(), answer == TMsgButton::Yes ? fromVideo : edited);
        EXPECT_TRUE(Form->Modified());
        // The calls are cleared, the document is marked saved and the window is destroyed, so the
        // next round's Start begins from a new window.
        Prompter.Calls.clear();
        Form->Document->MarkSaved();
        Form.reset();
    }
}

// Exports the same pair through each filter of the save dialog. The bytes written must equal the
// formatter's output for that filter's format.
TEST_F(EncoderCommandsTest, ExportWritesTheFormatOfTheChosenFilterAsTheGridShowsIt) {
    Start();
    TMatrixPair pair = FilePair();
    pair[InterOffset + 5] = 0; // held by the document, shown as 1
    Put(pair);
    Rename(QStringLiteral("mine"));
    Form->RefreshAll();
    const struct {
        int Filter;
        const char* Chosen;
        const char* Written;
        TMatrixFormat Format;
    } cases[] = {
        {0, "a", "a.cfg", TMatrixFormat::X264},
        {1, "b.m2e", "b.m2e", TMatrixFormat::Mpeg2enc},
        {2, "c", "c.txt", TMatrixFormat::Ffmpeg},
        {3, "d", "d.txt", TMatrixFormat::ValuesIntra},
        {4, "e", "e.txt", TMatrixFormat::ValuesInter},
        {5, "f", "f.xcm", TMatrixFormat::Binary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Written);
        Prompter.Clear();
        // The filter index is set before the dialog is answered. A name without an extension gets
        // the filter's extension ("a" becomes "a.cfg"), while "b.m2e" is kept as chosen.
        Form->EncoderSaveDialog.FilterIndex = c.Filter;
        Prompter.AnswerFile(TempFile(c.Chosen));
        Form->FileExportEncoderMItemClick();
        EXPECT_EQ(ReadFile(TempFile(c.Written)).toStdString(), FormatPairAs(pair, c.Format));
        // Each successful export sounds one default beep.
        EXPECT_EQ(Prompter.Beeps(), std::vector<TBeepKind>{TBeepKind::Default});
        const TFileDialogSettings dialog = Prompter.CallsOf(TKind::SaveFile).at(0).File;
        // The dialog is offered the document's name, "mine", as the file name.
        EXPECT_EQ(dialog.FileName, "mine");
    }
    const TFileDialogSettings& dialog = Form->EncoderSaveDialog;
    EXPECT_EQ(dialog.Title, "Export to an encoder file");
    EXPECT_EQ(dialog.Filters,
              (std::vector<TFileFilter>{{"x264 CQM file (*.cfg)", "*.cfg"},
                                        {"mpeg2enc matrix file (*.txt)", "*.txt"},
                                        {"ffmpeg options (*.txt)", "*.txt"},
                                        {"Intra matrix, 64 values (*.txt)", "*.txt"},
                                        {"Inter matrix, 64 values (*.txt)", "*.txt"},
                                        {"128-byte matrix file (*.xcm)", "*.xcm"}}));
    EXPECT_TRUE(dialog.OverwritePrompt);
    EXPECT_EQ(Form->Matrices(), pair) << "an export changes nothing of the document";

    Prompter.Clear();
    // A path inside a folder that does not exist makes the write fail. The result is one error box
    // with the system's reason and no success beep.
    Prompter.AnswerFile(TempFile("nofolder/x.cfg"));
    Prompter.AnswerMessage(TMsgButton::OK);
    Form->FileExportEncoderMItemClick();
    ASSERT_EQ(Prompter.Messages().size(), 1u);
    EXPECT_EQ(Prompter.Messages()[0].Text, "Error writing file \"" + TempFile("nofolder/x.cfg") +
                                               "\":\r\rNo such file or directory");
    EXPECT_TRUE(Prompter.Beeps().empty());
}

// The copy item puts the ffmpeg options for the current pair, including the typed edit, on the
// clipboard.
TEST_F(EncoderCommandsTest, CopyPutsFfmpegsOptionsOnTheClipboard) {
    Start();
    Put(FilePair());
    // Typing 99 into the first inter cell sets the entry at InterOffset to 99, which the expected
    // pair repeats.
    Type(Inter(0, 0), "99");
    QApplication::clipboard()->clear();
    Form->FileCopyFfmpegMItem->trigger();
    TMatrixPair expected = FilePair();
    expected[InterOffset] = 99;
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), FormatFfmpegOptions(expected));
    // Said without a box to click away.
    EXPECT_TRUE(Prompter.Calls.empty());
    // The tooltip must appear within 1000 ms and then hide on its own within 10000 ms.
    EXPECT_TRUE(WaitUntil([] { return QToolTip::isVisible(); }, 1000));
    EXPECT_EQ(QToolTip::text(),
              "Copied to the clipboard: ffmpeg's -intra_matrix and -inter_matrix options");
    EXPECT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }, 10000)) << "gone by itself";
}

// File > Open of an encoder text file imports it the way File > Import does. The document has no
// current file and is not modified.
TEST_F(EncoderCommandsTest, OpenImportsAnEncoderTextFileAsAnUnsavedDocument) {
    Start();
    const QString text = WriteText("rows.txt", FormatMpeg2encFile(FilePair()));
    const QByteArray textBytes = ReadFile(text);
    Prompter.AnswerFile(text);
    Form->FileOpenMItemClick();
    ExpectImported(FilePair(), "rows");
    EXPECT_FALSE(Form->Modified());
    // Save asks for a name: the text file is never overwritten with 128 bytes.
    Prompter.AnswerFile(std::nullopt);
    Form->FileSaveMItemClick();
    EXPECT_EQ(Prompter.CallsOf(TKind::SaveFile).size(), 1u);
    EXPECT_EQ(ReadFile(text), textBytes);

    // A broken text file is reported as such, not read as values.
    const QString broken = WriteText("broken.cfg", "INTRA8X8_LUMA 1 2 3");
    Prompter.AnswerFile(broken);
    Prompter.AnswerMessage(TMsgButton::OK);
    Form->FileOpenMItemClick();
    EXPECT_EQ(Prompter.Messages().back().Text,
              "Error reading file \"" + broken +
                  "\":\r\rline 1, INTRA8X8_LUMA: 3 values; the list takes 64");
    // The failed open leaves the pair, name and caption from the earlier import.
    ExpectImported(FilePair(), "rows");
}

// A file named on the command line is imported at startup, like File > Open.
TEST_F(EncoderCommandsTest, AnEncoderTextFileOnTheCommandLineIsImported) {
    const QString text = WriteText("start.cfg", FormatX264Cqm(FilePair()));
    Start({text});
    ExpectImported(FilePair(), "start");
    // Save is disabled because the imported document has no file and no changes.
    EXPECT_FALSE(Form->FileSaveMItem->isEnabled());
    // Destroys the window so the next Start builds a new one with its own command line.
    Form.reset();

    // A broken one leaves no file to save to, so Save asks for a name. (A 17th row is one too
    // many for mpeg2enc; a line it cannot read after the 16th would only end its reading.)
    const QString broken =
        WriteText("broken.txt", FormatMpeg2encFile(FilePair()) + "1,2,3,4,5,6,7,8\n");
    const QByteArray brokenBytes = ReadFile(broken);
    // Queued for the error box shown during startup.
    Prompter.AnswerMessage(TMsgButton::OK);
    Start({broken});
    EXPECT_EQ(Prompter.Messages().back().Text,
              "Error reading file \"" + broken +
                  "\":\r\rmpeg2enc would not read this file: 17 rows of values; the file takes 16 "
                  "(8 intra, then 8 non-intra); mpeg2enc would encode with its default matrices "
                  "instead");
    EXPECT_TRUE(Form->CurrentFile().isEmpty());
    // The window keeps its starting flat pair and has no current file.
    EXPECT_EQ(Form->Matrices(), FlatTemplate);
    // The edit gives Save something to write. Save still asks for a name, and cancelling it leaves
    // the broken file's bytes unchanged.
    Type(Inter(0, 1), "20");
    Prompter.AnswerFile(std::nullopt);
    Form->FileSaveMItemClick();
    EXPECT_EQ(Prompter.CallsOf(TKind::SaveFile).size(), 1u);
    EXPECT_EQ(ReadFile(broken), brokenBytes);
    Form.reset();

    // Nor does a one-matrix file whose question is cancelled.
    const QString one = WriteText("one.txt", FormatPairAs(FilePair(), TMatrixFormat::ValuesIntra));
    // Cancel answers the one-matrix question at startup, so nothing is imported and the window
    // keeps its flat pair with no file.
    Prompter.AnswerMessage(TMsgButton::Cancel);
    Start({one});
    EXPECT_TRUE(Form->CurrentFile().isEmpty());
    EXPECT_EQ(Form->Matrices(), FlatTemplate);
}

} // namespace
} // namespace pellavo::testing
