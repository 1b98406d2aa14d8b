#pragma once
// The New matrices dialog behind File > New: per matrix one tab with five exclusive modes
// (keep, template, from file, blend of two files, parametric) and the grid that previews and
// holds the parametric matrix.

#include "core/model/Matrix.h"
#include "platform/Prompter.h"

#include <QDialog>
#include <array>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;

namespace pellavo {

class TWheelSpinEdit;

// The controls of one tab. Their object names carry the tab's prefix, "Intra" or "Inter".
struct TNewDlgTab {
    bool IsIntra = true;
    QWidget* TabSheet = nullptr;

    QRadioButton* KeepRadioButton = nullptr;
    QRadioButton* TemplateRadioButton = nullptr;
    QGroupBox* TemplateGroupBox = nullptr;
    QComboBox* TemplateComboBox = nullptr;
    QRadioButton* FileRadioButton = nullptr;
    QGroupBox* FileGroupBox = nullptr;
    QLineEdit* FileEdit = nullptr;
    QPushButton* FileButton = nullptr;
    QRadioButton* ModRadioButton = nullptr;
    QGroupBox* ModGroupBox = nullptr;
    QLineEdit* Mod1Edit = nullptr;
    QPushButton* Mod1Button = nullptr;
    QLineEdit* Mod2Edit = nullptr;
    QPushButton* Mod2Button = nullptr;
    QSlider* ModTrackBar = nullptr;
    QRadioButton* ParamRadioButton = nullptr;
    QGroupBox* ParamGroupBox = nullptr;

    // The parametric group
    std::array<TWheelSpinEdit*, 64> ParamEdits{};
    QSlider* XTrackBar = nullptr;
    QSlider* YTrackBar = nullptr;
    QLabel* ExpXStaticText = nullptr;
    QLabel* ExpYStaticText = nullptr;
    QSlider* XYTrackBar = nullptr;
    QLabel* XStaticText = nullptr; // "StaticText3" on the inter tab
    QLabel* YStaticText = nullptr; // "StaticText4" on the inter tab
    QSlider* FuncTrackBar = nullptr;
    QLabel* AddStaticText = nullptr;
    QLabel* MultStaticText = nullptr;

    [[nodiscard]] TWheelSpinEdit* Cell(int row, int column) const {
        return ParamEdits[CellIndex(row, column)];
    }
    // Offset of the tab's matrix within a pair: 0 intra, 64 inter.
    [[nodiscard]] std::size_t Offset() const { return IsIntra ? IntraOffset : InterOffset; }
};

class TNewDlgForm : public QDialog {
    Q_OBJECT
public:
    TNewDlgForm(TPrompter& prompter, QWidget* parent);

    // Reads a matrix file into one of the dialog's buffers. A failure is reported in an error
    // box and the caller goes on as after a successful read; a short file has already replaced
    // the beginning of the buffer.
    void Open(const QString& fileName, TMatrixPair& buffer);

    // Both grids as a pair: intra grid in bytes 0..63, inter grid in bytes 64..127.
    [[nodiscard]] TMatrixPair GetParamMatrices() const;

    // What a tab hands over after OK: nothing for Keep (or a template list with no choice),
    // otherwise the matrix of its selected mode.
    [[nodiscard]] std::optional<TMatrix> Result(bool intra) const;
    // Stores every matrix that the tabs hand over into `matrices`.
    void ApplyResults(TMatrixPair& matrices) const;

    // Handlers
    void IntraGroupChanged() { GroupChanged(Intra); }
    void InterGroupChanged() { GroupChanged(Inter); }
    void IntraFileButtonClick() { FileButtonClick(Intra, IntraFileBuffer); }
    void InterFileButtonClick() { FileButtonClick(Inter, InterFileBuffer); }
    void IntraMod1ButtonClick() { ModButtonClick(Intra, Intra.Mod1Edit, Mod1Buffer); }
    void IntraMod2ButtonClick() { ModButtonClick(Intra, Intra.Mod2Edit, Mod2Buffer); }
    void InterMod1ButtonClick() { ModButtonClick(Inter, Inter.Mod1Edit, Mod1Buffer); }
    void InterMod2ButtonClick() { ModButtonClick(Inter, Inter.Mod2Edit, Mod2Buffer); }
    void IntraModTrackBarChange() { Blend(Intra, IntraFileBuffer); }
    void InterModTrackBarChange() { Blend(Inter, InterFileBuffer); }
    void IntraParamsChanged() { ParamsChanged(Intra); }
    void InterParamsChanged() { ParamsChanged(Inter); }

    TPrompter& Prompter;

    QTabWidget* NewPageControl = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    TNewDlgTab Intra;
    TNewDlgTab Inter;

    // The file-open dialog shared by all six "Open..." buttons.
    TFileDialogSettings OpenDialog;

    // The tabs' results for From file and Modulated: the intra tab uses the intra half of its
    // buffer, the inter tab the inter half.
    TMatrixPair IntraFileBuffer = FlatTemplate;
    TMatrixPair InterFileBuffer = FlatTemplate;
    // The first and second blend file, shared by both tabs.
    TMatrixPair Mod1Buffer{};
    TMatrixPair Mod2Buffer{};

private:
    void FormCreate();
    void BuildButtons();
    void BuildTab(TNewDlgTab& tab);
    void BuildModeGroups(TNewDlgTab& tab);
    void BuildParamGroup(TNewDlgTab& tab);
    void BuildParamCells(TNewDlgTab& tab);
    void BuildParamSliders(TNewDlgTab& tab);
    void ConnectTab(TNewDlgTab& tab);

    void GroupChanged(TNewDlgTab& tab);
    void FileButtonClick(TNewDlgTab& tab, TMatrixPair& buffer);
    void ModButtonClick(TNewDlgTab& tab, QLineEdit* nameBox, TMatrixPair& buffer);
    void Blend(TNewDlgTab& tab, TMatrixPair& resultBuffer);
    void ParamsChanged(TNewDlgTab& tab);

    // Asks for a file, starting at the name in `nameBox`; on a choice the box shows its path.
    bool ChooseFile(QLineEdit* nameBox);
    // Shows the tab's matrix of `pair` in its grid, cell (r, c) from byte offset + 8 r + c.
    void ShowInGrid(TNewDlgTab& tab, const TMatrixPair& pair);
    void ShowInGrid(TNewDlgTab& tab, const TMatrix& matrix);
    // A cell as the computation reads it: editable corners brought into 1..255.
    [[nodiscard]] static int CellValue(const TNewDlgTab& tab, int row, int column);
    [[nodiscard]] static bool IsEditableCorner(bool intra, int row, int column);
};

} // namespace pellavo
