#pragma once
// The exchange dialogs on the scripted prompter, with a registry store the test controls.

#include "../core/TempDir.h"
#include "core/io/AtomicFile.h"
#include "core/stores/RegistryStore.h"
#include "exchange/ExpOptFU.h"
#include "exchange/ExportFU.h"
#include "exchange/ImpOptFU.h"
#include "exchange/ImportFU.h"
#include "platform/ScriptedPrompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace pellavo::testing {

// A registry store that answers from the test's lists and records the writes.
class TFakeRegistryStore : public TRegistryStoreApi {
public:
    struct TListCall {
        bool Retail;
        bool Premiere;
    };
    struct TWriteCall {
        bool Retail;
        bool Premiere;
        QString Name;
        TMatrixPair Pair;
    };

    std::vector<TMatrixEntry> Listed;
    TRegistryStoreResult ListEnd;  // how a listing ends; it gives Listed in any case
    TRegistryStoreResult WriteEnd; // how a write ends that was not declined
    std::vector<TListCall> Lists;
    std::vector<TWriteCall> Writes;

    TRegistryListResult List(bool retail, bool premiere) override {
        Lists.push_back({retail, premiere});
        TRegistryListResult result;
        static_cast<TRegistryStoreResult&>(result) = ListEnd;
        result.Entries = Listed;
        return result;
    }

    // Asks about values above 127 as the store does.
    TRegistryStoreResult Write(bool retail, bool premiere, const std::string& name,
                               const TMatrixPair& pair,
                               const std::function<bool()>& allowLargeValues) override {
        Writes.push_back({retail, premiere, QString::fromStdString(name), pair});
        if (*std::max_element(pair.begin(), pair.end()) > 127 && !allowLargeValues())
            return {TRegistryStoreResult::TStep::Declined, {}};
        return WriteEnd;
    }
};

inline TMatrixEntry Entry(const std::string& name, std::uint8_t fill, bool readOnly = false) {
    TMatrixEntry entry;
    entry.Name = name;
    entry.ReadOnly = readOnly;
    entry.Pair.fill(fill);
    return entry;
}

inline QStringList ItemTexts(const QComboBox& combo) {
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    return texts;
}

// Chooses a store item as the user does, by clicking its radio button.
inline void ChooseStore(QButtonGroup& buttons, int item) {
    buttons.button(item)->click();
}

class ExchangeTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const QString& unexpected : Prompter.Unexpected)
            ADD_FAILURE() << "unexpected prompt: " << unexpected.toStdString();
        EXPECT_TRUE(Prompter.Drained()) << "an answer of the script was not used";
        SetAtomicWriteFaultForTesting(nullptr);
    }

    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = Dir.File(name);
        WriteBytes(path, bytes);
        return path;
    }

    // Accepts the next modal dialog after `prepare` set its controls.
    void AcceptModal(std::function<void(QDialog&)> prepare = {}) {
        Prompter.AnswerModal([prepare](QDialog& dialog) {
            if (prepare)
                prepare(dialog);
            return int(QDialog::Accepted);
        });
    }

    // An error box is expected next; the user closes it with OK.
    void ExpectErrorBox() { Prompter.AnswerMessage(TMsgButton::OK); }

    std::vector<QString> ErrorTexts() const {
        std::vector<QString> texts;
        for (const TPromptCall& call : Prompter.Messages())
            if (call.MsgKind == TMsgKind::Error)
                texts.push_back(call.Text);
        return texts;
    }

    // The widgets that Tab (or Shift+Tab) reaches in turn from `start` in a shown dialog, by
    // object name, a radio button by its text.
    static QStringList FocusPath(QWidget* start, int steps, bool backwards = false) {
        start->setFocus(Qt::OtherFocusReason);
        QStringList path;
        for (int i = 0; i < steps && QApplication::focusWidget(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                            backwards ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget* now = QApplication::focusWidget();
            if (auto* radio = qobject_cast<QRadioButton*>(now))
                path << radio->text();
            else
                path << (now ? now->objectName() : QStringLiteral("(none)"));
        }
        return path;
    }

    static void ShowActive(QDialog& dialog) {
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    TScriptedPrompter Prompter;
    TFakeRegistryStore Registry;
    TTempDir Dir;
};

// A small INI file of the encoder with three entries, a comment and another section.
inline std::string EncoderIni(const std::string& eol = "\r\n") {
    const std::vector<std::string> lines = {
        "; written by the encoder",
        "[Environment]",
        "Language=English",
        "",
        "[Tools.QuantizeMatrix]",
        "Count=3",
        "Name0=\"$$MPEG\"",
        "ReadOnly0=1",
        "Intra0_0=8 16 19 22 26 27 29 34",
        "Name1=\"zeta\"",
        "ReadOnly1=0",
        "Name2=\"Alpha\"",
        "ReadOnly2=0",
        "NonIntra2_0=1 2 3 4 5 6 7 8",
        "",
        "[Tail]",
        "Kept=yes",
    };
    std::string text;
    for (const std::string& line : lines)
        text += line + eol;
    return text;
}

} // namespace pellavo::testing
