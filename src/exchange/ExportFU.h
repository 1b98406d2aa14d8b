#pragma once
// "Export": choose a store, name an entry (existing or new) and write the document's pair.

#include "core/model/Matrix.h"
#include "exchange/ExchangeShared.h"
#include "platform/Prompter.h"

#include <QDialog>
#include <QString>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPushButton;

namespace pellavo {

class TExportOptionForm;
class TRegistryStoreApi;

// How a writer wants the export dialog to close. A failed write closes it with Cancel, so the
// main window does not sound its success beep; so does declining to overwrite a read-only
// entry. A cancelled file dialog or an Abort at a warning keep the OK result.
enum class TWriterEnd { CloseWithOK, CloseWithCancel };

class TExportForm : public QDialog {
    Q_OBJECT
public:
    TExportForm(TPrompter& prompter, TExportOptionForm& exportOptions,
                TRegistryStoreApi* registryStore, QWidget* parent = nullptr);

    void SetRegistryStore(TRegistryStoreApi* registryStore) { RegistryStore = registryStore; }

    // Inputs, set by the main window before each showing.
    TMatrixPair Matrices{};
    QString EntryName;

    // Resets the dialog; runs at every showing (the main window may also call it first).
    void FormShow();
    void ExportRadioGroupClick();
    void ExportComboBoxChange();
    // Runs the writer of the chosen store, then closes the dialog.
    void OKButtonClick();

    // The listers fill the list with the store's names, select none and offer EntryName. They
    // give false after a failure they did not expect (reported as an error box).
    bool ReadRegistry(bool retail, bool premiere);
    bool ReadINI();

    // The writers write Matrices under the edit text of the combo box.
    TWriterEnd WriteRegistry(bool retail, bool premiere);
    // The warning before a pair with values above 127 is written; true to write it anyway.
    bool AllowLargeValues();
    TWriterEnd WriteINI();
    TWriterEnd WriteCSV();

    // The selected store item, -1 for none.
    [[nodiscard]] int StoreItem() const;

    QGroupBox* ExportRadioGroup = nullptr;
    QButtonGroup* ExportRadioButtons = nullptr;
    QComboBox* ExportComboBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    TFileDialogSettings OpenDialog;
    TFileDialogSettings SaveDialog;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TPrompter& Prompter;
    TExportOptionForm& ExportOptions;
    TRegistryStoreApi* RegistryStore;
    TEntryComboList Entries;

    void OfferEntryName();
    [[nodiscard]] TWriterEnd Run(int item);
};

} // namespace pellavo
