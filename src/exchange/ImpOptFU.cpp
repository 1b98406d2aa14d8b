/*
 * The dialog for reading a text file: five check boxes inside a group, the last of which enables a
 * free edit for more separator characters. GetSeparators turns the present state into a
 * SeparatorSet. The caller runs the dialog modally and reads the separators after it is accepted.
 * The only state is the widgets themselves.
 */
#include "exchange/ImpOptFU.h"

#include "exchange/ExchangeShared.h"
#include <QCheckBox>

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

namespace pellavo {

namespace {
// Every box is created checked, and its tooltip and its "hint" property hold the same text.
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& text, int top,
                        const QString& hint) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setGeometry(8, top, 137, 17);
    box->setChecked(true);
    box->setToolTip(hint);
    box->setProperty("hint", hint);
    return box;
}
} // namespace

TImportOptionsForm::TImportOptionsForm(QWidget* parent) : QDialog(parent) {
    SetUpToolDialog(*this, "ImportOptionsForm", "Import options", {169, 185});

    SeparatorsGroupBox = new QGroupBox(" Separators ", this);
    SetCaptionOnFrame(*SeparatorsGroupBox);
    SeparatorsGroupBox->setObjectName("SeparatorsGroupBox");
    SeparatorsGroupBox->setGeometry(8, 8, 153, 137);

    SpaceCheckBox = MakeCheckBox(SeparatorsGroupBox, "SpaceCheckBox", "Whitespace ( )", 16,
                                 "Check this if values may be separated by spaces");
    TabCheckBox =
        MakeCheckBox(SeparatorsGroupBox, "TabCheckBox", QString::fromUtf8("Tabulator ( » )"), 40,
                     "Check this if values may be separated by tabs");
    CommaCheckBox = MakeCheckBox(SeparatorsGroupBox, "CommaCheckBox", "Comma (,)", 64,
                                 "Check this if values may be separated by commas");
    SemicolonCheckBox = MakeCheckBox(SeparatorsGroupBox, "SemicolonCheckBox", "Semicolon (;)", 88,
                                     "Check this if values may be separated by semicolons");
    OthersCheckBox = MakeCheckBox(SeparatorsGroupBox, "OthersCheckBox", "Others:", 112,
                                  "Check this if values are separated by unusual characters");
    // "Others" starts unchecked, which matches the edit being created disabled.
    OthersCheckBox->setChecked(false);
    // Toggling the box keeps the edit's enabled state in step with it.
    connect(OthersCheckBox, &QCheckBox::toggled, this, [this] { OthersCheckBoxClick(); });

    OthersEdit = new QLineEdit(SeparatorsGroupBox);
    OthersEdit->setObjectName("OthersEdit");
    OthersEdit->setGeometry(72, 110, 65, 21);
    // This lifts QLineEdit's default limit of 32767 characters, so any number of separators can be
    // entered.
    OthersEdit->setMaxLength(std::numeric_limits<int>::max());
    OthersEdit->setEnabled(false);
    OthersEdit->setToolTip("Insert all characters which separate the values");
    OthersEdit->setProperty("hint", OthersEdit->toolTip());
    // Raised so that clicks land on the edit and not on the check box's text area beneath it.
    OthersEdit->raise(); // over the check box's wide text area

    const TDialogButtons buttons = AddDialogButtons(*this, {8, 152, 73, 25}, {88, 152, 73, 25});
    OKButton = buttons.OK;
    CancelButton = buttons.Cancel;
}

void TImportOptionsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CancelButton->setFocus();
}

void TImportOptionsForm::OthersCheckBoxClick() {
    OthersEdit->setEnabled(OthersCheckBox->isChecked());
}

SeparatorSet TImportOptionsForm::GetSeparators() const {
    SeparatorSet separators;
    if (SpaceCheckBox->isChecked())
        separators.Add(' ');
    if (TabCheckBox->isChecked())
        separators.Add('\t');
    if (CommaCheckBox->isChecked())
        separators.Add(',');
    if (SemicolonCheckBox->isChecked())
        separators.Add(';');
    if (OthersCheckBox->isChecked())
        separators.AddAll(OthersEdit->text().toUtf8().toStdString());
    return separators;
}

} // namespace pellavo
