// File > New: the New matrices dialog run from the main window.
#include "MainFormFixture.h"

#include "newdlg/NewDlgUnit.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace pellavo::testing {
namespace {

class FileNewTest : public MainFormTest {
protected:
    // Inside a modal answer this is the dialog being shown, so its buttons and tabs can be driven
    // before the answer returns.
    TNewDlgForm& Dialog() { return Form->NewDialog(); }

    // Leaves the document modified and with a file, as after reading and editing one.
    void StartWithEditedFile() {
        // Typing one inter cell is enough to make the document modified, so the asserts below give
        // ExpectNewDocument a modified, italic state to clear.
        const QString path = TempFile("doc.xcm");
        WriteFile(path, PairBytes(MpegTemplate));
        Start({path});
        Type(Inter(2, 2), "99");
        ASSERT_TRUE(Form->Modified());
        ASSERT_TRUE(Italic(Form->IntraLabel));
    }

    // The state a New must leave behind: no file or matrix name, Save disabled, not modified, and
    // neither label italic.
    void ExpectNewDocument() {
        EXPECT_EQ(Form->windowTitle(), "Pellavo {new matrix}");
        EXPECT_TRUE(Form->CurrentFile().isEmpty());
        EXPECT_TRUE(Form->MatrixName().isEmpty());
        EXPECT_FALSE(Form->FileSaveMItem->isEnabled());
        EXPECT_FALSE(Form->Modified());
        EXPECT_FALSE(Italic(Form->IntraLabel));
        EXPECT_FALSE(Italic(Form->InterLabel));
    }
};

TEST_F(FileNewTest, KeepOnBothTabsMakesTheSamePairANewDocument) {
    StartWithEditedFile();
    const TMatrixPair before = Form->Matrices();
    // The edited document makes New ask about unsaved changes first; Yes lets it go on to the
    // dialog.
    Prompter.AnswerMessage(TMsgButton::Yes);
    // The answer clicks OK and passes on the result OK set, rather than returning Accepted itself.
    Prompter.AnswerModal([this](QDialog&) {
        Dialog().OKButton->click();
        return Dialog().result();
    });
    Form->FileNewMItemClick();

    const auto modal = Prompter.CallsOf(TPromptCall::TKind::Modal);
    ASSERT_EQ(modal.size(), 1U);
    EXPECT_EQ(modal[0].DialogTitle, "New matrices");
    // With both tabs left at their starting choice, OK hands back the pair already in the editor.
    EXPECT_EQ(Form->Matrices(), before);
    ExpectNewDocument();

    // Save now has no file: it asks for one with an empty proposed name.
    Prompter.AnswerFile(std::nullopt);
    Form->FileSaveAsMItemClick();
    const auto saves = Prompter.CallsOf(TPromptCall::TKind::SaveFile);
    ASSERT_EQ(saves.size(), 1U);
    EXPECT_TRUE(saves[0].File.FileName.isEmpty());
}

TEST_F(FileNewTest, MpegTemplateOnBothTabs) {
    Start();
    Prompter.AnswerModal([this](QDialog&) {
        for (TNewDlgTab* tab : {&Dialog().Intra, &Dialog().Inter}) {
            tab->TemplateRadioButton->click();
            // Index 1 gives the MPEG template, as the values below show: intra (7,7) is 83, intra
            // (0,1) and inter (4,4) are 16.
            tab->TemplateComboBox->setCurrentIndex(1);
        }
        return int(QDialog::Accepted);
    });
    Form->FileNewMItemClick();
    EXPECT_EQ(Form->Matrices(), MpegTemplate);
    EXPECT_EQ(Text(Intra(7, 7)), "83");
    EXPECT_EQ(Text(Intra(0, 1)), "16");
    EXPECT_EQ(Text(Inter(4, 4)), "16");
    ExpectNewDocument();
}

TEST_F(FileNewTest, IntraResultHasItsDcValueHeldAtEight) {
    Start();
    // 128 bytes of 30, enough for two 64-entry matrices.
    QByteArray bytes(128, char(30));
    WriteFile(TempFile("thirty.xcm"), bytes);
    Prompter.AnswerModal([this](QDialog&) {
        Dialog().Intra.FileRadioButton->click();
        // The file answer is queued before FileButton is clicked, because that click asks for the
        // file.
        Prompter.AnswerFile(TempFile("thirty.xcm"));
        Dialog().Intra.FileButton->click();
        return int(QDialog::Accepted);
    });
    Form->FileNewMItemClick();
    // The file's DC byte is 30, yet New holds it at 8, while intra (5,5) keeps the 30 it read.
    EXPECT_EQ(Form->Matrices()[IntraOffset], 8);
    EXPECT_EQ(Form->Matrices()[IntraOffset + 1], 30);
    EXPECT_EQ(Form->Matrices()[InterOffset], 16) << "inter tab kept";
    EXPECT_EQ(Text(Intra(5, 5)), "30");
}

TEST_F(FileNewTest, UnsavedChangesAnsweredNoChangeNothingButRefresh) {
    StartWithEditedFile();
    const QString caption = Form->windowTitle();
    const QString file = Form->CurrentFile();
    // 300 is over a byte's range; the cell keeps the typed text until a refresh redraws it as 255.
    Type(Inter(2, 2), "300"); // shown as typed until a refresh
    // Clearing the calls leaves only this New's prompts to count.
    Prompter.Calls.clear();
    Prompter.AnswerMessage(TMsgButton::No);
    Form->FileNewMItemClick();

    // Answering No leaves the document and its file as they were and opens no dialog, but the view
    // is still refreshed.
    EXPECT_EQ(Prompter.Beeps(), std::vector<TBeepKind>{TBeepKind::Question});
    ASSERT_EQ(Prompter.Messages().size(), 1U);
    EXPECT_EQ(Prompter.Messages()[0].Text, "You have unsaved changes - reject?");
    EXPECT_TRUE(Prompter.CallsOf(TPromptCall::TKind::Modal).empty());
    EXPECT_EQ(Form->windowTitle(), caption);
    EXPECT_EQ(Form->CurrentFile(), file);
    EXPECT_TRUE(Form->Modified());
    EXPECT_TRUE(Italic(Form->IntraLabel));
    EXPECT_TRUE(Italic(Form->InterLabel));
    EXPECT_EQ(Text(Inter(2, 2)), "255") << "RefreshAll still ran";
}

TEST_F(FileNewTest, TheDialogIsMadeOnTheFirstNewAndKeptForTheNext) {
    Start();
    // The dialog does not exist yet after start-up.
    EXPECT_EQ(Form->NewDlgForm, nullptr) << "made at start-up, which it need not be";
    std::vector<QDialog*> shown;
    for (int run = 0; run < 2; ++run) {
        Prompter.AnswerModal([&shown](QDialog& dialog) {
            shown.push_back(&dialog);
            // Rejecting both runs leaves the document alone, so only the dialog's identity is
            // compared.
            return int(QDialog::Rejected);
        });
        Form->FileNewMItemClick();
    }
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[0], Form->NewDlgForm);
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_EQ(Form->NewDlgForm->parentWidget(), Form.get());
}

TEST_F(FileNewTest, CancelKeepsTheDocumentAndTheDialogsState) {
    StartWithEditedFile();
    const TMatrixPair before = Form->Matrices();
    const QString caption = Form->windowTitle();
    Prompter.AnswerMessage(TMsgButton::Yes);
    Prompter.AnswerModal([this](QDialog&) {
        // The inter template choice is made and then cancelled; the dialog must still hold it
        // afterwards.
        Dialog().Inter.TemplateRadioButton->click();
        Dialog().CancelButton->click();
        return Dialog().result();
    });
    Form->FileNewMItemClick();
    EXPECT_EQ(Form->Matrices(), before);
    EXPECT_EQ(Form->windowTitle(), caption);
    EXPECT_TRUE(Form->Modified());
    EXPECT_TRUE(Form->FileSaveMItem->isEnabled());
    EXPECT_TRUE(Dialog().Inter.TemplateRadioButton->isChecked());

    // The next New starts where the cancelled one stopped: OK hands over the flat inter matrix.
    Prompter.AnswerMessage(TMsgButton::Yes);
    // Accepting without touching any control takes the tabs as the cancelled run left them, so
    // inter is the flat matrix of 16s.
    Prompter.AnswerModal(QDialog::Accepted);
    Form->FileNewMItemClick();
    for (std::size_t i = 0; i < MatrixSize; ++i)
        EXPECT_EQ(Form->Matrices()[InterOffset + i], 16);
    // The intra tab was left at its starting choice, so the edited file's intra entry survives.
    EXPECT_EQ(Form->Matrices()[IntraOffset + 1], before[IntraOffset + 1]) << "intra kept";
    ExpectNewDocument();
}

} // namespace
} // namespace pellavo::testing
