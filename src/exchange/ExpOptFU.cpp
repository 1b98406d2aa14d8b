/*
 * Builds a fixed-size dialog that gathers the layout of delimited text export. It offers a
 * separator from five radio buttons (with a one-character edit for Other), number alignment, and
 * one line per matrix behind editable prefixes. The dialog opens with no separator checked and OK
 * disabled. The first toggle of a separator button enables OK and decides whether the Other edit
 * can be used. GetLayout reads the controls back into a TDelimitedLayout, with every text in
 * UTF-8.
 */
#include "exchange/ExpOptFU.h"

#include "exchange/ExchangeShared.h"
#include <QCheckBox>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace pellavo {

namespace {
// The hints of this dialog are kept but not shown: the dialog does not turn hints on.
void SetHint(QWidget* widget, const QString& hint) {
    // The hint is stored as a dynamic property named "hint"; nothing in this file reads it back.
    widget->setProperty("hint", hint);
}

QRadioButton* MakeRadioButton(QWidget* parent, const char* name, const QString& text, int top,
                              const QString& hint) {
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(name);
    // Placed in the group's coordinates, 8 pixels in and 137 wide, inside the 153-pixel group.
    button->setGeometry(8, top, 137, 17);
    SetHint(button, hint);
    return button;
}

QLineEdit* MakePrefixEdit(QWidget* parent, const char* name, const QString& text, int top) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setGeometry(64, top, 81, 21);
    // Disabled at first; OneLineCheckBoxClick turns both prefix edits on and off together.
    edit->setEnabled(false);
    return edit;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(8, top);
    // Only a position is given, so adjustSize sizes the label to its text.
    label->adjustSize();
    return label;
}
} // namespace

TExportOptionForm::TExportOptionForm(QWidget* parent) : QDialog(parent) {
    SetUpToolDialog(*this, "ExportOptionForm", "Export options", {169, 297});

    SeparatorsGroupBox = new QGroupBox(" Separators ", this);
    SetCaptionOnFrame(*SeparatorsGroupBox);
    SeparatorsGroupBox->setObjectName("SeparatorsGroupBox");
    SeparatorsGroupBox->setGeometry(8, 8, 153, 249);
    QWidget* group = SeparatorsGroupBox;

    SpaceRadioButton = MakeRadioButton(group, "SpaceRadioButton", "Whitespace ( )", 16,
                                       "Check this if values shall be separated by spaces");
    // The » is not ASCII, so the literal is read explicitly as UTF-8.
    TabRadioButton = MakeRadioButton(group, "TabRadioButton", QString::fromUtf8("Tabulator ( » )"),
                                     40, "Check this if values shall be separated by tabulators");
    CommaRadioButton = MakeRadioButton(group, "CommaRadioButton", "Comma (,)", 64,
                                       "Check this if values shall be separated by commas");
    SemicolonRadioButton = MakeRadioButton(group, "SemicolonRadioButton", "Semicolon (;)", 88,
                                           "Check this if values shall be separated by semicolons");
    OtherRadioButton =
        MakeRadioButton(group, "OtherRadioButton", "Other:", 112,
                        "Check this if values shall be separated by other characters");
    // toggled fires for the button that is unchecked as well as the one that is checked, so
    // OptionChanged can run twice per choice; both runs end in the same state.
    for (QRadioButton* button : {SpaceRadioButton, TabRadioButton, CommaRadioButton,
                                 SemicolonRadioButton, OtherRadioButton})
        connect(button, &QRadioButton::toggled, this, [this] { OptionChanged(); });

    OtherEdit = new QLineEdit(group);
    OtherEdit->setObjectName("OtherEdit");
    OtherEdit->setGeometry(72, 110, 17, 21);
    // Only one character can be typed, and GetSeparator uses only the first character anyway.
    OtherEdit->setMaxLength(1);
    OtherEdit->setEnabled(false);
    SetHint(OtherEdit, "Insert all characters which separate the values");
    // Raised above the Other button, whose width from x 8 covers the edit at x 72 and would
    // otherwise take its clicks.
    OtherEdit->raise();

    AlignCheckBox = new QCheckBox("Align number widths", group);
    AlignCheckBox->setObjectName("AlignCheckBox");
    AlignCheckBox->setGeometry(8, 136, 137, 17);
    SetHint(AlignCheckBox, "If checked, all numbers will have the same width");

    OneLineCheckBox = new QCheckBox("One line only", group);
    OneLineCheckBox->setObjectName("OneLineCheckBox");
    OneLineCheckBox->setGeometry(8, 168, 137, 17);
    connect(OneLineCheckBox, &QCheckBox::toggled, this, [this] { OneLineCheckBoxClick(); });

    IntraPrefixLabel = MakeLabel(group, "IntraPrefixLabel", "Intra prefix:", 196);
    IntraPrefixEdit = MakePrefixEdit(group, "IntraPrefixEdit", "intra_matrix=", 192);
    InterPrefixLabel = MakeLabel(group, "InterPrefixLabel", "Inter prefix:", 220);
    InterPrefixEdit = MakePrefixEdit(group, "InterPrefixEdit", "inter_matrix=", 216);

    const TDialogButtons buttons = AddDialogButtons(*this, {8, 264, 73, 25}, {88, 264, 73, 25});
    OKButton = buttons.OK;
    CancelButton = buttons.Cancel;
    OKButton->setEnabled(false);
}

void TExportOptionForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Cancel gets focus after the base class shows the dialog, on every showing.
    CancelButton->setFocus();
}

void TExportOptionForm::OptionChanged() {
    OKButton->setEnabled(true);
    // The Other edit is usable exactly while Other is checked, and it keeps its text while
    // disabled.
    OtherEdit->setEnabled(OtherRadioButton->isChecked());
}

void TExportOptionForm::OneLineCheckBoxClick() {
    const bool oneLine = OneLineCheckBox->isChecked();
    IntraPrefixEdit->setEnabled(oneLine);
    InterPrefixEdit->setEnabled(oneLine);
}

QChar TExportOptionForm::GetSeparator() const {
    if (SpaceRadioButton->isChecked())
        return ' ';
    if (TabRadioButton->isChecked())
        return '\t';
    if (CommaRadioButton->isChecked())
        return ',';
    if (SemicolonRadioButton->isChecked())
        return ';';
    // Other with an empty edit falls through to a comma, as does having no button checked; Other
    // with "|" gives '|'.
    if (OtherRadioButton->isChecked() && !OtherEdit->text().isEmpty())
        return OtherEdit->text().front();
    return ',';
}

bool TExportOptionForm::GetAlign() const {
    return AlignCheckBox->isChecked();
}

TDelimitedLayout TExportOptionForm::GetLayout() const {
    TDelimitedLayout layout;
    // A non-ASCII character typed for Other becomes a separator of more than one byte.
    layout.Separator = QString(GetSeparator()).toUtf8().toStdString();
    layout.Align = GetAlign();
    layout.OneLine = OneLineCheckBox->isChecked();
    // Both prefixes are returned whether or not One line only is checked.
    layout.IntraPrefix = IntraPrefixEdit->text().toUtf8().toStdString();
    layout.InterPrefix = InterPrefixEdit->text().toUtf8().toStdString();
    return layout;
}

} // namespace pellavo
