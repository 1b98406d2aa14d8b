#pragma once
// A main window on the scripted prompter: every prompt is answered from the test's script, and
// a prompt the script did not expect fails the test.

#include "app/PellavoUnit.h"
#include "platform/ScriptedPrompter.h"
#include "widgets/PairFileReader.h"
#include "widgets/WhlSpin.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>
#include <memory>

namespace pellavo::testing {

class MainFormTest : public ::testing::Test {
protected:
    void Start(const QStringList& arguments = {}) {
        Form = std::make_unique<TMainForm>(Prompter, arguments);
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    void TearDown() override {
        for (const QString& unexpected : Prompter.Unexpected)
            ADD_FAILURE() << "unexpected prompt: " << unexpected.toStdString();
        EXPECT_TRUE(Prompter.Drained()) << "an answer of the script was not used";
        if (Form)
            Form->Document->MarkSaved(); // let the window go without its question
        Form.reset();
    }

    // Puts `pair` into the document as a step that leaves it modified or not as it was.
    void Put(const TMatrixPair& pair) const {
        Form->Document->ReplacePair(pair, QStringLiteral("test pair"), TAfterReplace::AsBefore);
    }

    // Gives the document another name, as a save or an import would.
    void Rename(const QString& name, const QString& file = {}) const {
        TDocumentIdentity identity = Form->Document->Identity();
        identity.Name = name;
        identity.File = file;
        Form->Document->Rename(identity);
    }

    TWheelSpinEdit* Intra(int row, int column) const { return Form->IntraGrid->Edit(row, column); }
    TWheelSpinEdit* Inter(int row, int column) const { return Form->InterGrid->Edit(row, column); }

    static void Focus(TWheelSpinEdit* edit) {
        edit->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }

    // Clears the cell and types `text`, as a user would after selecting its content.
    static void Type(TWheelSpinEdit* edit, const QString& text) {
        Focus(edit);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // A notch as the window system delivers it: to the window, with the pointer over the middle
    // of `target`, so that Qt itself picks the widget under the pointer and applies its focus
    // policy before any filter sees the event.
    static void Wheel(QWidget* target, int delta) {
        QWidget* window = target->window();
        const QPointF at(target->mapTo(window, target->rect().center()));
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Sent as QTest sends its key events: sendEvent() would take the mark of an event
        // that comes from the window system away again.
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(window->windowHandle(), &event);
    }

    static QString Text(TWheelSpinEdit* edit) { return edit->text(); }

    // Lets events run until `done` holds, at most `timeout` ms; whether it holds then.
    template <typename F> static bool WaitUntil(F done, int timeout) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < timeout)
            QTest::qWait(10);
        return done();
    }

    // Lets a file that may be a video be read off the GUI thread and its pair taken, as the
    // import and a drop do.
    void WaitForImport() {
        EXPECT_TRUE(WaitUntil(
            [this] { return !Form->EncoderReader || !Form->EncoderReader->Busy(); }, 60000));
    }

    static bool Italic(const QWidget* label) { return label->font().italic(); }

    QString TempFile(const QString& name) const { return Temp.filePath(name); }

    static QByteArray PairBytes(const TMatrixPair& pair) {
        return QByteArray(reinterpret_cast<const char*>(pair.data()),
                          static_cast<qsizetype>(pair.size()));
    }

    static void WriteFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static QByteArray ReadFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TScriptedPrompter Prompter;
    std::unique_ptr<TMainForm> Form;
    QTemporaryDir Temp;
};

} // namespace pellavo::testing
