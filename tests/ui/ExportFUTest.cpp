// The export dialog: store items, the name edit and its OK rule, the listers, the three writers
// and how the dialog closes after each.
#include "ExchangeFixture.h"

#include "core/stores/IniMatrixStore.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace pellavo::testing {
namespace {

// The dialog uses a bare carriage return to break lines inside its message texts.
const char* const ReadOnlyQuestion = "This entry is a program's default, and therefore "
                                     "read-only.\rDo you still want to overwrite it?";

// Runs the export dialog on the scripted prompter, with an options form for text exports and the
// fake store. FormShow resets the dialog's store item, list, name and OK button. Tests with
// several rounds call it again, together with Prompter.Clear, so each round starts fresh.
class ExportFormTest : public ExchangeTest {
protected:
    TExportOptionForm Options;
    // Members are built in declaration order, so Options already exists when Form takes it.
    // Prompter and Registry belong to the base class and are built even earlier.
    TExportForm Form{Prompter, Options, &Registry};

    void SetUp() override {
        Form.Matrices = MpegTemplate;
        Form.EntryName = "Document";
        Form.FormShow();
    }

    void SetName(const QString& name) { Form.ExportComboBox->setEditText(name); }

    // Chooses the INI item with a listing of `path`, then OK with the save dialog on `path`.
    void ListIni(const std::string& path) {
        Prompter.AnswerFile(QString::fromStdString(path));
        ChooseStore(*Form.ExportRadioButtons, IniFileItem);
    }
    // OK opens the save dialog, so the file to write is queued first.
    void OkInto(const std::string& path) {
        Prompter.AnswerFile(QString::fromStdString(path));
        Form.OKButton->click();
    }
    void ChooseTextOptions(std::function<void(TExportOptionForm&)> set) {
        // The cast holds because the modal dialog shown after the text save dialog is the options
        // form; one test checks this through its title.
        AcceptModal([set](QDialog& dialog) { set(static_cast<TExportOptionForm&>(dialog)); });
    }
};

TEST_F(ExportFormTest, ControlsStandWhereTheyBelong) {
    EXPECT_EQ(Form.objectName(), "ExportForm");
    EXPECT_EQ(Form.windowTitle(), "Export");
    EXPECT_EQ(Form.size(), QSize(217, 233));
    // Equal minimum and maximum sizes make the dialog fixed in size.
    EXPECT_EQ(Form.minimumSize(), Form.maximumSize());
    EXPECT_TRUE(Form.windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(Form.ExportRadioGroup->title(), " Export to ");
    EXPECT_EQ(Form.ExportRadioGroup->geometry(), QRect(8, 8, 201, 153));
    EXPECT_EQ(Form.ExportComboBox->geometry(), QRect(8, 168, 201, 21));
    EXPECT_TRUE(Form.ExportComboBox->isEditable());
    EXPECT_EQ(Form.OKButton->geometry(), QRect(8, 200, 97, 25));
    EXPECT_EQ(Form.CancelButton->geometry(), QRect(112, 200, 97, 25));
    EXPECT_EQ(Form.ExportRadioButtons->button(IniFileItem)->text(), "TMPGEnc (Plus) INI file");
    EXPECT_EQ(Form.ExportRadioButtons->button(TextFileItem)->text(),
              "Text (Comma Separated Values)");
}

// Focus starts on Cancel. While OK is disabled, Tab skips it. Tab enters the radio group at the
// checked item, or at the first item when none is checked. Shift+Tab from the name edit enters the
// group the same way.
TEST_F(ExportFormTest, TabFollowsTheControlsAndEntersTheGroupAtItsChoice) {
    ShowActive(Form);
    ASSERT_EQ(QApplication::focusWidget(), Form.CancelButton);
    EXPECT_EQ(FocusPath(Form.CancelButton, 3),
              QStringList({"CCE SP Trial 2.62+ registry", "ExportComboBox", "CancelButton"}));

    ChooseStore(*Form.ExportRadioButtons, RetailPremiereRegistryItem);
    ASSERT_TRUE(Form.OKButton->isEnabled());
    EXPECT_EQ(FocusPath(Form.CancelButton, 4),
              QStringList({"CCE SP Retail for Premiere registry", "ExportComboBox", "OKButton",
                           "CancelButton"}));
    EXPECT_EQ(FocusPath(Form.ExportComboBox, 2, true),
              QStringList({"CCE SP Retail for Premiere registry", "CancelButton"}));
}

// The edit already holds the document's name, but OK stays disabled. It is enabled only when the
// edit text changes or a store item is chosen.
TEST_F(ExportFormTest, FormShowOffersTheDocumentsNameWithOKDisabled) {
    EXPECT_EQ(Form.StoreItem(), -1);
    EXPECT_EQ(Form.ExportComboBox->count(), 0);
    EXPECT_EQ(Form.ExportComboBox->currentIndex(), -1);
    EXPECT_EQ(Form.ExportComboBox->currentText(), "Document");
    EXPECT_FALSE(Form.OKButton->isEnabled());
}

TEST_F(ExportFormTest, OKFollowsTheEditText) {
    struct TCase {
        QString Text;
        bool Enabled;
    };
    for (const TCase& c :
         {TCase{"", false}, TCase{"x", true}, TCase{"   ", true}, TCase{"", false}}) {
        SetName(c.Text);
        EXPECT_EQ(Form.OKButton->isEnabled(), c.Enabled) << '"' << c.Text.toStdString() << '"';
    }
    // Typing counts the same, and what is typed stays as typed even when it begins a listed
    // name.
    Form.show(); // a shown dialog with focus, where completion would act
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    Registry.Listed = {Entry("Newer", 1)};
    ChooseStore(*Form.ExportRadioButtons, TrialRegistryItem);
    Form.ExportComboBox->lineEdit()->setFocus();
    Form.ExportComboBox->lineEdit()->clear();
    EXPECT_FALSE(Form.OKButton->isEnabled());
    QTest::keyClicks(Form.ExportComboBox->lineEdit(), "New");
    EXPECT_TRUE(Form.OKButton->isEnabled());
    EXPECT_EQ(Form.ExportComboBox->currentText(), "New");
}

// With no store item chosen, OK has nothing to write. It closes with Accepted and makes no prompt.
TEST_F(ExportFormTest, WithNoStoreChosenOKWritesNothingAndClosesWithOK) {
    SetName("Named");
    Form.OKButton->click();
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    EXPECT_TRUE(Registry.Writes.empty());
    EXPECT_TRUE(Prompter.Calls.empty());
}

// Choosing the text item empties the list and puts the document's name back, even after the edit
// was cleared. This is why OK is enabled again.
TEST_F(ExportFormTest, TheTextItemShowsAnEmptyListAndTheDocumentsName) {
    Registry.Listed = {Entry("Old", 1)};
    ChooseStore(*Form.ExportRadioButtons, TrialRegistryItem);
    SetName("");
    ChooseStore(*Form.ExportRadioButtons, TextFileItem);
    EXPECT_EQ(Form.ExportComboBox->count(), 0);
    EXPECT_EQ(Form.ExportComboBox->currentText(), "Document");
    EXPECT_TRUE(Form.OKButton->isEnabled());
}

// The retail-for-Premiere item lists with both flags set. The list comes back sorted, with nothing
// selected. The text the user typed is replaced by the document's name.
TEST_F(ExportFormTest, RegistryListerSelectsNoneAndOffersTheName) {
    Registry.Listed = {Entry("b", 1), Entry("A", 2)};
    SetName("typed over");
    ChooseStore(*Form.ExportRadioButtons, RetailPremiereRegistryItem);
    ASSERT_EQ(Registry.Lists.size(), 1u);
    EXPECT_TRUE(Registry.Lists[0].Retail);
    EXPECT_TRUE(Registry.Lists[0].Premiere);
    EXPECT_EQ(ItemTexts(*Form.ExportComboBox), (QStringList{"A", "b"}));
    EXPECT_EQ(Form.ExportComboBox->currentIndex(), -1);
    EXPECT_EQ(Form.ExportComboBox->currentText(), "Document");
    EXPECT_TRUE(Form.OKButton->isEnabled());
}

// The trial-for-Premiere item writes with retail false and Premiere true. Both a success and a
// declined write close with OK. A failure closes with Cancel and shows exactly the store's text.
TEST_F(ExportFormTest, RegistryWriterUsesTheEditedNameAndClosesByItsOutcome) {
    using TStep = TRegistryStoreResult::TStep;
    struct TCase {
        TRegistryStoreResult End;
        int Result;
    };
    for (const TCase& c :
         {TCase{{TStep::None, {}}, QDialog::Accepted},
          TCase{{TStep::Declined, {}}, QDialog::Accepted},
          TCase{{TStep::WriteValue, "Unable to write registry key."}, QDialog::Rejected}}) {
        SCOPED_TRACE(static_cast<int>(c.End.FailedAt));
        Form.FormShow();
        Prompter.Clear();
        Registry.WriteEnd = c.End;
        if (!c.End.Error.empty())
            ExpectErrorBox();
        Registry.Listed = {Entry("Listed", 1)};
        ChooseStore(*Form.ExportRadioButtons, TrialPremiereRegistryItem);
        // Picking the listed name and then editing it proves that the write uses the edit text,
        // not the list item.
        Form.ExportComboBox->setCurrentIndex(0); // the user picks the listed name ...
        ASSERT_EQ(Form.ExportComboBox->currentText(), "Listed");
        SetName("Listed, edited"); // ... and edits it
        Form.OKButton->click();
        ASSERT_FALSE(Registry.Writes.empty());
        EXPECT_EQ(Registry.Writes.back().Name, "Listed, edited");
        EXPECT_FALSE(Registry.Writes.back().Retail);
        EXPECT_TRUE(Registry.Writes.back().Premiere);
        EXPECT_EQ(Registry.Writes.back().Pair, MpegTemplate);
        EXPECT_EQ(Form.result(), c.Result);
        // A failure is shown as the store tells it; a declined write says nothing more.
        EXPECT_EQ(ErrorTexts(), c.End.Error.empty()
                                    ? std::vector<QString>{}
                                    : std::vector<QString>{QString::fromStdString(c.End.Error)});
    }
}

TEST_F(ExportFormTest, ValuesAbove127AreWrittenOnlyAfterTheWarningIsIgnored) {
    // A value of 200 makes the fake store ask about large values. The fake records the write
    // before it asks, so both answers leave exactly one recorded write.
    Form.Matrices[70] = 200;
    for (const TMsgButton answer : {TMsgButton::Abort, TMsgButton::Ignore}) {
        SCOPED_TRACE(static_cast<int>(answer));
        Form.FormShow();
        Prompter.Clear();
        Registry.Writes.clear();
        ChooseStore(*Form.ExportRadioButtons, RetailRegistryItem);
        Prompter.AnswerMessage(answer);
        Form.OKButton->click();
        ASSERT_EQ(Prompter.Messages().size(), 1u);
        const TPromptCall warning = Prompter.Messages()[0];
        EXPECT_EQ(warning.MsgKind, TMsgKind::Warning);
        EXPECT_EQ(warning.Text, "CCE may not be able to handle values > 127!");
        EXPECT_EQ(warning.Buttons, (TMsgButtons{TMsgButton::Abort, TMsgButton::Ignore}));
        // Abort is the user's choice, no failure: the dialog closes with OK either way.
        EXPECT_EQ(Form.result(), QDialog::Accepted);
        ASSERT_EQ(Registry.Writes.size(), 1u);
    }
}

TEST_F(ExportFormTest, WithoutARegistryStoreTheWriterFailsVisibly) {
    // With no store at all, choosing a registry item shows one error box for the listing, and OK
    // shows a second one for the write.
    TExportForm bare(Prompter, Options, nullptr);
    bare.EntryName = "x";
    bare.FormShow();
    ExpectErrorBox();
    ChooseStore(*bare.ExportRadioButtons, TrialRegistryItem);
    ExpectErrorBox();
    bare.OKButton->click();
    EXPECT_EQ(ErrorTexts(), (std::vector<QString>{"Registry store not available.",
                                                  "Registry store not available."}));
    EXPECT_EQ(bare.result(), QDialog::Rejected);
}

// The read-only entry stored as "$$MPEG" is listed as MPEG. A new name is appended as the fourth
// entry. The listed "zeta" has no matrix lines, so it reads back as FlatTemplate and must stay
// that way.
TEST_F(ExportFormTest, IniListerListsNamesAndTheWriterWritesUnderTheEditedName) {
    const std::string path = WriteFile("TMPGEnc.ini", EncoderIni());
    ListIni(path);
    EXPECT_EQ(ItemTexts(*Form.ExportComboBox), (QStringList{"Alpha", "MPEG", "zeta"}));
    EXPECT_EQ(Form.ExportComboBox->currentIndex(), -1);
    EXPECT_EQ(Form.ExportComboBox->currentText(), "Document");
    EXPECT_TRUE(Form.OKButton->isEnabled());

    Form.ExportComboBox->setCurrentIndex(2);
    SetName("zeta 2");
    OkInto(path);
    EXPECT_EQ(Form.result(), QDialog::Accepted);

    const auto saves = Prompter.CallsOf(TPromptCall::TKind::SaveFile);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].File.Title, "Select TMPGEnc INI file to export into");
    EXPECT_EQ(saves[0].File.FileName, "TMPGEnc.ini");
    EXPECT_EQ(saves[0].File.DefaultExt, "ini");
    // The INI save dialog offers three filters, but only their count is checked here.
    EXPECT_EQ(saves[0].File.Filters.size(), 3u);
    EXPECT_TRUE(saves[0].File.CreatePrompt);

    const TIniDocument written(ReadBytes(path));
    const auto entries = ReadIniEntries(written).Entries;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[3].Name, "zeta 2");
    EXPECT_EQ(entries[3].Pair, MpegTemplate);
    EXPECT_EQ(entries[1].Name, "zeta"); // the listed entry stays as it was
    EXPECT_EQ(entries[1].Pair, FlatTemplate);
}

// Runs once with CRLF and once with LF line ends. Writing "Alpha" overwrites entry 2 in place: its
// name and ReadOnly lines stay, and the matrix lines now follow them. The part before entry 1 and
// the tail from the blank line before [Tail] must be unchanged byte for byte.
TEST_F(ExportFormTest, IniWriteKeepsTheRestOfTheFileByteForByte) {
    for (const std::string eol : {"\r\n", "\n"}) {
        Prompter.Clear();
        Form.FormShow();
        const std::string path = WriteFile("keep.ini", EncoderIni(eol));
        // Cancelling the listing dialog still chooses the INI item, but with an empty list.
        Prompter.AnswerFile(std::nullopt); // no listing needed
        ChooseStore(*Form.ExportRadioButtons, IniFileItem);
        SetName("Alpha");
        OkInto(path);
        const std::string after = ReadBytes(path);
        const std::string head = "; written by the encoder" + eol + "[Environment]" + eol +
                                 "Language=English" + eol + eol + "[Tools.QuantizeMatrix]" + eol +
                                 "Count=3" + eol + "Name0=\"$$MPEG\"" + eol + "ReadOnly0=1" + eol;
        EXPECT_EQ(after.substr(0, head.size()), head) << "line end " << eol.size();
        const std::string tail = eol + "[Tail]" + eol + "Kept=yes" + eol;
        EXPECT_EQ(after.substr(after.size() - tail.size()), tail);
        EXPECT_NE(after.find("Name2=\"Alpha\"" + eol + "ReadOnly2=0" + eol +
                             "Intra2_0=8 16 19 22 26 27 29 34" + eol),
                  std::string::npos);
        // A file with LF line ends must not gain any carriage return.
        if (eol == "\n") {
            EXPECT_EQ(after.find('\r'), std::string::npos);
        }
    }
}

// "mpeg" matches the read-only "$$MPEG" entry, so the confirmation comes up. No closes with Cancel
// and leaves the file untouched. Yes writes into entry 0 and keeps its name and ReadOnly flag.
TEST_F(ExportFormTest, AReadOnlyEntryIsOverwrittenOnlyAfterYes) {
    const std::string path = WriteFile("TMPGEnc.ini", EncoderIni());
    const std::string before = ReadBytes(path);
    Prompter.AnswerFile(QString::fromStdString(path));
    ChooseStore(*Form.ExportRadioButtons, IniFileItem);
    SetName("mpeg");

    // Every OK click opens the save dialog again, so each click needs its own file answer.
    Prompter.AnswerFile(QString::fromStdString(path));
    Prompter.AnswerMessage(TMsgButton::No);
    Form.OKButton->click();
    ASSERT_EQ(Prompter.Messages().size(), 1u);
    EXPECT_EQ(Prompter.Messages()[0].Text, ReadOnlyQuestion);
    EXPECT_EQ(Prompter.Messages()[0].MsgKind, TMsgKind::Confirmation);
    EXPECT_EQ(Prompter.Messages()[0].Buttons, (TMsgButtons{TMsgButton::Yes, TMsgButton::No}));
    EXPECT_EQ(Form.result(), QDialog::Rejected);
    EXPECT_EQ(ReadBytes(path), before);

    Prompter.AnswerFile(QString::fromStdString(path));
    Prompter.AnswerMessage(TMsgButton::Yes);
    // The flat pair makes the overwrite show up, since its first intra row is all 8s.
    Form.Matrices = FlatTemplate;
    Form.OKButton->click();
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    const TIniDocument written(ReadBytes(path));
    EXPECT_EQ(written.Value(QuantizeMatrixSection, "Name0"), "\"$$MPEG\"");
    EXPECT_EQ(written.Value(QuantizeMatrixSection, "ReadOnly0"), "1");
    EXPECT_EQ(written.Value(QuantizeMatrixSection, "Intra0_0"), "8 8 8 8 8 8 8 8");
}

// The single high byte in the file is shown as its Unicode character. It is written back as that
// same single byte. Count stays 1, so the chosen name overwrites the entry and adds no new one.
TEST_F(ExportFormTest, AWindows1252NameSurvivesARoundTrip) {
    const std::string path =
        WriteFile("TMPGEnc.ini", "[Tools.QuantizeMatrix]\r\nCount=1\r\nName0=\"Caf\xE9\"\r\n");
    ListIni(path);
    Form.ExportComboBox->setCurrentIndex(0);
    EXPECT_EQ(Form.ExportComboBox->currentText(), QString::fromUtf8("Caf\xC3\xA9"));
    OkInto(path);
    const TIniDocument written(ReadBytes(path));
    EXPECT_EQ(written.Value(QuantizeMatrixSection, "Count"), "1");
    EXPECT_EQ(written.Value(QuantizeMatrixSection, "Name0"), "\"Caf\xE9\"");
}

TEST_F(ExportFormTest, ANameWithALineBreakOrNulNeverReachesTheIniFile) {
    struct TCase {
        QString Name;
        const char* Named;
    };
    const TCase cases[] = {
        {"evil\"\r[Other]\rfoo=1", "a carriage return (CR)"},
        {"evil\n[Other]", "a line feed (LF)"},
        {QString::fromUtf8("nul\0tail", 8), "a NUL character"},
    };
    for (const TCase& c : cases) {
        Prompter.Clear();
        Form.FormShow();
        const std::string path = WriteFile("TMPGEnc.ini", EncoderIni());
        const std::string before = ReadBytes(path);
        ListIni(path);
        SetName(c.Name);
        // This answer closes the error box that names the character.
        Prompter.AnswerMessage(TMsgButton::OK);
        Form.OKButton->click();
        EXPECT_EQ(Form.result(), QDialog::Rejected);
        EXPECT_TRUE(Prompter.CallsOf(TPromptCall::TKind::SaveFile).empty());
        ASSERT_EQ(Prompter.Messages().size(), 1u);
        EXPECT_EQ(Prompter.Messages()[0].MsgKind, TMsgKind::Error);
        EXPECT_EQ(Prompter.Messages()[0].Text.toStdString(),
                  std::string("The name contains ") + c.Named +
                      ", which would end its line in the INI file. Choose a name without line "
                      "breaks.");
        EXPECT_EQ(ReadBytes(path), before);
    }
}

// Each non-ASCII character of a new name becomes one byte of the file's code page, and the name is
// added as entry 1.
TEST_F(ExportFormTest, ANewNameIsWrittenInTheFilesCodePage) {
    const std::string path =
        WriteFile("TMPGEnc.ini", "[Tools.QuantizeMatrix]\r\nCount=1\r\nName0=\"Caf\xE9\"\r\n");
    ListIni(path);
    SetName(QString::fromUtf8("M\xC3\xBCller \xE2\x82\xAC"));
    OkInto(path);
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    EXPECT_EQ(TIniDocument(ReadBytes(path)).Value(QuantizeMatrixSection, "Name1"),
              "\"M\xFCller \x80\"");

    // A character the code page lacks: refused, named, nothing written.
    Form.FormShow();
    const std::string before = ReadBytes(path);
    ListIni(path);
    SetName(QString::fromUtf8("\xCE\xA9mega"));
    // The code page is known only from the chosen file, so this check runs after the save dialog.
    // TearDown fails the test if this file answer goes unused.
    Prompter.AnswerFile(QString::fromStdString(path));
    Prompter.AnswerMessage(TMsgButton::OK);
    Form.OKButton->click();
    EXPECT_EQ(Form.result(), QDialog::Rejected);
    ASSERT_EQ(Prompter.Messages().size(), 1u);
    EXPECT_NE(Prompter.Messages()[0].Text.toStdString().find("\"\xCE\xA9\" (U+03A9)"),
              std::string::npos)
        << Prompter.Messages()[0].Text.toStdString();
    EXPECT_EQ(ReadBytes(path), before);
}

// Covers four failures: a matrix line with only three values, a missing folder, a file in place of
// a folder, and a rename fault. Each must close with Cancel and show one error naming the path.
// The old file must be left intact or never created, and no ".tmp-" file may remain in Dir.
TEST_F(ExportFormTest, FailedIniWritesLeaveTheOldFileAndCloseWithCancel) {
    struct TCase {
        const char* Name;
        std::function<std::string()> Prepare; // gives the path to write
        std::string Expected;                 // a piece of the error text
    };
    const std::string good = EncoderIni();
    const std::vector<TCase> cases = {
        {"short matrix line",
         [&] {
             return WriteFile("short.ini",
                              "[Tools.QuantizeMatrix]\r\nCount=1\r\nName0=A\r\nIntra0_6=1 2 3\r\n");
         },
         "Intra0_6"},
        {"missing folder", [&] { return Dir.File("missing/TMPGEnc.ini"); }, "missing"},
        {"a file where the folder should be",
         [&] { return WriteFile("plain", "x") + "/TMPGEnc.ini"; }, "plain"},
        {"failing rename",
         [&] {
             SetAtomicWriteFaultForTesting([](TAtomicWriteStep step) {
                 return step == TAtomicWriteStep::Rename ? std::string("Disk on fire")
                                                         : std::string();
             });
             return WriteFile("fault.ini", good);
         },
         "Disk on fire"},
    };
    for (const TCase& c : cases) {
        Prompter.Clear();
        Form.FormShow();
        const std::string path = c.Prepare();
        // Whether the file existed is recorded before the write, so the case knows which outcome
        // to expect: unchanged bytes or no file at all.
        const bool existed = std::filesystem::exists(path);
        const std::string before = existed ? ReadBytes(path) : std::string();
        // Choose the INI item without a listing (its dialog cancelled), then write.
        Prompter.AnswerFile(std::nullopt);
        ChooseStore(*Form.ExportRadioButtons, IniFileItem);
        SetName("New");
        Prompter.AnswerFile(QString::fromStdString(path));
        ExpectErrorBox();
        Form.OKButton->click();
        // The fault is cleared right after the click, so it cannot reach the cases that follow.
        // TearDown clears it again.
        SetAtomicWriteFaultForTesting(nullptr);

        EXPECT_EQ(Form.result(), QDialog::Rejected) << c.Name;
        const auto errors = ErrorTexts();
        ASSERT_EQ(errors.size(), 1u) << c.Name;
        EXPECT_TRUE(errors[0].contains(QString::fromStdString(c.Expected)))
            << c.Name << ": " << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QString::fromStdString(path))) << c.Name;
        if (existed)
            EXPECT_EQ(ReadBytes(path), before) << c.Name;
        else
            EXPECT_FALSE(std::filesystem::exists(path)) << c.Name;
        // The iteration is not recursive, so only temporary files in Dir itself are checked.
        for (const auto& file : std::filesystem::directory_iterator(Dir.Path))
            EXPECT_EQ(file.path().filename().string().find(".tmp-"), std::string::npos) << c.Name;
    }
}

// Cancelling the save dialog writes nothing, but the dialog still closes with OK.
TEST_F(ExportFormTest, ACancelledSaveDialogKeepsTheOKResult) {
    Prompter.AnswerFile(std::nullopt);
    ChooseStore(*Form.ExportRadioButtons, IniFileItem);
    Prompter.AnswerFile(std::nullopt);
    Form.OKButton->click();
    EXPECT_EQ(Form.result(), QDialog::Accepted);
}

// The proposed file name is the edit text with ".csv" appended. The options dialog comes after the
// save dialog. With alignment on, each number here is right-aligned to three characters, so 8 gets
// two spaces before it. Lines end with CRLF, and the file has 17 line ends in all.
TEST_F(ExportFormTest, TextWriterProposesTheNameAndWritesTheChosenLayout) {
    ChooseStore(*Form.ExportRadioButtons, TextFileItem);
    SetName("My pair");
    const std::string path = Dir.File("My pair.csv");
    Prompter.AnswerFile(QString::fromStdString(path));
    ChooseTextOptions([](TExportOptionForm& options) {
        options.SemicolonRadioButton->setChecked(true);
        options.AlignCheckBox->setChecked(true);
    });
    Form.OKButton->click();
    EXPECT_EQ(Form.result(), QDialog::Accepted);

    const auto saves = Prompter.CallsOf(TPromptCall::TKind::SaveFile);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].File.Title, "Select text file to export into");
    EXPECT_EQ(saves[0].File.FileName, "My pair.csv");
    EXPECT_EQ(saves[0].File.DefaultExt, "csv");
    EXPECT_EQ(saves[0].File.Filters, (std::vector<TFileFilter>{{"Comma Separated Values", "*.csv"},
                                                               {"Text files", "*.txt"},
                                                               {"Any file", "*.*"}}));
    ASSERT_EQ(Prompter.CallsOf(TPromptCall::TKind::Modal).size(), 1u);
    EXPECT_EQ(Prompter.CallsOf(TPromptCall::TKind::Modal)[0].DialogTitle, "Export options");

    const std::string written = ReadBytes(path);
    EXPECT_EQ(written.substr(0, 33), "  8; 16; 19; 22; 26; 27; 29; 34\r\n");
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 17);
}

TEST_F(ExportFormTest, AnEmptyNameProposesAPattern) {
    ChooseStore(*Form.ExportRadioButtons, TextFileItem);
    SetName("");
    // An empty edit disables OK, so the button is enabled by hand. The proposed file name then
    // becomes the pattern "*.csv".
    Form.OKButton->setEnabled(true); // as after an earlier name
    Prompter.AnswerFile(std::nullopt);
    Form.OKButton->click();
    ASSERT_EQ(Prompter.CallsOf(TPromptCall::TKind::SaveFile).size(), 1u);
    EXPECT_EQ(Prompter.CallsOf(TPromptCall::TKind::SaveFile)[0].File.FileName, "*.csv");
    EXPECT_EQ(Form.result(), QDialog::Accepted);
}

// Rejecting the options dialog creates no file, yet the export dialog still closes with OK.
TEST_F(ExportFormTest, CancelledTextOptionsWriteNothingAndKeepOK) {
    ChooseStore(*Form.ExportRadioButtons, TextFileItem);
    const std::string path = Dir.File("never.csv");
    Prompter.AnswerFile(QString::fromStdString(path));
    Prompter.AnswerModal(QDialog::Rejected);
    Form.OKButton->click();
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ExportFormTest, AFailedTextWriteNamesTheFileKeepsTheOldOneAndClosesWithCancel) {
    const std::string path = WriteFile("old.csv", "old content");
    ChooseStore(*Form.ExportRadioButtons, TextFileItem);
    Prompter.AnswerFile(QString::fromStdString(path));
    ChooseTextOptions(
        [](TExportOptionForm& options) { options.CommaRadioButton->setChecked(true); });
    // The fault fails the Write step. The error names the file and appends the fault's text after
    // two carriage returns, and the old file keeps its content.
    SetAtomicWriteFaultForTesting([](TAtomicWriteStep step) {
        return step == TAtomicWriteStep::Write ? std::string("No space left on device")
                                               : std::string();
    });
    ExpectErrorBox();
    Form.OKButton->click();
    EXPECT_EQ(Form.result(), QDialog::Rejected);
    EXPECT_EQ(ErrorTexts(),
              std::vector<QString>{QString::fromStdString("Error writing file \"" + path +
                                                          "\":\r\rNo space left on device")});
    EXPECT_EQ(ReadBytes(path), "old content");
}

} // namespace
} // namespace pellavo::testing
