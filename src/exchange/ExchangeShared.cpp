/*
 * Provides the shared parts of the import and export dialogs: the file-dialog filter strings, a
 * fixed-size tool window with OK and Cancel, and the six store radio buttons with a Windows-like
 * Tab order. TEntryComboList keeps the parsed entries in a deque, while the combo box holds only
 * their display names, each with its index into that deque. Every Add rebuilds the items in sorted
 * order, so a combo index is not an entry index; callers go through EntryAt or Selected. The deque
 * only grows between clears, so pointers handed out stay valid until Clear.
 */
#include "exchange/ExchangeShared.h"

#include "core/formats/IniDocument.h"
#include "core/stores/RegistryStore.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <algorithm>

namespace pellavo {

// Each filter string alternates description and pattern, all separated by '|'.
const char* const IniFilter = "TMPGEnc (Plus) INI file|TMPGEnc.ini|INI files|*.ini|Any file|*.*";
const char* const TextFilter = "Comma Separated Values|*.csv|Text files|*.txt|Any file|*.*";
const char* const IniImportTitle = "Select TMPGEnc INI file to import from";
const char* const IniExportTitle = "Select TMPGEnc INI file to export into";
const char* const RegistryStoreMissing = "Registry store not available.";

bool ReportListFailure(TPrompter& prompter, const TRegistryListResult& listed) {
    prompter.Error(QString::fromStdString(listed.Error));
    // The error is shown whichever step failed; only a failure at ReadValue yields false.
    return listed.FailedAt != TRegistryStoreResult::TStep::ReadValue;
}

QStringList StoreItemTexts() {
    return {QStringLiteral("CCE SP Trial 2.62+ registry"),
            QStringLiteral("CCE SP Trial for Premiere registry"),
            QStringLiteral("CCE SP Retail 2.62+ registry"),
            QStringLiteral("CCE SP Retail for Premiere registry"),
            QStringLiteral("TMPGEnc (Plus) INI file"),
            QStringLiteral("Text (Comma Separated Values)")};
}

void SetUpToolDialog(QDialog& dialog, const char* name, const char* caption, QSize client) {
    dialog.setObjectName(name);
    dialog.setWindowTitle(caption);
    dialog.setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint);
    dialog.setFixedSize(client);
}

TDialogButtons AddDialogButtons(QDialog& dialog, const QRect& okPlace, const QRect& cancelPlace,
                                std::function<void()> okHandler) {
    TDialogButtons buttons;
    buttons.OK = new QPushButton(QStringLiteral("OK"), &dialog);
    buttons.OK->setObjectName(QStringLiteral("OKButton"));
    buttons.OK->setGeometry(okPlace);
    buttons.OK->setDefault(true);
    // A given okHandler replaces accept entirely, so the dialog closes on OK only if the handler
    // closes it.
    if (okHandler)
        QObject::connect(buttons.OK, &QPushButton::clicked, &dialog, std::move(okHandler));
    else
        QObject::connect(buttons.OK, &QPushButton::clicked, &dialog, &QDialog::accept);

    buttons.Cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    buttons.Cancel->setObjectName(QStringLiteral("CancelButton"));
    buttons.Cancel->setGeometry(cancelPlace);
    // Without auto-default, a focused Cancel does not take over Enter, which stays with OK.
    buttons.Cancel->setAutoDefault(false);
    QObject::connect(buttons.Cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return buttons;
}

void PrepareFileDialog(TFileDialogSettings& settings, const char* title, const QString& fileName,
                       const char* filter, const char* defaultExt) {
    settings.Title = title;
    settings.FileName = fileName;
    settings.Filters = ParseFilter(filter);
    // Index 0 selects the first filter on every run, not the one chosen last time.
    settings.FilterIndex = 0;
    settings.DefaultExt = defaultExt;
}

void SetCaptionOnFrame(QGroupBox& group) {
    // A style sheet on a few group boxes is cheap; the caption's own background hides the
    // frame line behind it.
    group.setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 6px; padding: 0px; background-color: palette(window); }"
        "QRadioButton, QCheckBox { spacing: 3px; }"));
}

namespace {
// Only the chosen item, or the first while none is chosen, is a Tab stop of the group.
void KeepTabStopOnChoice(QButtonGroup& buttons) {
    // With nothing checked, button(0) is the first store item, since AddStoreItems gives the
    // buttons ids 0 to 5.
    QAbstractButton* stop = buttons.checkedButton() ? buttons.checkedButton() : buttons.button(0);
    for (QAbstractButton* button : buttons.buttons())
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}
} // namespace

QButtonGroup* AddStoreItems(QGroupBox& group, const QString& namePrefix) {
    auto* buttons = new QButtonGroup(&group);
    buttons->setExclusive(true);
    const QStringList texts = StoreItemTexts();
    const int count = static_cast<int>(texts.size());
    // A Windows radio group: the text height of the caption on top, the rest shared evenly.
    constexpr int textHeight = 13;
    const int usable = group.height() - textHeight - 5;
    // For a group 150 pixels high: usable is 150 - 13 - 5 = 132, buttonHeight is 132 / 6 = 22, the
    // remainder is 0 and topMargin is 14, so the buttons start at 14, 36, and so on up to 124.
    const int buttonHeight = usable / count;
    // Half of the leftover pixels go above the first button, which centres the column of buttons.
    const int topMargin = textHeight + 1 + (usable % count) / 2;
    for (int i = 0; i < count; ++i) {
        auto* button = new QRadioButton(texts[i], &group);
        button->setObjectName(namePrefix + QString::number(i));
        // Narrow margins keep the longest item's text whole.
        button->setGeometry(6, topMargin + i * buttonHeight, group.width() - 6 - 3, buttonHeight);
        buttons->addButton(button, i);
    }
    KeepTabStopOnChoice(*buttons);
    // The Tab stop is set again on each toggle, so it follows the checked item.
    QObject::connect(buttons, &QButtonGroup::idToggled, &group,
                     [buttons] { KeepTabStopOnChoice(*buttons); });
    return buttons;
}

void ClearStoreChoice(QButtonGroup& buttons) {
    // An exclusive group will not uncheck its last checked button, so exclusivity is lifted while
    // all buttons are cleared. The blockers keep toggled and idToggled from reaching any handler.
    const QSignalBlocker blockGroup(&buttons);
    buttons.setExclusive(false);
    for (QAbstractButton* button : buttons.buttons()) {
        const QSignalBlocker blockButton(button);
        button->setChecked(false);
    }
    buttons.setExclusive(true);
    // No button is checked afterwards, so the Tab stop goes back to the first item.
    KeepTabStopOnChoice(buttons);
}

void SetExchangeTabOrder(QButtonGroup& storeItems, QWidget& entryList,
                         const TDialogButtons& buttons) {
    // The chain is closed, so it is laid from the entry list on: OK, Cancel, the store items,
    // and back to the list. Only single widgets are moved, since the list may be a combo box
    // with its own edit inside, which the chain must keep right behind the box.
    QWidget* previous = &entryList;
    // Steps past the widgets inside the entry list, such as an editable combo's line edit, so the
    // chain continues from the last of them.
    while (entryList.isAncestorOf(previous->nextInFocusChain()))
        previous = previous->nextInFocusChain();
    std::vector<QWidget*> order = {buttons.OK, buttons.Cancel};
    for (QAbstractButton* item : storeItems.buttons())
        order.push_back(item);
    for (QWidget* next : order) {
        // Each call places next right behind previous in the focus chain.
        QWidget::setTabOrder(previous, next);
        previous = next;
    }
}

QString EntryDisplayName(const TMatrixEntry& entry) {
    return QString::fromStdString(DecodeNameForDisplay(entry.Name));
}

void TEntryComboList::Clear() {
    const QSignalBlocker block(&Combo);
    // Clearing an editable combo also empties its edit text, so the text is saved here and put
    // back afterwards.
    const QString editText = Combo.isEditable() ? Combo.currentText() : QString();
    Combo.clear();
    // Any pointer returned earlier by EntryAt or Selected is invalid from here on.
    Entries.clear();
    if (Combo.isEditable())
        Combo.setEditText(editText);
}

void TEntryComboList::Add(std::vector<TMatrixEntry> entries) {
    const QSignalBlocker block(&Combo);
    const QString editText = Combo.isEditable() ? Combo.currentText() : QString();
    struct TItem {
        QString Text;
        int Entry;
    };
    std::vector<TItem> items;
    // Existing items keep the entry index they carry, and new entries get indexes that continue
    // from Entries' size, so no stored index ever changes.
    for (int i = 0; i < Combo.count(); ++i)
        items.push_back({Combo.itemText(i), Combo.itemData(i).toInt()});
    for (TMatrixEntry& entry : entries) {
        items.push_back({EntryDisplayName(entry), static_cast<int>(Entries.size())});
        Entries.push_back(std::move(entry));
    }
    // The stable sort keeps names that differ only in letter case in the order they arrived.
    std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) {
        return QString::compare(a.Text, b.Text, Qt::CaseInsensitive) < 0;
    });
    Combo.clear();
    for (const TItem& item : items)
        Combo.addItem(item.Text, item.Entry);
    // No item is selected after a rebuild, so Selected returns null until one is picked.
    Combo.setCurrentIndex(-1);
    if (Combo.isEditable())
        Combo.setEditText(editText);
}

const TMatrixEntry* TEntryComboList::EntryAt(int index) const {
    // Index -1, which the combo reports when nothing is selected, yields null here.
    if (index < 0 || index >= Combo.count())
        return nullptr;
    const int entry = Combo.itemData(index).toInt();
    return entry >= 0 && entry < static_cast<int>(Entries.size())
               ? &Entries[static_cast<std::size_t>(entry)]
               : nullptr;
}

const TMatrixEntry* TEntryComboList::Selected() const {
    return EntryAt(Combo.currentIndex());
}

int TEntryComboList::Count() const {
    return Combo.count();
}

} // namespace pellavo
