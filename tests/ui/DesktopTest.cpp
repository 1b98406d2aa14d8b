// What the free desktop asks of the editor: Help > Documentation falls back to the installed
// manual, and several files on the command line open in editors of their own.
#include "MainFormFixture.h"

#include "../core/FileOpens.h"
#include "../core/TempDir.h"
#include "../media/MediaTestTools.h"

#include "app/FurtherFiles.h"
#include "core/formats/AnyMatrixFile.h"
#include "core/formats/EncoderFormats.h"
#include "media/AnyPairFile.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QUrl>
#include <cstdlib>
#include <filesystem>

using namespace pellavo;
using namespace pellavo::testing;

namespace {
using TKind = TPromptCall::TKind;
using TStarted = std::vector<std::pair<std::string, std::vector<std::string>>>;

// A file name as the editor hands it to another: its bytes.
std::string Bytes(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

std::vector<std::string> BytesOf(const QStringList& fileNames) {
    std::vector<std::string> bytes;
    for (const QString& fileName : fileNames)
        bytes.push_back(Bytes(fileName));
    return bytes;
}

// Each case first removes both files, so nothing is left over from the case before. The working
// directory is moved to the temporary folder, where the help file is written, and it is put back
// at the end. The case where the help file exists but cannot be shown expects no message and no
// fall back to the manual, even though a manual exists.
TEST_F(MainFormTest, DocumentationPrefersTheHelpFileThenTheInstalledManual) {
    const struct {
        const char* Name;
        bool HelpFile, Manual, Opens;
        const char* Opened; // "", "help" or "manual"
        QString Message;
    } cases[] = {
        {"neither", false, false, true, "", "Help file not found."},
        {"help file only", true, false, true, "help", ""},
        {"help file kept even when it cannot be shown", true, true, false, "help", ""},
        {"both", true, true, true, "help", ""},
        {"manual only", false, true, true, "manual", ""},
        {"manual that cannot be shown", false, true, false, "manual",
         "No program of the desktop could show the manual \"%1\"."},
    };
    // Starts the form with no file on the command line, so only the documentation files below vary
    // between cases.
    Start();
    const QString saved = QDir::currentPath();
    // The help file's absolute path lies in this same folder.
    ASSERT_TRUE(QDir::setCurrent(Temp.path()));
    const QString helpFile = QDir(Temp.path()).absoluteFilePath("Pellavo.chm");
    // The manual's folder is created on the next line; each case then writes or removes only the
    // manual file inside it.
    Form->ManualFile = TempFile("doc/manual.html");
    ASSERT_TRUE(QDir().mkpath(TempFile("doc")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both removals run before every case, so a file written for the previous case cannot be
        // found in this one.
        QFile::remove(helpFile);
        QFile::remove(Form->ManualFile);
        if (c.HelpFile)
            WriteFile(helpFile, "help");
        if (c.Manual)
            WriteFile(Form->ManualFile, "<html></html>");
        Prompter.Clear();
        // This is what the scripted opener reports back for any document handed to it in this
        // case.
        Prompter.OpenDocumentResult = c.Opens;
        if (!c.Message.isEmpty())
            Prompter.AnswerMessage(TMsgButton::OK);
        Form->HelpDocMItemClick();

        const auto documents = Prompter.CallsOf(TKind::OpenDocument);
        // Example: "manual" gives Form->ManualFile, and "" gives an empty QString, which means no
        // open call is expected.
        const QString opened = std::string(c.Opened) == "help"     ? helpFile
                               : std::string(c.Opened) == "manual" ? Form->ManualFile
                                                                   : QString();
        ASSERT_EQ(documents.size(), opened.isEmpty() ? 0u : 1u);
        if (!opened.isEmpty()) {
            EXPECT_EQ(documents[0].Document, opened);
        }
        const auto messages = Prompter.Messages();
        ASSERT_EQ(messages.size(), c.Message.isEmpty() ? 0u : 1u);
        if (!c.Message.isEmpty()) {
            // Only the manual's message carries %1, which is filled with the manual's path.
            const QString text =
                c.Message.contains("%1") ? c.Message.arg(Form->ManualFile) : c.Message;
            EXPECT_EQ(messages[0].Text, text);
            EXPECT_EQ(messages[0].MsgKind, TMsgKind::Error);
        }
    }
    QDir::setCurrent(saved);
}

// Only a.xcm is written; b.xcm and "c d.qmatrix" need not exist. Further files are handed on by
// name, not read here. The whole argument list, first file included, goes to OpenFurtherFiles, and
// each started program receives exactly one file.
TEST_F(MainFormTest, TheFirstFileOpensHereAndEachFurtherOneInAnEditorOfItsOwn) {
    const QByteArray first = PairBytes(MpegTemplate);
    WriteFile(TempFile("a.xcm"), first);
    const QStringList arguments = {TempFile("a.xcm"), TempFile("b.xcm"), TempFile("c d.qmatrix")};
    Start(arguments);
    EXPECT_EQ(Form->CurrentFile(), arguments[0]);
    EXPECT_EQ(Form->Matrices(), MpegTemplate);

    TStarted started;
    // The recorder stands in for starting a process: it keeps each call and reports success.
    const auto record = [&](const std::string& program, const std::vector<std::string>& args) {
        started.emplace_back(program, args);
        return true;
    };
    OpenFurtherFiles(Prompter, BytesOf(arguments), "/opt/bin/pellavo", record);
    const TStarted expected = {{"/opt/bin/pellavo", {Bytes(arguments[1])}},
                               {"/opt/bin/pellavo", {Bytes(arguments[2])}}};
    EXPECT_EQ(started, expected);
    EXPECT_TRUE(Prompter.Messages().empty());

    started.clear();
    // An empty list, or a list holding only the file this editor opened, starts nothing.
    OpenFurtherFiles(Prompter, {}, "pellavo", record);
    OpenFurtherFiles(Prompter, {Bytes(arguments[0])}, "pellavo", record);
    EXPECT_TRUE(started.empty());
}

// With MaxFurtherFiles + 4 names, index 0 is this editor's own file. Indexes 1 to MaxFurtherFiles
// are started, and the last 3 are left out, as the warning says. One failed start is reported on
// its own, and the starts after it still go ahead.
TEST_F(MainFormTest, FurtherFilesThatDoNotStartOrAreTooManyAreReported) {
    QStringList arguments;
    for (int i = 0; i < MaxFurtherFiles + 4; ++i)
        arguments << QStringLiteral("/m/%1.xcm").arg(i);
    std::vector<std::string> started;
    // Fails only for "/m/3.xcm". "/m/13.xcm" does not start with "/m/3.", so it still starts.
    const auto failOnThree = [&](const std::string&, const std::vector<std::string>& args) {
        started.push_back(args.front());
        return args.front().rfind("/m/3.", 0) != 0;
    };
    // Two boxes are expected, one error and one warning, so two OK answers are queued.
    Prompter.AnswerMessage(TMsgButton::OK);
    Prompter.AnswerMessage(TMsgButton::OK);
    OpenFurtherFiles(Prompter, BytesOf(arguments), "pellavo", failOnThree);
    EXPECT_EQ(started, BytesOf(arguments.mid(1, MaxFurtherFiles)));
    const auto messages = Prompter.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].MsgKind, TMsgKind::Error);
    EXPECT_EQ(messages[0].Text, "Could not start another Pellavo for:\r\r/m/3.xcm");
    EXPECT_EQ(messages[1].MsgKind, TMsgKind::Warning);
    EXPECT_EQ(messages[1].Text, "Only the first 16 files were opened; 3 more were left out.");
}

TEST_F(MainFormTest, EachFurtherEditorIsToldItsPlaceInTheCascade) {
    // Cleared first, so a value in the test run's own environment cannot change the steps seen.
    qunsetenv(CascadeVariable);
    QStringList steps;
    const auto record = [&](const std::string&, const std::vector<std::string>&) {
        // Reads the variable while the start is under way. This is the value the started editor
        // would inherit.
        steps << qEnvironmentVariable(CascadeVariable);
        return true;
    };
    OpenFurtherFiles(Prompter, {"/m/a.xcm", "/m/b.xcm", "/m/c.xcm"}, "pellavo", record);
    EXPECT_EQ(steps, QStringList({"1", "2"}));
    EXPECT_FALSE(qEnvironmentVariableIsSet(CascadeVariable)) << "this editor's own is left alone";

    const struct {
        const char* Value; // nullptr: not set
        int Step;
    } cases[] = {{nullptr, 0}, {"2", 2}, {"15", 15}, {"", 0}, {"x", 0}, {"-3", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value ? c.Value : "(not set)");
        if (c.Value)
            qputenv(CascadeVariable, c.Value);
        else
            qunsetenv(CascadeVariable);
        // TakeCascadeStep also clears the variable, so an editor started later by this one does
        // not inherit the same step.
        EXPECT_EQ(TakeCascadeStep(), c.Step);
        EXPECT_FALSE(qEnvironmentVariableIsSet(CascadeVariable)) << "not handed on further";
    }
}

// Every drop test runs on a started form whose process starter only records. Files dropped beyond
// the first are therefore never really started.
class DropTest : public MainFormTest {
protected:
    void SetUp() override {
        Start();
        Form->StartProcess = [this](const std::string& program,
                                    const std::vector<std::string>& arguments) {
            Started.emplace_back(program, arguments);
            return true;
        };
    }

    // Sends what a file manager's drag and drop sends: the enter, then the drop.
    bool Drop(const QStringList& files) {
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        return DropUrls(urls);
    }

    // The drop is sent only when the enter was accepted, as a file manager does. A refused enter
    // returns false without a drop.
    bool DropUrls(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = Form->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form.get(), &drop);
        // The files open once the drop is over, so that the dragging program is not kept
        // waiting on a question.
        QCoreApplication::processEvents();
        return drop.isAccepted();
    }

    // Returns the path written, so a test can drop the file and compare CurrentFile with it in one
    // step.
    QString WritePair(const QString& name, const TMatrixPair& pair) {
        WriteFile(TempFile(name), PairBytes(pair));
        return TempFile(name);
    }

    TStarted Started;
};

TEST_F(DropTest, AMatrixFileDroppedOnTheEditorOpensAsFileOpenWould) {
    EXPECT_TRUE(Form->acceptDrops());
    const QString file = WritePair("dropped.xcm", MpegTemplate);
    ASSERT_TRUE(Drop({file}));
    EXPECT_EQ(Form->Matrices(), MpegTemplate);
    EXPECT_EQ(Form->CurrentFile(), file);
    EXPECT_EQ(Form->windowTitle(), "Pellavo [" + file + "]");
    // Inter (7, 7) is the 64th inter value: 7 * 8 + 7 = 63 past InterOffset.
    EXPECT_EQ(Text(Inter(7, 7)), QString::number(MpegTemplate[InterOffset + 63]));
    EXPECT_FALSE(Form->Modified());
    // No prompt of any kind: an unmodified document is replaced without a question.
    EXPECT_TRUE(Prompter.Calls.empty());
    EXPECT_TRUE(Started.empty());
}

// A dropped file is opened as File > Open opens one: undo never goes back into the document
// it replaced.
// A dropped matrix, encoder or video file is read once as a matrix file: what that read found
// opens it, or a video's matrices are read on from there. It is opened as often as reading its
// pair once opens it.
TEST_F(DropTest, ADroppedFileIsReadOnce) {
    const QString options = TempFile("opts.txt");
    WriteFile(options, QByteArray::fromStdString(FormatFfmpegOptions(MpegTemplate)));
    const QString video = TempFile("video.mpg"); // a copy no other test opens meanwhile
    ASSERT_TRUE(QFile::copy(QStringLiteral(PELLAVO_TEST_DATA "/streams/mpeg2-a.mpg"), video));
    for (const QString& file : {WritePair("once.xcm", MpegTemplate), options, video}) {
        SCOPED_TRACE(file.toStdString());
        const std::string path = Bytes(file);
        TImportedPair read;
        // OpensDuring counts how often the path is opened while the callable runs. A negative
        // count means the system cannot watch opens, so the test is skipped rather than failed.
        const int once = OpensDuring(path, [&] { read = media::ReadPairFromAnyFileOrVideo(path); });
        if (once < 0)
            GTEST_SKIP() << "the system cannot watch the opens of a file";
        ASSERT_GT(once, 0);
        ASSERT_TRUE(read.Ok) << read.Error;
        bool dropped = false;
        // The drop and the wait for its import are counted together, so an open made after the
        // drop returns is counted too.
        const int opens = OpensDuring(path, [&] {
            dropped = Drop({file});
            WaitForImport();
        });
        ASSERT_TRUE(dropped);
        EXPECT_EQ(opens, once);
        TMatrixPair shown = read.Pair;
        shown[IntraOffset] = IntraDcValue; // held by the grid, as after every import
        EXPECT_EQ(Form->Matrices(), shown);
        Put(FlatTemplate);
    }
    EXPECT_TRUE(Prompter.Calls.empty());
}

// The typed edit makes undo available. After the second drop, undo is off and Ctrl+Z changes
// nothing, so the document stays the ramp file.
TEST_F(DropTest, ADroppedFileStartsAHistoryOfItsOwn) {
    ASSERT_TRUE(Drop({WritePair("mpeg.xcm", MpegTemplate)}));
    Type(Intra(4, 4), "99");
    ASSERT_TRUE(Form->EditUndoMItem->isEnabled());
    const QString ramp = WritePair("ramp.xcm", FlatTemplate);
    // Yes in the unsaved-changes question rejects the edit, and the drop goes on.
    Prompter.AnswerMessage(TMsgButton::Yes); // reject the changes
    ASSERT_TRUE(Drop({ramp}));
    EXPECT_FALSE(Form->EditUndoMItem->isEnabled());
    EXPECT_EQ(Form->EditUndoMItem->text(), "&Undo");
    QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Form->windowTitle(), "Pellavo [" + ramp + "]");
    EXPECT_EQ(Form->CurrentFile(), ramp);
    EXPECT_EQ(Form->Matrices(), FlatTemplate);
    EXPECT_FALSE(Form->Modified());
}

// The first drop is answered No, which keeps the typed edit, the modified flag and the empty file
// name. The second is answered Yes and opens the file. Each question beeps once as a question.
TEST_F(DropTest, UnsavedChangesAreAskedForFirst) {
    const QString file = WritePair("dropped.xcm", MpegTemplate);
    Type(Inter(0, 1), "9");
    const TMatrixPair edited = Form->Matrices();
    Prompter.AnswerMessage(TMsgButton::No);
    Drop({file});
    EXPECT_EQ(Form->Matrices(), edited);
    EXPECT_TRUE(Form->Modified());
    EXPECT_TRUE(Form->CurrentFile().isEmpty());

    Prompter.AnswerMessage(TMsgButton::Yes);
    Drop({file});
    EXPECT_EQ(Form->Matrices(), MpegTemplate);
    EXPECT_FALSE(Form->Modified());
    EXPECT_EQ(Form->CurrentFile(), file);
    const auto messages = Prompter.Messages();
    ASSERT_EQ(messages.size(), 2u);
    for (const TPromptCall& message : messages) {
        EXPECT_EQ(message.MsgKind, TMsgKind::Confirmation);
        EXPECT_EQ(message.Text, "You have unsaved changes - reject?");
    }
    EXPECT_EQ(Prompter.Beeps(), std::vector<TBeepKind>(2, TBeepKind::Question));
}

// A video and an encoder options file are imported, not opened: CurrentFile stays empty and the
// title shows the name in parentheses. A file of noise is refused with an error box and leaves the
// pair from the previous import.
TEST_F(DropTest, EncoderAndVideoFilesAreImportedAndOtherFilesRefused) {
    const QString video = QStringLiteral(PELLAVO_TEST_DATA "/streams/mpeg2-a.mpg");
    const TImportedPair fromVideo = media::ReadPairFromAnyFileOrVideo(video.toStdString());
    ASSERT_TRUE(fromVideo.Ok) << fromVideo.Error;
    ASSERT_TRUE(Drop({video}));
    WaitForImport();
    TMatrixPair shown = fromVideo.Pair;
    shown[IntraOffset] = IntraDcValue; // held by the grid, as after every import
    EXPECT_EQ(Form->Matrices(), shown);
    // The matrix name is the dropped file's base name without its extension.
    EXPECT_EQ(Form->MatrixName(), "mpeg2-a");
    EXPECT_TRUE(Form->CurrentFile().isEmpty()) << "Save never writes 128 bytes over a video";
    EXPECT_EQ(Form->windowTitle(), "Pellavo (mpeg2-a)");

    const QString text = TempFile("opts.txt");
    TMatrixPair pair = MpegTemplate;
    pair[InterOffset + 9] = 77;
    WriteFile(text, QByteArray::fromStdString(FormatFfmpegOptions(pair)));
    ASSERT_TRUE(Drop({text}));
    EXPECT_EQ(Form->Matrices(), pair);
    EXPECT_EQ(Form->MatrixName(), "opts");
    EXPECT_TRUE(Form->CurrentFile().isEmpty());
    EXPECT_TRUE(Prompter.Calls.empty());

    // 300 bytes of 0x01 are neither a matrix file nor a readable encoder text. The error names the
    // file and its size.
    const QString noise = TempFile("noise.bin");
    WriteFile(noise, QByteArray(300, '\x01'));
    Prompter.AnswerMessage(TMsgButton::OK);
    Drop({noise});
    WaitForImport();
    ASSERT_EQ(Prompter.Messages().size(), 1u);
    EXPECT_EQ(Prompter.Messages()[0].MsgKind, TMsgKind::Error);
    EXPECT_TRUE(Prompter.Messages()[0].Text.startsWith("Error reading file \"" + noise +
                                                       "\":\r\rNot a matrix file (300 bytes"))
        << Prompter.Messages()[0].Text.toStdString();
    EXPECT_EQ(Form->Matrices(), pair);
}

// "c d.qmatrix" is never written, yet it is still handed to a new editor with the running
// program's path. Further files are only named, never read, here.
TEST_F(DropTest, SeveralDroppedFilesOpenAsOnTheCommandLine) {
    const QStringList files = {WritePair("a.xcm", MpegTemplate), WritePair("b.xcm", FlatTemplate),
                               TempFile("c d.qmatrix")};
    ASSERT_TRUE(Drop(files));
    EXPECT_EQ(Form->CurrentFile(), files[0]);
    EXPECT_EQ(Form->Matrices(), MpegTemplate);
    const std::string program = Bytes(QCoreApplication::applicationFilePath());
    const TStarted expected = {{program, {Bytes(files[1])}}, {program, {Bytes(files[2])}}};
    EXPECT_EQ(Started, expected);
}

// 0xFF and 0xE9 on their own are not valid UTF-8. The test checks that the first name reaches the
// open, and the second reaches the starter, byte for byte.
TEST_F(DropTest, DroppedNamesThatAreNotValidTextKeepTheirBytes) {
    const std::string first = Bytes(TempFile("a")) + "\xFF.xcm";
    WriteBytes(first, PairBytes(MpegTemplate).toStdString());
    const std::string further = Bytes(TempFile("b")) + "\xE9.xcm";
    // What a file manager sends: the name's bytes, percent-encoded.
    QList<QUrl> urls;
    for (const std::string& path : {first, further})
        urls << QUrl::fromEncoded("file://" +
                                  QByteArray::fromStdString(path).toPercentEncoding("/"));
    ASSERT_TRUE(DropUrls(urls));
    // CurrentPath gives the file's bytes; CurrentFile, a QString, could not hold them.
    EXPECT_EQ(Form->CurrentPath(), first);
    EXPECT_EQ(Form->Matrices(), MpegTemplate);
    const TStarted expected = {{Bytes(QCoreApplication::applicationFilePath()), {further}}};
    EXPECT_EQ(Started, expected);
    // Qt cannot remove a name that is not valid text with the temporary folder.
    std::filesystem::remove(first);
}

// Plain text and a remote URL are refused at the enter. A local file URL is accepted at the enter
// by its URL alone; a.xcm is not written in this test.
TEST_F(DropTest, DragsWithoutLocalFilesAreRefused) {
    QMimeData text;
    text.setText(QStringLiteral("-intra_matrix 8,16"));
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.org/a.xcm"))});
    for (QMimeData* data : {&text, &remote}) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form.get(), &enter);
        EXPECT_FALSE(enter.isAccepted());
    }
    QMimeData local;
    local.setUrls({QUrl::fromLocalFile(TempFile("a.xcm"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &local, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
}

// A shell that writes a marker file proves a start that worked. A path to nothing must report
// failure. The marker is polled for up to 200 × 10 ms, since a detached program runs on its own.
TEST(FurtherFilesTest, TheRealStarterSaysWhetherTheProgramStarted) {
    QTemporaryDir dir;
    const QString marker = dir.filePath("started");
    EXPECT_TRUE(StartDetachedProcess("/bin/sh", {"-c", "echo > '" + Bytes(marker) + "'"}));
    EXPECT_FALSE(StartDetachedProcess(Bytes(dir.filePath("no-such-program")), {"a.xcm"}));
    for (int i = 0; i < 200 && !QFile::exists(marker); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(QFile::exists(marker));
}

TEST(FurtherFilesTest, AFurtherFileWhoseNameIsNotValidTextReachesItsEditorAsItsBytes) {
    QTemporaryDir dir;
    // The shell stands in for the editor: it runs the file it is given, which writes the name it
    // was started with and its place in the cascade.
    const std::string script = Bytes(dir.path()) + "/further \xFF\xE9.xcm";
    const std::string written = Bytes(dir.filePath("written"));
    // Writes to a .part file first and moves it into place, so the poll below never sees a
    // half-written file.
    WriteBytes(script, "printf '%s|%s' \"$0\" \"$" + std::string(CascadeVariable) + "\" > '" +
                           written + ".part' && mv '" + written + ".part' '" + written + "'\n");
    TScriptedPrompter prompter;
    OpenFurtherFiles(prompter, {"first.xcm", script}, "/bin/sh", StartDetachedProcess);
    EXPECT_TRUE(prompter.Messages().empty());
    for (int i = 0; i < 200 && !QFile::exists(dir.filePath("written")); ++i)
        QTest::qWait(10);
    // "|1" is the cascade step: the one further file is the first in the cascade.
    EXPECT_EQ(ReadBytes(written), script + "|1");
    // Qt cannot remove a name that is not valid text with the temporary folder.
    std::filesystem::remove(script);
}

// A " (deleted)" suffix is dropped from the link. An empty link or a relative one gives the
// fallback. Other bytes pass through unchanged.
TEST(OwnProgramTest, TheLinkToTheProgramGivesItsPathByteForByte) {
    const std::string fallback = "/fallback/pellavo";
    const struct {
        const char* Name;
        std::string Link, Path;
    } cases[] = {
        {"a path that is valid text", "/usr/bin/pellavo", "/usr/bin/pellavo"},
        {"a folder whose name is not valid text", "/opt/\xFF\xE9/pellavo", "/opt/\xFF\xE9/pellavo"},
        {"a program replaced since it started", "/usr/bin/pellavo (deleted)", "/usr/bin/pellavo"},
        {"a link that could not be read", "", fallback},
        {"a link that is no absolute path", "pellavo", fallback},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramPathOfLink(c.Link, fallback), c.Path) << c.Name;
}

#ifdef __linux__
// Set only in the environment of the copy started below. It tells the copy which path to expect as
// its own.
constexpr const char* ExpectedProgramVariable = "PELLAVO_TEST_EXPECTED_PROGRAM";

// Run by the next test, in a copy of this test program that lies in a folder whose name is not
// valid text; skipped when run on its own.
TEST(OwnProgramTest, ProgramStartedFromACopy) {
    // Unset in a normal run, so this test skips itself unless the test below started it.
    const char* expected = std::getenv(ExpectedProgramVariable);
    if (!expected)
        GTEST_SKIP() << "run from a copy of the tests by the next test";
    EXPECT_EQ(OwnProgramPath(), expected);
}

// Copies this test program into a folder whose name holds invalid bytes. The copy runs only the
// test above, and its exit status and OK line are checked. Single quotes keep the space and the
// raw bytes as one shell word.
TEST(OwnProgramTest, ACopyInAFolderWhoseNameIsNotValidTextFindsItsOwnPath) {
    const TTempDir dir;
    const std::filesystem::path folder = dir.Path / "bin \xFF\xE9";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::filesystem::path copy = folder / "ui_tests";
    ASSERT_TRUE(PlaceOwnProgramAt(copy));
    int status = -1;
    const std::string output =
        RunCommand(std::string(ExpectedProgramVariable) + "='" + copy.string() + "' '" +
                       copy.string() + "' --gtest_filter=OwnProgramTest.ProgramStartedFromACopy",
                   &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[       OK ] OwnProgramTest.ProgramStartedFromACopy"), std::string::npos)
        << output;
}
#endif

} // namespace
