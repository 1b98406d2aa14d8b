// What the free desktop asks of the editor: Help > Documentation falls back to the installed
// manual, and several files on the command line open in editors of their own.
#include "MainFormFixture.h"

#include "app/FurtherFiles.h"

using namespace pellavo;
using namespace pellavo::testing;

namespace {
using TKind = TPromptCall::TKind;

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
    Start();
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Temp.path()));
    const QString helpFile = QDir(Temp.path()).absoluteFilePath("Pellavo.chm");
    Form->ManualFile = TempFile("doc/manual.html");
    ASSERT_TRUE(QDir().mkpath(TempFile("doc")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(helpFile);
        QFile::remove(Form->ManualFile);
        if (c.HelpFile)
            WriteFile(helpFile, "help");
        if (c.Manual)
            WriteFile(Form->ManualFile, "<html></html>");
        Prompter.Clear();
        Prompter.OpenDocumentResult = c.Opens;
        if (!c.Message.isEmpty())
            Prompter.AnswerMessage(TMsgButton::OK);
        Form->HelpDocMItemClick();

        const auto documents = Prompter.CallsOf(TKind::OpenDocument);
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
            const QString text =
                c.Message.contains("%1") ? c.Message.arg(Form->ManualFile) : c.Message;
            EXPECT_EQ(messages[0].Text, text);
            EXPECT_EQ(messages[0].MsgKind, TMsgKind::Error);
        }
    }
    QDir::setCurrent(saved);
}

TEST_F(MainFormTest, TheFirstFileOpensHereAndEachFurtherOneInAnEditorOfItsOwn) {
    const QByteArray first = PairBytes(MpegTemplate);
    WriteFile(TempFile("a.xcm"), first);
    const QStringList arguments = {TempFile("a.xcm"), TempFile("b.xcm"), TempFile("c d.qmatrix")};
    Start(arguments);
    EXPECT_EQ(Form->CurrentFile, arguments[0]);
    EXPECT_EQ(Form->Matrices, MpegTemplate);

    std::vector<std::pair<QString, QStringList>> started;
    const auto record = [&](const QString& program, const QStringList& args) {
        started.emplace_back(program, args);
        return true;
    };
    OpenFurtherFiles(Prompter, arguments, "/opt/bin/pellavo", record);
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"/opt/bin/pellavo", {arguments[1]}}, {"/opt/bin/pellavo", {arguments[2]}}};
    EXPECT_EQ(started, expected);
    EXPECT_TRUE(Prompter.Messages().empty());

    started.clear();
    OpenFurtherFiles(Prompter, {}, "pellavo", record);
    OpenFurtherFiles(Prompter, {arguments[0]}, "pellavo", record);
    EXPECT_TRUE(started.empty());
}

TEST_F(MainFormTest, FurtherFilesThatDoNotStartOrAreTooManyAreReported) {
    QStringList arguments;
    for (int i = 0; i < MaxFurtherFiles + 4; ++i)
        arguments << QStringLiteral("/m/%1.xcm").arg(i);
    QStringList started;
    const auto failOnThree = [&](const QString&, const QStringList& args) {
        started << args;
        return !args.front().startsWith("/m/3.");
    };
    Prompter.AnswerMessage(TMsgButton::OK);
    Prompter.AnswerMessage(TMsgButton::OK);
    OpenFurtherFiles(Prompter, arguments, "pellavo", failOnThree);
    EXPECT_EQ(started, arguments.mid(1, MaxFurtherFiles));
    const auto messages = Prompter.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].MsgKind, TMsgKind::Error);
    EXPECT_EQ(messages[0].Text, "Could not start another Pellavo for:\r\r/m/3.xcm");
    EXPECT_EQ(messages[1].MsgKind, TMsgKind::Warning);
    EXPECT_EQ(messages[1].Text, "Only the first 16 files were opened; 3 more were left out.");
}

TEST(FurtherFilesTest, TheRealStarterSaysWhetherTheProgramStarted) {
    QTemporaryDir dir;
    const QString marker = dir.filePath("started");
    EXPECT_TRUE(StartDetachedProcess("/bin/sh", {"-c", "echo > '" + marker + "'"}));
    EXPECT_FALSE(StartDetachedProcess(dir.filePath("no-such-program"), {"a.xcm"}));
    for (int i = 0; i < 200 && !QFile::exists(marker); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(QFile::exists(marker));
}

} // namespace
