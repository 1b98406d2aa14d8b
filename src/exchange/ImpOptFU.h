#pragma once
// "Import options": which characters separate the numbers of a text file.

#include "core/formats/DelimitedText.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace pellavo {

class TImportOptionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TImportOptionsForm(QWidget* parent = nullptr);

    // The separators of the present state: the checked ones and every byte of the "Others"
    // text (UTF-8).
    [[nodiscard]] SeparatorSet GetSeparators() const;
    void OthersCheckBoxClick();

    QGroupBox* SeparatorsGroupBox = nullptr;
    QCheckBox* SpaceCheckBox = nullptr;
    QCheckBox* TabCheckBox = nullptr;
    QCheckBox* CommaCheckBox = nullptr;
    QCheckBox* SemicolonCheckBox = nullptr;
    QCheckBox* OthersCheckBox = nullptr;
    QLineEdit* OthersEdit = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace pellavo
