#pragma once
// What the import and the export dialog share: the six store items, the file dialog filters,
// and the entry list behind a combo box.

#include "core/model/MatrixEntry.h"
#include "platform/Prompter.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QGroupBox;

class QDialog;
class QPushButton;
class QWidget;

namespace pellavo {

struct TRegistryListResult;

// The store items of both radio groups, in order.
enum TStoreItem : int {
    TrialRegistryItem = 0,
    TrialPremiereRegistryItem = 1,
    RetailRegistryItem = 2,
    RetailPremiereRegistryItem = 3,
    IniFileItem = 4,
    TextFileItem = 5,
};
[[nodiscard]] QStringList StoreItemTexts();
// The editions of the registry items: (retail, premiere).
[[nodiscard]] constexpr bool IsRegistryItem(int item) {
    return item >= 0 && item <= 3;
}
[[nodiscard]] constexpr bool IsRetailItem(int item) {
    return item == 2 || item == 3;
}
[[nodiscard]] constexpr bool IsPremiereItem(int item) {
    return item == 1 || item == 3;
}

extern const char* const IniFilter;
extern const char* const TextFilter;
extern const char* const IniImportTitle;
extern const char* const IniExportTitle;
extern const char* const RegistryStoreMissing;

// Shows why a registry listing failed; false when a value of the list was no pair, which keeps
// the store choice's change handler from running.
bool ReportListFailure(TPrompter& prompter, const TRegistryListResult& listed);

// A tool window of a fixed client size, named and captioned.
void SetUpToolDialog(QDialog& dialog, const char* name, const char* caption, QSize client);

// The OK button (the default one) and the Cancel button (Esc) of a dialog at their places.
// Cancel rejects; OK accepts unless `okHandler` is given, which then runs instead.
struct TDialogButtons {
    QPushButton* OK = nullptr;
    QPushButton* Cancel = nullptr;
};
TDialogButtons AddDialogButtons(QDialog& dialog, const QRect& okPlace, const QRect& cancelPlace,
                                std::function<void()> okHandler = {});

// Prepares a store's file dialog for one run: its title, proposed name, filter (the first one
// chosen) and default extension.
void PrepareFileDialog(TFileDialogSettings& settings, const char* title, const QString& fileName,
                       const char* filter, const char* defaultExt = "");

// A group box drawn as on Windows: its caption sits on the frame's top line, so controls placed
// 16 pixels down stand clear of both.
void SetCaptionOnFrame(QGroupBox& group);
// Fills a radio group box with the six store items, laid out as a Windows radio group spreads
// its buttons over its height, and gives the exclusive button group (ids = item indexes).
QButtonGroup* AddStoreItems(QGroupBox& group, const QString& namePrefix);
// Clears the selection of an exclusive button group without running its handlers.
void ClearStoreChoice(QButtonGroup& buttons);
// The Tab order of an exchange dialog, as its controls stand: the store items, the entry list,
// OK and Cancel. As in a Windows radio group, Tab enters the items on the chosen one (on the
// first while none is chosen), and the arrow keys move between them.
void SetExchangeTabOrder(QButtonGroup& storeItems, QWidget& entryList,
                         const TDialogButtons& buttons);

// The name of an entry as text for the user: UTF-8, or Windows-1252 read from an INI file.
[[nodiscard]] QString EntryDisplayName(const TMatrixEntry& entry);

// The entries behind the items of a combo box. The items are kept sorted by name with letter
// case ignored; each item carries the position of its entry, which the list owns.
class TEntryComboList {
public:
    explicit TEntryComboList(QComboBox& combo) : Combo(combo) {}

    // Empties the list; an editable combo keeps its edit text.
    void Clear();
    // Adds entries at their sorted places (any added before included).
    void Add(std::vector<TMatrixEntry> entries);
    [[nodiscard]] const TMatrixEntry* EntryAt(int index) const;
    [[nodiscard]] const TMatrixEntry* Selected() const;
    [[nodiscard]] int Count() const;

private:
    QComboBox& Combo;
    std::deque<TMatrixEntry> Entries;
};

} // namespace pellavo
