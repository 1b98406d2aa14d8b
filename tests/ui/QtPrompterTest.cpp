// The program's prompter: the message boxes it builds, the window they sit over, and the filters
// its file dialogs match with.
#include "platform/QtPrompter.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pellavo {
namespace {

// Tests the Qt prompter's building blocks without the editor. Boxes from MakeMessageBox are
// checked over every button set in BoxCases for title, text, icon, default button, and the answer
// PressedButton gives after Enter or Esc. PromptParent is checked for which window a prompt sits
// over. QtNameFilter, MakeFileDialog and ChosenFilterIndex are checked on a temporary folder of
// four files. DesktopOpenerTest puts a shell script named xdg-open first in PATH to check what
// OpenDocument reports. ButtonsText joins the buttons' numeric values and serves only to label
// traces.
QString ButtonsText(const TMsgButtons& buttons) {
    QStringList names;
    for (TMsgButton b : buttons)
        names << QString::number(static_cast<int>(b));
    return names.join(',');
}

// Every set of buttons the program's boxes carry, and what Enter and Esc choose on each.
struct TBoxCase {
    TMsgKind Kind;
    TMsgButtons Buttons;
    // Default is the default button as Qt reports it; Enter and Escape are what PressedButton
    // returns after each key.
    QMessageBox::StandardButton Default;
    TMsgButton Enter;
    // With a single OK button, Esc also yields OK; both Abort boxes answer Esc with Abort, not
    // Ignore, with or without Retry.
    TMsgButton Escape;
};
const TBoxCase BoxCases[] = {
    {TMsgKind::Error, {TMsgButton::OK}, QMessageBox::Ok, TMsgButton::OK, TMsgButton::OK},
    {TMsgKind::Information, {TMsgButton::OK}, QMessageBox::Ok, TMsgButton::OK, TMsgButton::OK},
    {TMsgKind::Confirmation,
     {TMsgButton::Yes, TMsgButton::No},
     QMessageBox::Yes,
     TMsgButton::Yes,
     TMsgButton::No},
    {TMsgKind::Warning,
     {TMsgButton::Abort, TMsgButton::Ignore},
     QMessageBox::Abort,
     TMsgButton::Abort,
     TMsgButton::Abort},
    {TMsgKind::Warning,
     {TMsgButton::Abort, TMsgButton::Retry, TMsgButton::Ignore},
     QMessageBox::Abort,
     TMsgButton::Abort,
     TMsgButton::Abort},
};

// Shows the box without running it modally, presses `key` in it and tells which button closed
// it.
TMsgButton PressIn(const TBoxCase& c, Qt::Key key) {
    // A fresh box for each key, so no earlier press changes the result.
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(nullptr, c.Kind, "Text", c.Buttons);
    box->show();
    QTest::keyClick(box.get(), key);
    // The key alone must close the box.
    EXPECT_FALSE(box->isVisible());
    // Reads the closing button from the hidden box and maps it back to the caller's buttons.
    return PressedButton(*box, c.Buttons);
}

TEST(QtPrompterTest, EnterChoosesTheFirstButtonAndEscTheCancellingOne) {
    for (const TBoxCase& c : BoxCases) {
        SCOPED_TRACE(ButtonsText(c.Buttons).toStdString());
        // The text holds a bare carriage return, which the box must show as a line break.
        const std::unique_ptr<QMessageBox> box =
            MakeMessageBox(nullptr, c.Kind, "One\rTwo", c.Buttons);
        EXPECT_EQ(box->windowTitle(), ApplicationTitle());
        EXPECT_EQ(box->text(), "One\nTwo");
        // One Qt button for each requested button, with none added.
        ASSERT_EQ(box->buttons().size(), static_cast<qsizetype>(c.Buttons.size()));
        EXPECT_EQ(box->standardButton(box->defaultButton()), c.Default);
        EXPECT_EQ(PressIn(c, Qt::Key_Return), c.Enter);
        EXPECT_EQ(PressIn(c, Qt::Key_Escape), c.Escape);
    }
}

TEST(QtPrompterTest, BoxesShowTheIconOfTheirKind) {
    // Each kind is paired with the standard icon its box must carry.
    const std::pair<TMsgKind, QMessageBox::Icon> kinds[] = {
        {TMsgKind::Error, QMessageBox::Critical},
        {TMsgKind::Warning, QMessageBox::Warning},
        {TMsgKind::Confirmation, QMessageBox::Question},
        {TMsgKind::Information, QMessageBox::Information}};
    for (const auto& [kind, icon] : kinds)
        EXPECT_EQ(MakeMessageBox(nullptr, kind, "x", {TMsgButton::OK})->icon(), icon);
}

TEST(QtPrompterTest, APromptSitsOverTheModalDialogElseTheActiveWindowElseTheOwner) {
    QWidget owner;
    TQtPrompter prompter;
    prompter.SetOwner(&owner);
    // No window of the program active, as right after a file dialog closed.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(prompter.PromptParent(), &owner);

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // An active window of the program wins over the owner.
    EXPECT_EQ(prompter.PromptParent(), &other);

    QDialog dialog(&other);
    dialog.setModal(true);
    dialog.show();
    // The test expects the modal dialog as soon as it is shown, without waiting for it to become
    // active.
    EXPECT_EQ(prompter.PromptParent(), &dialog);
}

// The patterns that Qt's file dialog matches with: those in the filter's last parentheses.
QStringList MatchedPatterns(const QString& qtFilter) {
    // Anchored at the end and allowing no nested parentheses, so only the last group is taken. For
    // example, "Files (*.qmatrix *.xcm *.cqm *.txt)" gives four patterns, and text ending
    // "(*.xcm)" gives "*.xcm" even when the label has its own parentheses.
    const QRegularExpression last(QStringLiteral("\\(([^()]*)\\)$"));
    return last.match(qtFilter).captured(1).split(' ', Qt::SkipEmptyParts);
}

TEST(QtPrompterTest, FiltersShowTheirLabelsAndAnyFileMatchesNamesWithoutADot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"README", "pair.xcm", "pair.qmatrix", "notes.txt"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct TCase {
        TFileFilter Filter;
        QString Shown;
        QStringList Matches; // of the folder above, sorted
    };
    // Each case gives a filter, the text its line in the dialog must show, and the files its
    // patterns must list. Semicolons in a pattern appear as spaces, and a label that already ends
    // with its patterns gets no second group.
    const TCase cases[] = {
        {{"Any file", "*.*"},
         "Any file (*.*)",
         {"README", "notes.txt", "pair.qmatrix", "pair.xcm"}},
        {{"XviD custom matrix (*.xcm)", "*.xcm"}, "XviD custom matrix (*.xcm)", {"pair.xcm"}},
        {{"Custom Quantization Matrix Files", "*.qmatrix;*.xcm;*.cqm;*.txt"},
         "Custom Quantization Matrix Files (*.qmatrix *.xcm *.cqm *.txt)",
         {"notes.txt", "pair.qmatrix", "pair.xcm"}},
        {{"Text files", "*.txt"}, "Text files (*.txt)", {"notes.txt"}},
    };
    TFileDialogSettings settings;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Filter.Label.toStdString());
        // Lists the folder with the patterns taken from the Qt filter text. The "*.*" filter must
        // also list README, which has no dot.
        EXPECT_EQ(QDir(dir.path())
                      .entryList(MatchedPatterns(QtNameFilter(c.Filter)), QDir::Files, QDir::Name),
                  c.Matches);
        // Filters are collected in case order, so line i of the dialog's list belongs to case i.
        settings.Filters.push_back(c.Filter);
    }
    // The dialog's list shows the labels, not the patterns matched, and starts at the filter
    // chosen.
    settings.FilterIndex = 2;
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(nullptr, settings, false);
    // Found by the object name Qt gives the filter list in its own, non-native dialog.
    auto* list = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->itemText(i), cases[i].Shown);
    EXPECT_EQ(list->currentIndex(), 2);
    // The index is read back from the dialog and follows each change of the list.
    EXPECT_EQ(ChosenFilterIndex(*dialog, settings.Filters), 2);
    list->setCurrentIndex(0);
    EXPECT_EQ(ChosenFilterIndex(*dialog, settings.Filters), 0);
    list->setCurrentIndex(3);
    EXPECT_EQ(ChosenFilterIndex(*dialog, settings.Filters), 3);
}

// The desktop's opener as a script of the test, found first in PATH.
class DesktopOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SavedPath = qgetenv("PATH");
        // PATH holds only the temporary folder, so xdg-open is found only when a case has written
        // it there.
        qputenv("PATH", Dir.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("PATH", SavedPath); }

    void WriteOpener(const QString& body) {
        QFile script(Dir.filePath("xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        script.close();
        // Set after closing, making the script executable by its owner only.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir Dir;
    QByteArray SavedPath;
};

// Taken together, the cases show that exit status 0, or an opener still running after
// DocumentViewerWait, counts as opened; a non-zero exit, before or within the wait, or no opener,
// does not.
TEST_F(DesktopOpenerTest, ADocumentCountsAsOpenedOnlyWhenTheOpenerStartedAViewer) {
    const QString marker = Dir.filePath("opened");
    const struct {
        const char* Name;
        QString Opener; // empty: no opener at all
        bool Opened;
    } cases[] = {
        {"the opener found a viewer", "echo \"$1\" > '" + marker + "'; exit 0", true},
        {"no viewer for the type", "exit 3", false},
        {"the viewer failed", "exit 4", false},
        {"no opener installed", "", false},
        {"the viewer runs in the opener's place", "exec /bin/sleep 2", true},
        {"no viewer, told after a while", "/bin/sleep 0.2; exit 3", false},
    };
    TQtPrompter prompter;
    // Set between the 0.2-second and 2-second runs of the scripts, which is what separates the
    // last two cases.
    prompter.DocumentViewerWait = 500;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Removes the previous case's script, so the case without an opener really has none.
        QFile::remove(Dir.filePath("xdg-open"));
        if (!c.Opener.isEmpty())
            WriteOpener(c.Opener);
        // Shared and captured by value, so the vector stays alive however late the callback runs.
        auto told = std::make_shared<std::vector<bool>>();
        prompter.OpenDocument("/usr/share/doc/pellavo/manual.html",
                              [told](bool shown) { told->push_back(shown); });
        if (!c.Opener.isEmpty()) {
            // With a script present, the answer must not come before OpenDocument returns; without
            // one it may come at once.
            EXPECT_TRUE(told->empty()) << "the opener is not waited for";
        }
        ASSERT_TRUE(QTest::qWaitFor([&told] { return !told->empty(); }, 10000));
        EXPECT_EQ(told->front(), c.Opened);
        // Exactly one answer per document, never a second one.
        EXPECT_EQ(told->size(), 1u);
    }
    // Only the first case writes the marker, and it must hold the path passed as $1, unchanged.
    QFile opened(marker);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll().trimmed(), "/usr/share/doc/pellavo/manual.html");
}

} // namespace
} // namespace pellavo
