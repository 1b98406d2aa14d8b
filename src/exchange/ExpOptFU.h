#pragma once
// "Export options": the separator, the alignment and the layout of a written text file.

#include "core/formats/DelimitedText.h"

#include <QChar>
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pellavo {

class TExportOptionForm : public QDialog {
    Q_OBJECT
public:
    explicit TExportOptionForm(QWidget* parent = nullptr);

    // The chosen separator; the comma when none is chosen, and also when "Other:" is chosen
    // with an empty edit, since numbers run together without one.
    [[nodiscard]] QChar GetSeparator() const;
    [[nodiscard]] bool GetAlign() const;
    // Everything the writer needs, from the present state.
    [[nodiscard]] TDelimitedLayout GetLayout() const;

    void OptionChanged();
    void OneLineCheckBoxClick();

    QGroupBox* SeparatorsGroupBox = nullptr;
    QRadioButton* SpaceRadioButton = nullptr;
    QRadioButton* TabRadioButton = nullptr;
    QRadioButton* CommaRadioButton = nullptr;
    QRadioButton* SemicolonRadioButton = nullptr;
    QRadioButton* OtherRadioButton = nullptr;
    QLineEdit* OtherEdit = nullptr;
    QCheckBox* AlignCheckBox = nullptr;
    QCheckBox* OneLineCheckBox = nullptr;
    QLabel* IntraPrefixLabel = nullptr;
    QLineEdit* IntraPrefixEdit = nullptr;
    QLabel* InterPrefixLabel = nullptr;
    QLineEdit* InterPrefixEdit = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace pellavo
