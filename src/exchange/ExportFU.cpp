/*
 * The export dialog: a radio group chooses a store (a registry edition, an INI file or a text
 * file), a lister fills the editable combo box with that store's entry names, and OK runs the
 * matching writer, which writes Matrices under the combo box's edit text. Entries wraps the combo
 * box, so listing and clearing go through it, while the OK button's enabled state is recomputed
 * from the edit text by ExportComboBoxChange. The main window sets Matrices and EntryName before
 * each showing. FormShow then clears the store choice and offers EntryName again. Each writer
 * reports its own failures and gives a TWriterEnd, which OKButtonClick turns into Accepted or
 * Rejected.
 */
#include "exchange/ExportFU.h"

#include "core/formats/DelimitedText.h"
#include "core/formats/MatrixFile.h"
#include "core/io/AtomicFile.h"
#include "core/stores/IniFileWrite.h"
#include "core/stores/IniMatrixStore.h"
#include "core/stores/RegistryStore.h"
#include "exchange/ExpOptFU.h"
#include "platform/FileNames.h"

#include "exchange/ExchangeShared.h"
#include <QButtonGroup>
#include <QComboBox>

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>

namespace pellavo {

namespace {
const char* const TextExportTitle = "Select text file to export into";
const char* const ReadOnlyQuestion = "This entry is a program's default, and therefore "
                                     "read-only.\rDo you still want to overwrite it?";

// Turns the path into a std::string for the shared message builder and turns the message back into
// a QString for the prompter.
QString ReadError(const QString& path, const std::string& cause) {
    return QString::fromStdString(ReadErrorMessage(path.toStdString(), cause));
}

// Like ReadError, for failures while writing or while planning a write.
QString WriteError(const QString& path, const std::string& cause) {
    return QString::fromStdString(WriteErrorMessage(path.toStdString(), cause));
}
} // namespace

// Entries is bound to *ExportComboBox, so the combo box must exist first. It does, because
// ExportComboBox is declared before Entries in the class, and members are initialised in
// declaration order whatever the order of this list.
TExportForm::TExportForm(TPrompter& prompter, TExportOptionForm& exportOptions,
                         TRegistryStoreApi* registryStore, QWidget* parent)
    : QDialog(parent), ExportComboBox(new QComboBox(this)), Prompter(prompter),
      ExportOptions(exportOptions), RegistryStore(registryStore), Entries(*ExportComboBox) {
    SetUpToolDialog(*this, "ExportForm", "Export", {217, 233});

    ExportRadioGroup = new QGroupBox(" Export to ", this);
    SetCaptionOnFrame(*ExportRadioGroup);
    ExportRadioGroup->setObjectName("ExportRadioGroup");
    ExportRadioGroup->setGeometry(8, 8, 201, 153);
    ExportRadioButtons = AddStoreItems(*ExportRadioGroup, "ExportRadioGroupItem");
    // Switching buttons emits idToggled twice, once unchecked for the old one and once checked for
    // the new one. Acting only on the checked call runs the lister once per choice.
    connect(ExportRadioButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            ExportRadioGroupClick();
    });

    ExportComboBox->setObjectName("ExportComboBox");
    ExportComboBox->setGeometry(8, 168, 201, 21);
    ExportComboBox->setEditable(true);
    ExportComboBox->setInsertPolicy(QComboBox::NoInsert);
    // The writers use the text as typed: no completion may turn "New" into a listed "Newer".
    ExportComboBox->setCompleter(nullptr);
    // Typing and picking an entry both change the edit text, so OK follows every change of the
    // name.
    connect(ExportComboBox, &QComboBox::editTextChanged, this, [this] { ExportComboBoxChange(); });

    const TDialogButtons buttons =
        AddDialogButtons(*this, {8, 200, 97, 25}, {112, 200, 97, 25}, [this] { OKButtonClick(); });
    OKButton = buttons.OK;
    CancelButton = buttons.Cancel;
    SetExchangeTabOrder(*ExportRadioButtons, *ExportComboBox, buttons);
    // OK stays off until a store is chosen and the name is not empty.
    OKButton->setEnabled(false);

    // Listing entries needs an existing INI file. Saving may name a new file, after a prompt to
    // create it.
    OpenDialog.Title = IniImportTitle;
    OpenDialog.FileMustExist = true;
    OpenDialog.PathMustExist = true;
    SaveDialog.Title = IniExportTitle;
    SaveDialog.PathMustExist = true;
    SaveDialog.CreatePrompt = true;
}

void TExportForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window.
    // Only a show from the program resets the choices the user made.
    if (!event->spontaneous())
        FormShow();
    CancelButton->setFocus();
}

void TExportForm::FormShow() {
    ClearStoreChoice(*ExportRadioButtons);
    Entries.Clear();
    OfferEntryName();
    OKButton->setEnabled(false);
}

int TExportForm::StoreItem() const {
    return ExportRadioButtons->checkedId();
}

// No item selected, and the document's name in the edit, without running the change handler.
void TExportForm::OfferEntryName() {
    const QSignalBlocker block(ExportComboBox);
    // Index -1 unties the edit from any listed entry. The blocker keeps setEditText from running
    // ExportComboBoxChange, so the caller decides the state of OK.
    ExportComboBox->setCurrentIndex(-1);
    ExportComboBox->setEditText(EntryName);
}

// A lister that gives false skips the change handler, so OK stays disabled as the lister left it.
// The text-file choice lists nothing and offers EntryName, and the change handler then enables OK
// if that name is not empty.
void TExportForm::ExportRadioGroupClick() {
    const int item = StoreItem();
    bool runChange = true;
    if (IsRegistryItem(item)) {
        runChange = ReadRegistry(IsRetailItem(item), IsPremiereItem(item));
    } else if (item == IniFileItem) {
        runChange = ReadINI();
    } else if (item == TextFileItem) {
        Entries.Clear();
        OfferEntryName();
    }
    if (runChange)
        ExportComboBoxChange();
}

void TExportForm::ExportComboBoxChange() {
    // For example, an empty EntryName with the text file chosen leaves OK disabled until a name is
    // typed.
    OKButton->setEnabled(!ExportComboBox->currentText().isEmpty());
}

void TExportForm::OKButtonClick() {
    const TWriterEnd end = Run(StoreItem());
    // A failed write or a declined overwrite closes with Rejected, so the caller can tell it from
    // success.
    done(end == TWriterEnd::CloseWithOK ? QDialog::Accepted : QDialog::Rejected);
}

TWriterEnd TExportForm::Run(int item) {
    if (IsRegistryItem(item))
        return WriteRegistry(IsRetailItem(item), IsPremiereItem(item));
    if (item == IniFileItem)
        return WriteINI();
    if (item == TextFileItem)
        return WriteCSV();
    return TWriterEnd::CloseWithOK; // no store chosen: nothing to write
}

bool TExportForm::ReadRegistry(bool retail, bool premiere) {
    // OK is disabled before listing. Without a store the error is shown and true is returned, so
    // the change handler sets OK from whatever text the edit already holds.
    OKButton->setEnabled(false);
    Entries.Clear();
    if (!RegistryStore) {
        Prompter.Error(RegistryStoreMissing);
        return true;
    }
    TRegistryListResult listed = RegistryStore->List(retail, premiere);
    // The entries found before a failure are kept in the list even when listing stopped early.
    Entries.Add(std::move(listed.Entries));
    if (listed.Ok()) {
        OfferEntryName();
        return true;
    }
    return ReportListFailure(Prompter, listed);
}

bool TExportForm::ReadINI() {
    OKButton->setEnabled(false);
    PrepareFileDialog(OpenDialog, IniImportTitle, "TMPGEnc.ini", IniFilter);
    const auto path = Prompter.OpenFile(OpenDialog);
    // A cancelled file dialog is no failure: list and edit stay as they were, and the change
    // handler runs.
    if (!path)
        return true;

    const TIniLoadResult loaded = LoadIniFile(FileNameBytes(*path));
    if (!loaded.Ok) {
        Prompter.Error(ReadError(*path, loaded.Error));
        return false;
    }
    TIniEntriesResult read = ReadIniEntries(loaded.Document);
    // A file without an entry count changes neither the list nor the edit.
    if (!read.HasCount)
        return true;
    Entries.Clear();
    Entries.Add(std::move(read.Entries));
    OfferEntryName();
    // The entries read before the error stay listed, and the name is still offered, but false
    // keeps the change handler from running.
    if (read.Error) {
        Prompter.Error(ReadError(*path, *read.Error));
        return false;
    }
    // OK is enabled here without the change handler; the click handler then recomputes it from the
    // edit text.
    OKButton->setEnabled(true);
    return true;
}

TWriterEnd TExportForm::WriteRegistry(bool retail, bool premiere) {
    if (!RegistryStore) {
        Prompter.Error(RegistryStoreMissing);
        return TWriterEnd::CloseWithCancel;
    }
    const TRegistryStoreResult written =
        RegistryStore->Write(retail, premiere, ExportComboBox->currentText().toStdString(),
                             Matrices, [this] { return AllowLargeValues(); });
    // Declining the warning is the user's choice, no failure.
    if (written.Ok() || written.FailedAt == TRegistryStoreResult::TStep::Declined)
        return TWriterEnd::CloseWithOK;
    Prompter.Error(QString::fromStdString(written.Error));
    return TWriterEnd::CloseWithCancel;
}

bool TExportForm::AllowLargeValues() {
    // Only Ignore lets the write go on; Abort, or any other answer, gives false.
    return Prompter.ShowMessage(TMsgKind::Warning, QString::fromUtf8(LargeValueWarning),
                                {TMsgButton::Abort, TMsgButton::Ignore}) == TMsgButton::Ignore;
}

TWriterEnd TExportForm::WriteINI() {
    // Refused before a file is chosen: no file could take such a name.
    if (const auto problem = UnwritableIniName(ExportComboBox->currentText().toStdString())) {
        Prompter.Error(QString::fromStdString(*problem));
        return TWriterEnd::CloseWithCancel;
    }
    PrepareFileDialog(SaveDialog, IniExportTitle, "TMPGEnc.ini", IniFilter, "ini");
    const auto path = Prompter.SaveFile(SaveDialog);
    // Cancelling the save dialog writes nothing and still closes with OK, as TWriterEnd describes.
    if (!path)
        return TWriterEnd::CloseWithOK;

    const TIniFileWriteResult written =
        WriteIniEntryToFile(FileNameBytes(*path), ExportComboBox->currentText().toStdString(),
                            Matrices, [this] { return Prompter.Confirm(ReadOnlyQuestion); });
    using TStep = TIniFileWriteResult::TStep;
    // The switch covers every step, so reaching the end means nothing failed.
    switch (written.FailedAt) {
    case TStep::None:
        break;
    case TStep::Read:
        Prompter.Error(ReadError(*path, written.Error));
        return TWriterEnd::CloseWithCancel;
    case TStep::Declined:
        return TWriterEnd::CloseWithCancel;
    case TStep::Plan: // the list cannot be read back whole, so nothing is written
    case TStep::Write:
        Prompter.Error(WriteError(*path, written.Error));
        return TWriterEnd::CloseWithCancel;
    }
    return TWriterEnd::CloseWithOK;
}

TWriterEnd TExportForm::WriteCSV() {
    const QString name = ExportComboBox->currentText();
    PrepareFileDialog(SaveDialog, TextExportTitle,
                      name.isEmpty() ? QStringLiteral("*.csv") : name + ".csv", TextFilter, "csv");
    const auto path = Prompter.SaveFile(SaveDialog);
    if (!path)
        return TWriterEnd::CloseWithOK;
    // The options are asked for after the file. Rejecting them writes nothing and closes with OK.
    if (Prompter.RunModal(ExportOptions) != QDialog::Accepted)
        return TWriterEnd::CloseWithOK;

    // The whole text is built from the options' present layout first, then written in a single
    // call.
    const std::string text = FormatDelimitedPair(Matrices, ExportOptions.GetLayout());
    const TWriteResult written = WriteFileAtomically(FileNameBytes(*path), text);
    if (!written.Ok) {
        Prompter.Error(WriteError(*path, written.Error));
        return TWriterEnd::CloseWithCancel;
    }
    return TWriterEnd::CloseWithOK;
}

} // namespace pellavo
