/*
 * The import dialog: a radio group chooses a store, a reader fills a read-only combo box with the
 * store's entries and silently selects the first, and ImportComboBoxChange copies the selected
 * entry's pair and display name into Matrices and EntryName and enables OK. A reader that gives
 * false skips that copy. Selecting another entry by hand copies it at once. OK and Cancel only
 * close the dialog, and the main window then reads Matrices and EntryName, which keep their values
 * from one showing to the next.
 */
#include "exchange/ImportFU.h"

#include "core/formats/DelimitedText.h"
#include "core/formats/MatrixFile.h"
#include "core/stores/IniMatrixStore.h"
#include "core/stores/RegistryStore.h"
#include "exchange/ImpOptFU.h"
#include "platform/FileNames.h"

#include "exchange/ExchangeShared.h"
#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>

#include <QGroupBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>

namespace pellavo {

namespace {
const char* const TextImportTitle = "Select text file to import from";
const char* const TextReadError = "Error reading file, probably no valid matrices.";
} // namespace

// Entries is bound to *ImportComboBox. ImportComboBox is declared before Entries, so it is created
// first.
TImportForm::TImportForm(TPrompter& prompter, TImportOptionsForm& importOptions,
                         TRegistryStoreApi* registryStore, QWidget* parent)
    : QDialog(parent), ImportComboBox(new QComboBox(this)), Prompter(prompter),
      ImportOptions(importOptions), RegistryStore(registryStore), Entries(*ImportComboBox) {
    SetUpToolDialog(*this, "ImportForm", "Import", {216, 225});

    ImportRadioGroup = new QGroupBox(" Import from ", this);
    SetCaptionOnFrame(*ImportRadioGroup);
    ImportRadioGroup->setObjectName("ImportRadioGroup");
    ImportRadioGroup->setGeometry(8, 8, 200, 145);
    ImportRadioButtons = AddStoreItems(*ImportRadioGroup, "ImportRadioGroupItem");
    connect(ImportRadioButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            ImportRadioGroupClick();
    });

    ImportComboBox->setObjectName("ImportComboBox");
    ImportComboBox->setGeometry(8, 160, 200, 21);
    // The combo box is not editable, so only listed entries can be chosen.
    ImportComboBox->setEditable(false);
    connect(ImportComboBox, &QComboBox::currentIndexChanged, this,
            [this] { ImportComboBoxChange(); });

    const TDialogButtons buttons = AddDialogButtons(*this, {8, 192, 97, 25}, {112, 192, 96, 25});
    OKButton = buttons.OK;
    CancelButton = buttons.Cancel;
    SetExchangeTabOrder(*ImportRadioButtons, *ImportComboBox, buttons);
    OKButton->setEnabled(false);

    OpenDialog.Title = IniImportTitle;
    OpenDialog.FileMustExist = true;
    OpenDialog.PathMustExist = true;
}

void TImportForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show from the program resets the dialog; a window-system show keeps the present
    // choices.
    if (!event->spontaneous())
        FormShow();
    CancelButton->setFocus();
}

void TImportForm::FormShow() {
    ClearStoreChoice(*ImportRadioButtons);
    Entries.Clear();
    {
        const QSignalBlocker block(ImportComboBox);
        ImportComboBox->setCurrentIndex(-1);
    }
    OKButton->setEnabled(false);
}

int TImportForm::StoreItem() const {
    return ImportRadioButtons->checkedId();
}

void TImportForm::ImportRadioGroupClick() {
    const int item = StoreItem();
    bool runChange = true;
    // A false result means an unexpected failure was already shown, and the change handler is
    // skipped.
    if (IsRegistryItem(item))
        runChange = ReadRegistry(IsRetailItem(item), IsPremiereItem(item));
    else if (item == IniFileItem)
        runChange = ReadINI();
    else if (item == TextFileItem)
        runChange = ReadCSV();
    if (runChange)
        ImportComboBoxChange();
}

void TImportForm::ImportComboBoxChange() {
    const TMatrixEntry* entry = Entries.Selected();
    // With nothing selected, the results of the last selection and the state of OK stay as they
    // were.
    if (!entry)
        return;
    Matrices = entry->Pair;
    EntryName = EntryDisplayName(*entry);
    OKButton->setEnabled(true);
}

// The first entry is selected without signals. The caller's change handler then copies it, so the
// copy happens once.
void TImportForm::SelectFirstEntry() {
    if (Entries.Count() == 0)
        return;
    const QSignalBlocker block(ImportComboBox);
    ImportComboBox->setCurrentIndex(0);
}

bool TImportForm::ReadRegistry(bool retail, bool premiere) {
    Entries.Clear();
    if (!RegistryStore) {
        Prompter.Error(RegistryStoreMissing);
        // Without a store the list is left empty; the change handler then finds no selection and
        // does nothing.
        return true;
    }
    TRegistryListResult listed = RegistryStore->List(retail, premiere);
    Entries.Add(std::move(listed.Entries));
    if (listed.Ok()) {
        SelectFirstEntry();
        return true;
    }
    return ReportListFailure(Prompter, listed);
}

bool TImportForm::ReadINI() {
    PrepareFileDialog(OpenDialog, IniImportTitle, "TMPGEnc.ini", IniFilter);
    const auto path = Prompter.OpenFile(OpenDialog);
    if (!path)
        return true;

    const TIniLoadResult loaded = LoadIniFile(FileNameBytes(*path));
    if (!loaded.Ok) {
        Prompter.Error(QString::fromStdString(ReadErrorMessage(path->toStdString(), loaded.Error)));
        return false;
    }
    TIniEntriesResult read = ReadIniEntries(loaded.Document);
    // A file without an entry count leaves the list as it was.
    if (!read.HasCount)
        return true;
    Entries.Clear();
    Entries.Add(std::move(read.Entries));
    SelectFirstEntry();
    // The entries read before the error are listed and the first is selected, but false keeps it
    // from being copied into the results.
    if (read.Error) {
        Prompter.Error(QString::fromStdString(ReadErrorMessage(path->toStdString(), *read.Error)));
        return false;
    }
    return true;
}

bool TImportForm::ReadCSV() {
    PrepareFileDialog(OpenDialog, TextImportTitle, "*.csv", TextFilter);
    const auto path = Prompter.OpenFile(OpenDialog);
    if (!path)
        return true;
    // The options are asked for after the file. Cancelling them leaves the list untouched.
    if (Prompter.RunModal(ImportOptions) != QDialog::Accepted)
        return true;

    // The list is cleared before reading. A failed read therefore leaves it empty, and returning
    // true lets the change handler find no selection.
    Entries.Clear();
    const TDelimitedReadResult read =
        ReadDelimitedFile(FileNameBytes(*path), ImportOptions.GetSeparators());
    if (!read.Ok) {
        Prompter.Error(TextReadError);
        return true;
    }
    TMatrixEntry entry;
    // The entry is named after the file without its folder: "/x/clip.csv" becomes "clip.csv".
    entry.Name = QFileInfo(*path).fileName().toStdString();
    entry.Pair = read.Pair;
    // The results and OK are set here directly; the change handler then copies the same selected
    // entry again.
    Matrices = read.Pair;
    EntryName = QFileInfo(*path).fileName();
    std::vector<TMatrixEntry> one;
    one.push_back(std::move(entry));
    Entries.Add(std::move(one));
    SelectFirstEntry();
    OKButton->setEnabled(true);
    return true;
}

} // namespace pellavo
