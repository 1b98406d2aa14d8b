// File > Recent files: the files last opened or saved, kept in the user's settings across
// restarts, opened as File > Open opens them.
#include "MainFormFixture.h"

#include "core/formats/EncoderFormats.h"

#include <QMenu>
#include <QSettings>
#include <cstdio>

namespace pellavo::testing {
namespace {

// Tests the Recent files submenu of the editor's File menu. SetUp points QSettings' user-scope INI
// path at a temporary folder, so the list starts empty and whatever the editor stores lands there.
// Restart ends the editor and starts it again, showing that the list is read back from those
// settings. Items flattens the submenu into texts, with "-" for separators. Item returns one
// action for a test to trigger. Matrix writes a pair file in the temporary folder and returns its
// path.
class RecentFilesTest : public MainFormTest {
protected:
    // Start is left to each test, since one builds the editor with its own arguments.
    void SetUp() override {
        // A settings folder of this test's own, as a fresh user has.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Settings.path());
    }

    // Ends the editor and starts it again, as a user does the next day.
    void Restart() {
        // The document counts as unmodified when the editor is ended.
        Form->Document->MarkSaved();
        Form.reset();
        Start();
    }

    QStringList Items() const {
        QStringList texts;
        for (QAction* item : Form->RecentFilesMenu->actions())
            texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return texts;
    }

    QAction* Item(int index) const { return Form->RecentFilesMenu->actions().at(index); }

    QString Matrix(const QString& name, const TMatrixPair& pair = MpegTemplate) {
        const QString path = TempFile(name);
        WriteFile(path, PairBytes(pair));
        return path;
    }

    QTemporaryDir Settings;
};

TEST_F(RecentFilesTest, OpenedSavedAndImportedFilesAreListedNewestFirstAcrossARestart) {
    Start();
    EXPECT_EQ(Form->RecentFilesMenu->title(), "Recen&t files");
    EXPECT_EQ(Items(), QStringList({"-", "&Clear list"}));
    EXPECT_FALSE(Form->RecentClearMItem->isEnabled());

    Prompter.AnswerFile(Matrix("a.xcm"));
    Form->FileOpenMItemClick();
    const QString cfg = TempFile("b.cfg");
    WriteFile(cfg, QByteArray::fromStdString(FormatX264Cqm(FlatTemplate)));
    Prompter.AnswerFile(cfg);
    Form->FileImportEncoderMItemClick();
    Prompter.AnswerFile(TempFile("c.qmatrix"));
    // Saving writes the pair imported from b.cfg, FlatTemplate, which is why opening c.qmatrix
    // below gives FlatTemplate.
    Form->FileSaveAsMItemClick();
    Prompter.AnswerFile(Matrix("a.xcm")); // again: it moves to the top, once
    Form->FileOpenMItemClick();

    Restart();
    // Entries carry the access keys &1 to &3 and file names only, newest first: a.xcm, opened
    // last, then c.qmatrix and b.cfg.
    EXPECT_EQ(Items(), QStringList({"&1 a.xcm", "&2 c.qmatrix", "&3 b.cfg", "-", "&Clear list"}));
    // The folder appears only in the tooltip, with native separators.
    EXPECT_EQ(Item(1)->toolTip(), "c.qmatrix in " + QDir::toNativeSeparators(Temp.path()));
    EXPECT_TRUE(QFile::exists(Settings.filePath("pellavo/pellavo.ini")));

    Item(1)->trigger();
    EXPECT_EQ(Form->CurrentFile(), TempFile("c.qmatrix"));
    EXPECT_EQ(Form->Matrices(), FlatTemplate);
    EXPECT_EQ(Form->windowTitle(), "Pellavo [" + TempFile("c.qmatrix") + "]");
    EXPECT_FALSE(Form->Modified());
}

TEST_F(RecentFilesTest, KeepsTheLastEightAndClearsOnRequest) {
    Start();
    // Opens m1 to m10 in turn; with eight kept, m10 comes first and m3 eighth, while m1 and m2
    // drop off.
    for (int i = 1; i <= 10; ++i) {
        Prompter.AnswerFile(Matrix(QStringLiteral("m%1.xcm").arg(i)));
        Form->FileOpenMItemClick();
    }
    const QStringList items = Items();
    ASSERT_EQ(items.size(), 10); // eight files, the separator, Clear list
    EXPECT_EQ(items.first(), "&1 m10.xcm");
    EXPECT_EQ(items.at(7), "&8 m3.xcm");

    Form->RecentClearMItem->trigger();
    // The cleared list must still be empty after a restart, so clearing is stored too.
    Restart();
    EXPECT_EQ(Items(), QStringList({"-", "&Clear list"}));
}

TEST_F(RecentFilesTest, AskedAboutUnsavedChangesAndAMissingFileLeavesTheList) {
    Start();
    const QString kept = Matrix("kept.xcm");
    const QString gone = Matrix("gone.xcm");
    for (const QString& path : {gone, kept}) {
        Prompter.AnswerFile(path);
        Form->FileOpenMItemClick();
    }
    Type(Inter(1, 1), "99");

    // Refused: the changes stay.
    Prompter.AnswerMessage(TMsgButton::No);
    // Item 1 is gone.xcm, since kept.xcm was opened last and sits first.
    Item(1)->trigger();
    EXPECT_EQ(Form->CurrentFile(), kept);
    EXPECT_TRUE(Form->Modified());
    ASSERT_EQ(Prompter.Messages().size(), 1U);
    EXPECT_EQ(Prompter.Messages()[0].Text, "You have unsaved changes - reject?");

    ASSERT_TRUE(QFile::remove(gone));
    Prompter.Clear();
    Prompter.AnswerMessage(TMsgButton::OK);
    // With gone.xcm deleted, the notice about it is the only message: no question about the
    // unsaved changes comes first.
    Item(1)->trigger();
    ASSERT_EQ(Prompter.Messages().size(), 1U);
    EXPECT_EQ(Prompter.Messages()[0].Text,
              "\"" + QDir::toNativeSeparators(gone) +
                  "\" is no longer there; it was taken off the list of recent files.");
    EXPECT_TRUE(Form->Modified()) << "nothing was opened";
    EXPECT_EQ(Items(), QStringList({"&1 kept.xcm", "-", "&Clear list"}));
}

TEST_F(RecentFilesTest, ANameThatIsNotTextOpensTheSameFile) {
    // The byte E9 is not valid UTF-8, so the name is bytes rather than text; written with fopen so
    // the file gets exactly those bytes.
    const QByteArray bytes = QFile::encodeName(Temp.path()) + "/caf\xE9.xcm";
    QFile file(QFile::decodeName(bytes));
    {
        const std::string path = bytes.toStdString();
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(MpegTemplate.data(), 1, MpegTemplate.size(), out);
        std::fclose(out);
    }
    // Builds the editor directly, giving it the file both as decoded text and as raw bytes.
    Form = std::make_unique<TMainForm>(Prompter, QStringList{QFile::decodeName(bytes)},
                                       std::vector<std::string>{bytes.toStdString()});
    Restart();
    Item(0)->trigger();
    EXPECT_EQ(Form->Matrices(), MpegTemplate);
    // The list keeps the raw bytes, so the path reopened after a restart is byte for byte the one
    // written.
    EXPECT_EQ(Form->CurrentPath(), bytes.toStdString());
    std::remove(bytes.constData()); // a name the temporary folder cannot remove by itself
}

} // namespace
} // namespace pellavo::testing
