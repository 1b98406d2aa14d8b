// File > Import and File > Export in the main window, with the exchange dialogs scripted.
#include "ExchangeFixture.h"
#include "MainFormFixture.h"

#include <QLabel>

namespace pellavo::testing {
namespace {

class ExchangeMainFormTest : public MainFormTest {
protected:
    // Start must come first, because Form is only reached through it. The store is then set on
    // both dialogs, so every listing and write from File > Import and File > Export goes to
    // Registry.
    void SetUp() override {
        Start();
        // The dialogs as the window makes them on their first use, over the test's store.
        Form->ImportDialog().SetRegistryStore(&Registry);
        Form->ExportDialog().SetRegistryStore(&Registry);
    }

    // The user picks store item 0 in the dialog and closes it with `button`.
    void RunDialogWith(QPushButton* TImportForm::*button) {
        Prompter.AnswerModal([button](QDialog& dialog) {
            auto& form = static_cast<TImportForm&>(dialog);
            ChooseStore(*form.ImportRadioButtons, TrialRegistryItem);
            (form.*button)->click();
            return dialog.result();
        });
    }

    TFakeRegistryStore Registry;
};

// The document holds an unsaved edit, yet the import asks nothing. The imported entry replaces the
// pair and the name, clears the file path and marks the document modified.
TEST_F(ExchangeMainFormTest, ImportReplacesTheDocumentWithoutAQuestion) {
    TMatrixEntry entry = Entry("Encoder pair", 40);
    // The imported DC value is 5, but the window still shows 8 there afterwards.
    entry.Pair[0] = 5;
    Registry.Listed = {entry};
    Rename(QString(), "/somewhere/old.xcm");
    Form->Document->ReplacePair(MpegTemplate, QStringLiteral("edit")); // unsaved

    RunDialogWith(&TImportForm::OKButton);
    Form->FileImportMItemClick();

    EXPECT_EQ(Form->MatrixName(), "Encoder pair");
    EXPECT_TRUE(Form->CurrentFile().isEmpty());
    EXPECT_EQ(Form->windowTitle(), "Pellavo (Encoder pair)");
    EXPECT_EQ(Form->Matrices()[0], 8); // the DC entry stays 8
    EXPECT_EQ(Form->Matrices()[1], 40);
    // The last inter cell shows 40, which is the fill value of the entry.
    EXPECT_EQ(Text(Inter(7, 7)), "40");
    EXPECT_TRUE(Form->Modified());
    EXPECT_TRUE(Italic(Form->IntraLabel));
    EXPECT_TRUE(Prompter.Messages().empty());
}

// Cancel leaves the matrices, the title and the empty name exactly as Start set them.
TEST_F(ExchangeMainFormTest, CancelledImportChangesNothing) {
    Registry.Listed = {Entry("Encoder pair", 40)};
    const QString title = Form->windowTitle();
    RunDialogWith(&TImportForm::CancelButton);
    Form->FileImportMItemClick();
    EXPECT_EQ(Form->Matrices(), FlatTemplate);
    EXPECT_EQ(Form->windowTitle(), title);
    EXPECT_TRUE(Form->MatrixName().isEmpty());
}

// Prompter.Beeps() counts across the loop, so each case gives a running total. A success beeps
// once (1). A store failure closes with Cancel and adds none (still 1). A declined write closes
// with OK and beeps (2).
TEST_F(ExchangeMainFormTest, ExportHandsOverThePairAndBeepsOnlyAfterASuccess) {
    Put(MpegTemplate);
    Rename(QStringLiteral("Document"));
    using TStep = TRegistryStoreResult::TStep;
    struct TCase {
        TRegistryStoreResult End;
        std::size_t Beeps;
    };
    for (const TCase& c : {TCase{{TStep::None, {}}, 1},
                           TCase{{TStep::WriteValue, "Unable to write registry key."}, 1},
                           TCase{{TStep::Declined, {}}, 2}}) {
        Registry.WriteEnd = c.End;
        Prompter.AnswerModal([this, &c](QDialog& dialog) {
            auto& form = static_cast<TExportForm&>(dialog);
            EXPECT_EQ(form.ExportComboBox->currentText(), "Document");
            ChooseStore(*form.ExportRadioButtons, RetailRegistryItem);
            // The error box appears while OK is being clicked, so its answer must be queued before
            // the click.
            if (!c.End.Error.empty())
                Prompter.AnswerMessage(TMsgButton::OK); // the failure's box
            form.OKButton->click();
            return dialog.result();
        });
        Form->FileExportMItemClick();
        ASSERT_FALSE(Registry.Writes.empty());
        EXPECT_EQ(Registry.Writes.back().Pair, MpegTemplate);
        EXPECT_EQ(Registry.Writes.back().Name, "Document");
        EXPECT_EQ(Prompter.Beeps().size(), c.Beeps) << static_cast<int>(c.End.FailedAt);
    }
    EXPECT_EQ(Prompter.Beeps(), (std::vector<TBeepKind>{TBeepKind::Default, TBeepKind::Default}));

    // A rejected export dialog writes nothing and does not beep, so the count stays at 2.
    Prompter.AnswerModal(QDialog::Rejected);
    Form->FileExportMItemClick();
    EXPECT_EQ(Prompter.Beeps().size(), 2u);
}

} // namespace
} // namespace pellavo::testing
