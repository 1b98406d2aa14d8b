// The import dialog: store items, the entry list and its OK rules, and the three readers.
#include "ExchangeFixture.h"

#include <QGroupBox>
#include <QRadioButton>

namespace pellavo::testing {
namespace {

// The import form is built on the shared scripted prompter, its own options dialog and the fake
// registry store. Every file prompt, modal dialog and registry listing the form makes is therefore
// answered from the test.
class ImportFormTest : public ExchangeTest {
protected:
    TImportOptionsForm Options;
    // Options is declared before Form, and members are built in declaration order, so the options
    // dialog exists when Form takes its reference.
    TImportForm Form{Prompter, Options, &Registry};

    // Showing the form before each test resets it: no store item is chosen and OK is disabled, as
    // FormShowResetsEverything checks.
    void SetUp() override { Form.FormShow(); }

    // Choosing the INI item asks for the file at once, so the path answer must be queued before
    // the radio click. errorFollows also queues the acceptance of one error box. The path is
    // returned so that tests can look for it in error texts.
    QString ChooseIni(const std::string& content, bool errorFollows = false) {
        const std::string path = WriteFile("TMPGEnc.ini", content);
        Prompter.AnswerFile(QString::fromStdString(path));
        if (errorFollows)
            ExpectErrorBox();
        ChooseStore(*Form.ImportRadioButtons, IniFileItem);
        return QString::fromStdString(path);
    }

    // A text-file item makes two prompts in order: the file dialog, then the modal options dialog,
    // which AcceptModal accepts with its defaults. An error box, if expected, comes after both.
    void ChooseText(const std::string& content, const std::string& name = "matrices.csv",
                    bool errorFollows = false) {
        Prompter.AnswerFile(QString::fromStdString(WriteFile(name, content)));
        AcceptModal();
        if (errorFollows)
            ExpectErrorBox();
        ChooseStore(*Form.ImportRadioButtons, TextFileItem);
    }
};

TEST_F(ImportFormTest, ControlsStandWhereTheyBelong) {
    EXPECT_EQ(Form.objectName(), "ImportForm");
    EXPECT_EQ(Form.windowTitle(), "Import");
    EXPECT_EQ(Form.size(), QSize(216, 225));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(Form.minimumSize(), Form.maximumSize());
    EXPECT_TRUE(Form.windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(Form.ImportRadioGroup->title(), " Import from ");
    EXPECT_EQ(Form.ImportRadioGroup->geometry(), QRect(8, 8, 200, 145));
    EXPECT_EQ(Form.ImportComboBox->geometry(), QRect(8, 160, 200, 21));
    EXPECT_FALSE(Form.ImportComboBox->isEditable());
    EXPECT_EQ(Form.OKButton->geometry(), QRect(8, 192, 97, 25));
    EXPECT_EQ(Form.OKButton->text(), "OK");
    EXPECT_TRUE(Form.OKButton->isDefault());
    EXPECT_EQ(Form.CancelButton->geometry(), QRect(112, 192, 96, 25));
    EXPECT_EQ(Form.CancelButton->text(), "Cancel");
    for (const char* name : {"ImportRadioGroup", "ImportComboBox", "OKButton", "CancelButton"})
        EXPECT_NE(Form.findChild<QWidget*>(name), nullptr) << name;

    // Button ids 0 to 5 follow this list. The edition test below relies on it by choosing ids 0 to
    // 3 by number.
    const QStringList expected = {
        "CCE SP Trial 2.62+ registry",  "CCE SP Trial for Premiere registry",
        "CCE SP Retail 2.62+ registry", "CCE SP Retail for Premiere registry",
        "TMPGEnc (Plus) INI file",      "Text (Comma Separated Values)"};
    ASSERT_EQ(Form.ImportRadioButtons->buttons().size(), 6);
    int previousTop = 0;
    // Each item must start below the one before and end inside the group box, so no two overlap
    // and none is clipped.
    for (int i = 0; i < 6; ++i) {
        QAbstractButton* item = Form.ImportRadioButtons->button(i);
        EXPECT_EQ(item->text(), expected[i]);
        EXPECT_GT(item->y(), previousTop);
        EXPECT_LE(item->geometry().bottom(), Form.ImportRadioGroup->height());
        previousTop = item->y();
    }
}

// Cancel has the focus at first because OK is still disabled and cannot take it.
TEST_F(ImportFormTest, TabFollowsTheControlsAndEntersTheGroupAtItsChoice) {
    ShowActive(Form);
    ASSERT_EQ(QApplication::focusWidget(), Form.CancelButton);
    // Nothing chosen: the group is entered on its first item, and a Space there chooses a
    // registry, never the text file that would ask for a file at once.
    EXPECT_EQ(FocusPath(Form.CancelButton, 3),
              QStringList({"CCE SP Trial 2.62+ registry", "ImportComboBox", "CancelButton"}));
    EXPECT_EQ(FocusPath(Form.ImportComboBox, 1, true),
              QStringList({"CCE SP Trial 2.62+ registry"}));
    // A registry item lists its entries as soon as it is chosen, so the fake store's list must be
    // set before the Space key chooses one.
    Registry.Listed = {Entry("One", 1)};
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(Form.StoreItem(), TrialRegistryItem);

    // Once an item is chosen, Tab enters the group on that item, and the now-enabled OK joins the
    // path between the combo box and Cancel.
    ChooseStore(*Form.ImportRadioButtons, RetailRegistryItem);
    ASSERT_TRUE(Form.OKButton->isEnabled());
    EXPECT_EQ(FocusPath(Form.CancelButton, 4),
              QStringList(
                  {"CCE SP Retail 2.62+ registry", "ImportComboBox", "OKButton", "CancelButton"}));
    EXPECT_EQ(FocusPath(Form.ImportComboBox, 1, true),
              QStringList({"CCE SP Retail 2.62+ registry"}));

    // Showing the dialog again forgets the choice, and the group is entered on its first item.
    Form.FormShow();
    EXPECT_EQ(FocusPath(Form.CancelButton, 1), QStringList({"CCE SP Trial 2.62+ registry"}));
}

// After a registry choice has enabled OK, showing the form again clears the item, the combo box
// and OK.
TEST_F(ImportFormTest, FormShowResetsEverything) {
    Registry.Listed = {Entry("One", 1)};
    ChooseStore(*Form.ImportRadioButtons, TrialRegistryItem);
    ASSERT_TRUE(Form.OKButton->isEnabled());
    Form.FormShow();
    EXPECT_EQ(Form.StoreItem(), -1);
    EXPECT_EQ(Form.ImportComboBox->count(), 0);
    EXPECT_EQ(Form.ImportComboBox->currentText(), "");
    EXPECT_FALSE(Form.OKButton->isEnabled());
    // The results stay from one showing to the next.
    EXPECT_EQ(Form.EntryName, "One");
}

TEST_F(ImportFormTest, RegistryItemsAskTheirEditionsAndTakeTheFirstSortedEntryAtOnce) {
    // The store returns the entries unsorted. The expected order "alpha", "beta", "Gamma" shows
    // that the sort ignores case: a case-sensitive order would put "Gamma" first.
    Registry.Listed = {Entry("beta", 2), Entry("Gamma", 3), Entry("alpha", 1)};
    // Item index to (Retail, Premiere): 0 is trial, 1 trial for Premiere, 2 retail, 3 retail for
    // Premiere. For example, item 2 must ask with Retail true and Premiere false.
    const std::vector<std::pair<bool, bool>> editions = {
        {false, false}, {false, true}, {true, false}, {true, true}};
    for (int item = 0; item < 4; ++item) {
        ChooseStore(*Form.ImportRadioButtons, item);
        // Each choice makes exactly one more listing call, so Lists grows by one per item.
        ASSERT_EQ(Registry.Lists.size(), static_cast<std::size_t>(item + 1));
        EXPECT_EQ(Registry.Lists.back().Retail, editions[item].first) << item;
        EXPECT_EQ(Registry.Lists.back().Premiere, editions[item].second) << item;
    }
    EXPECT_EQ(ItemTexts(*Form.ImportComboBox), (QStringList{"alpha", "beta", "Gamma"}));
    EXPECT_EQ(Form.ImportComboBox->currentIndex(), 0);
    EXPECT_EQ(Form.EntryName, "alpha");
    // "alpha" is the entry made with 1, so the matrices come from the first sorted entry, not from
    // "beta", which the store listed first.
    EXPECT_EQ(Form.Matrices[100], 1);
    EXPECT_TRUE(Form.OKButton->isEnabled());

    // Choosing another item takes its entry, whatever place sorting gave it.
    Form.ImportComboBox->setCurrentIndex(2);
    EXPECT_EQ(Form.EntryName, "Gamma");
    EXPECT_EQ(Form.Matrices[0], 3);
}

TEST_F(ImportFormTest, AFailedStoreKeepsTheEarlierChoice) {
    Registry.Listed = {Entry("Chosen", 7)};
    ChooseStore(*Form.ImportRadioButtons, TrialRegistryItem);
    ASSERT_EQ(Form.EntryName, "Chosen");

    // An INI file without entries leaves the list as it was.
    ChooseIni("[Tools.QuantizeMatrix]\r\nCount=0\r\n");
    EXPECT_EQ(ItemTexts(*Form.ImportComboBox), QStringList{"Chosen"});

    // A registry edition that is not there empties the list; OK stays enabled.
    Registry.ListEnd = {TRegistryStoreResult::TStep::FindEdition,
                        "'CCE SP Retail' path does not exist in registry."};
    Registry.Listed.clear();
    ExpectErrorBox();
    ChooseStore(*Form.ImportRadioButtons, RetailRegistryItem);
    EXPECT_EQ(ErrorTexts(),
              std::vector<QString>{"'CCE SP Retail' path does not exist in registry."});
    EXPECT_EQ(Form.ImportComboBox->count(), 0);
    EXPECT_TRUE(Form.OKButton->isEnabled());
    EXPECT_EQ(Form.EntryName, "Chosen");
    EXPECT_EQ(Form.Matrices[0], 7);
}

TEST_F(ImportFormTest, AnUnhandledStoreErrorIsShownAndTheEntryIsNotTaken) {
    // An entry listed before the failure, plus a failure at the ReadValue step. Unlike
    // FindEdition, the error is shown with the listed entry left in the combo box but not
    // selected.
    Registry.Listed = {Entry("Listed before", 5)};
    Registry.ListEnd = {TRegistryStoreResult::TStep::ReadValue,
                        "Invalid data type for value 'Broken'."};
    ExpectErrorBox();
    ChooseStore(*Form.ImportRadioButtons, TrialPremiereRegistryItem);
    EXPECT_EQ(ErrorTexts(), std::vector<QString>{"Invalid data type for value 'Broken'."});
    EXPECT_EQ(ItemTexts(*Form.ImportComboBox), QStringList{"Listed before"});
    // Index -1 means no entry is selected, so nothing is taken: EntryName stays empty and OK stays
    // disabled.
    EXPECT_EQ(Form.ImportComboBox->currentIndex(), -1);
    EXPECT_EQ(Form.EntryName, "");
    EXPECT_FALSE(Form.OKButton->isEnabled());
}

TEST_F(ImportFormTest, WithoutARegistryStoreTheItemsSaySo) {
    // With a null registry store, every registry item shows this error instead of listing, and OK
    // stays disabled.
    TImportForm bare(Prompter, Options, nullptr);
    bare.FormShow();
    ExpectErrorBox();
    ChooseStore(*bare.ImportRadioButtons, RetailPremiereRegistryItem);
    EXPECT_EQ(ErrorTexts(), std::vector<QString>{"Registry store not available."});
    EXPECT_EQ(bare.ImportComboBox->count(), 0);
    EXPECT_FALSE(bare.OKButton->isEnabled());
}

TEST_F(ImportFormTest, IniEntriesAreListedSortedAndTheFirstIsTaken) {
    ChooseIni(EncoderIni());
    const auto dialogs = Prompter.CallsOf(TPromptCall::TKind::OpenFile);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].File.Title, "Select TMPGEnc INI file to import from");
    EXPECT_EQ(dialogs[0].File.FileName, "TMPGEnc.ini");
    EXPECT_EQ(dialogs[0].File.Filters,
              (std::vector<TFileFilter>{{"TMPGEnc (Plus) INI file", "TMPGEnc.ini"},
                                        {"INI files", "*.ini"},
                                        {"Any file", "*.*"}}));
    EXPECT_TRUE(dialogs[0].File.FileMustExist);
    EXPECT_TRUE(dialogs[0].File.DefaultExt.isEmpty());

    // The INI names are sorted ignoring case, as with the registry, and the first one's matrices
    // are taken at once.
    EXPECT_EQ(ItemTexts(*Form.ImportComboBox), (QStringList{"Alpha", "MPEG", "zeta"}));
    EXPECT_EQ(Form.EntryName, "Alpha");
    EXPECT_EQ(Form.Matrices[IntraOffset], 8);
    EXPECT_EQ(Form.Matrices[InterOffset + 7], 8);
    EXPECT_TRUE(Form.OKButton->isEnabled());
}

TEST_F(ImportFormTest, ACancelledIniDialogChangesNothing) {
    // A nullopt answer cancels the file dialog. Nothing is read, the list stays empty and OK stays
    // disabled.
    Prompter.AnswerFile(std::nullopt);
    ChooseStore(*Form.ImportRadioButtons, IniFileItem);
    EXPECT_EQ(Form.ImportComboBox->count(), 0);
    EXPECT_FALSE(Form.OKButton->isEnabled());
}

TEST_F(ImportFormTest, AnIniLineOfFewerThanEightNumbersIsReportedWithItsKey) {
    // The Intra1_2 line has three numbers where a row needs eight. The error names both the key
    // and the file path.
    const QString path = ChooseIni("[Tools.QuantizeMatrix]\r\nCount=2\r\nName0=Good\r\n"
                                   "Name1=Bad\r\nIntra1_2=1 2 3\r\n",
                                   true);
    const auto errors = ErrorTexts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains("Intra1_2")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(path)) << errors[0].toStdString();
    // The entry read before the bad line stays listed, but the combo's change handler did not run,
    // so no entry was taken.
    EXPECT_EQ(ItemTexts(*Form.ImportComboBox), QStringList{"Good"});
    // The change handler did not run: nothing was taken.
    EXPECT_EQ(Form.EntryName, "");
    EXPECT_FALSE(Form.OKButton->isEnabled());
}

TEST_F(ImportFormTest, AWindows1252NameIsShownReadably) {
    // The raw name byte must come back as the UTF-8 string expected below, so the reader converts
    // the name from the file's code page rather than taking the byte as UTF-8.
    ChooseIni("[Tools.QuantizeMatrix]\r\nCount=1\r\nName0=\"Caf\xE9\"\r\n");
    EXPECT_EQ(Form.EntryName, QString::fromUtf8("Caf\xC3\xA9"));
}

TEST_F(ImportFormTest, TextFileGivesOneEntryNamedAfterTheFile) {
    // A word line, then 16 rows of eight numbers: the first eight rows give the intra matrix, the
    // last eight the inter matrix. The intra rows mix ';', ',', space and tab, all in the default
    // set.
    std::string text = "intra\r\n";
    for (int row = 0; row < 16; ++row)
        text += row < 8 ? "8;16,19 22\t26 27 29 34\r\n" : "16 16 16 16 16 16 16 16\r\n";
    ChooseText(text, "mpeg.csv");

    const auto dialogs = Prompter.CallsOf(TPromptCall::TKind::OpenFile);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].File.Title, "Select text file to import from");
    // The text-file dialog proposes "*.csv" as its file name, where the INI dialog proposes
    // "TMPGEnc.ini".
    EXPECT_EQ(dialogs[0].File.FileName, "*.csv");
    EXPECT_EQ(dialogs[0].File.Filters,
              (std::vector<TFileFilter>{{"Comma Separated Values", "*.csv"},
                                        {"Text files", "*.txt"},
                                        {"Any file", "*.*"}}));
    const auto modals = Prompter.CallsOf(TPromptCall::TKind::Modal);
    ASSERT_EQ(modals.size(), 1u);
    EXPECT_EQ(modals[0].DialogTitle, "Import options");

    // A text file gives a single entry named after the file and takes it at once.
    EXPECT_EQ(ItemTexts(*Form.ImportComboBox), QStringList{"mpeg.csv"});
    EXPECT_EQ(Form.ImportComboBox->currentIndex(), 0);
    EXPECT_EQ(Form.EntryName, "mpeg.csv");
    // Index 1 is the second number of the first row, 16. The first inter byte is the first number
    // of row 9, also 16.
    EXPECT_EQ(Form.Matrices[1], 16);
    EXPECT_EQ(Form.Matrices[InterOffset], 16);
    EXPECT_TRUE(Form.OKButton->isEnabled());
}

TEST_F(ImportFormTest, AnUnreadableTextFileKeepsTheEarlierResults) {
    Registry.Listed = {Entry("Earlier", 9)};
    ChooseStore(*Form.ImportRadioButtons, TrialRegistryItem);

    // Eight numbers in one row are far short of sixteen rows, so reading fails with the generic
    // message.
    ChooseText("1 2 3 4 5 6 7 8\r\n", "one-row.csv", true); // one row of sixteen
    EXPECT_EQ(ErrorTexts(),
              std::vector<QString>{"Error reading file, probably no valid matrices."});
    // The failed read empties the combo box, but the registry entry taken before keeps its name
    // and matrices, and OK stays enabled.
    EXPECT_EQ(Form.ImportComboBox->count(), 0);
    EXPECT_EQ(Form.EntryName, "Earlier");
    EXPECT_EQ(Form.Matrices[0], 9);
    EXPECT_TRUE(Form.OKButton->isEnabled());
}

TEST_F(ImportFormTest, TheSeparatorsOfTheOptionsAreUsed) {
    std::string text;
    for (int row = 0; row < 16; ++row)
        text += "1|2|3|4|5|6|7|8\n";
    Prompter.AnswerFile(QString::fromStdString(WriteFile("bars.txt", text)));
    // The options dialog is accepted with '|' added through Others. Without it, "1|2|...|8" would
    // not split into eight values.
    AcceptModal([](QDialog& dialog) {
        auto& options = static_cast<TImportOptionsForm&>(dialog);
        options.OthersCheckBox->setChecked(true);
        options.OthersEdit->setText("|");
    });
    ChooseStore(*Form.ImportRadioButtons, TextFileItem);
    EXPECT_TRUE(ErrorTexts().empty());
    // Index 7 is the eighth value of the first row, 8.
    EXPECT_EQ(Form.Matrices[7], 8);
}

TEST_F(ImportFormTest, CancelledOptionsChangeNothing) {
    // The file is empty and would fail to read. Since no message appears at all, rejecting the
    // options stopped the import before the file was read.
    Prompter.AnswerFile(QString::fromStdString(WriteFile("m.csv", "")));
    Prompter.AnswerModal(QDialog::Rejected);
    ChooseStore(*Form.ImportRadioButtons, TextFileItem);
    EXPECT_TRUE(Prompter.Messages().empty());
    EXPECT_FALSE(Form.OKButton->isEnabled());
}

TEST_F(ImportFormTest, ButtonsCloseWithTheirResults) {
    // An entry is taken first so that OK is enabled and its click can accept the dialog.
    Registry.Listed = {Entry("One", 1)};
    ChooseStore(*Form.ImportRadioButtons, TrialRegistryItem);
    Form.OKButton->click();
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    Form.CancelButton->click();
    EXPECT_EQ(Form.result(), QDialog::Rejected);
}

} // namespace
} // namespace pellavo::testing
