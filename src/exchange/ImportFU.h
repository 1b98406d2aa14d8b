#pragma once
// "Import": choose a store, pick one of its named pairs, hand it to the main window.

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

class TImportOptionsForm;
class TRegistryStoreApi;

class TImportForm : public QDialog {
    Q_OBJECT
public:
    TImportForm(TPrompter& prompter, TImportOptionsForm& importOptions,
                TRegistryStoreApi* registryStore, QWidget* parent = nullptr);

    void SetRegistryStore(TRegistryStoreApi* registryStore) { RegistryStore = registryStore; }

    // Results: the entry selected last. They keep their values from one showing to the next.
    TMatrixPair Matrices{};
    QString EntryName;

    // Resets the dialog; runs at every showing (the main window may also call it first).
    void FormShow();
    void ImportRadioGroupClick();
    void ImportComboBoxChange();

    // The readers fill the list and select its first entry, or report why not. They give false
    // after a failure they did not expect (reported as an error box); the change handler of
    // that store choice then does not run.
    bool ReadRegistry(bool retail, bool premiere);
    bool ReadINI();
    bool ReadCSV();

    // The selected store item, -1 for none.
    [[nodiscard]] int StoreItem() const;

    QGroupBox* ImportRadioGroup = nullptr;
    QButtonGroup* ImportRadioButtons = nullptr;
    QComboBox* ImportComboBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    TFileDialogSettings OpenDialog;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TPrompter& Prompter;
    TImportOptionsForm& ImportOptions;
    TRegistryStoreApi* RegistryStore;
    TEntryComboList Entries;

    void SelectFirstEntry();
};

} // namespace pellavo
