/*
 * Builds a fixed-size dialog with an intra tab and an inter tab, each offering five ways to set
 * its matrix: keep it, pick a template, read it from a file, blend two files with a slider, or
 * compute it from parameters on an 8 by 8 grid. Each tab is built by BuildTab and wired by
 * ConnectTab only after both tabs and the buttons exist. The constructor then runs both
 * group-changed handlers once, so that each control's enabled state matches the checked Keep
 * button. Open buttons read files into member pair buffers, while slider and corner edits
 * recompute the grid. When the dialog closes, ApplyResults copies each tab's chosen matrix into
 * the caller's pair at that tab's offset, and leaves the tab's half alone when Result gives
 * nothing.
 */
#include "newdlg/NewDlgUnit.h"

#include "core/formats/MatrixFile.h"
#include "core/model/ParamMatrix.h"
#include "platform/FileNames.h"
#include "widgets/WhlSpin.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

namespace pellavo {

namespace {

// Pairs of description and pattern joined by '|', turned into the dialog's filter list by
// ParseFilter; there are three pairs.
const char* const OpenFilter =
    "XviD custom matrix (*.xcm)|*.xcm|ffvfw quant matrix (*.qmatrix)|*.qmatrix|Any file|*.*";
// Given to the open dialog as its initial filter index.
constexpr int AnyFileFilter = 2;

// Dialog layout, in pixels.
constexpr int DialogWidth = 504;
// 724 leaves room under the tab page, which ends at 8 + 676 = 684, for the buttons at 724 - 28 -
// 10 = 686.
constexpr int DialogHeight = 724;
constexpr int PageWidth = 488;
constexpr int PageHeight = 676;
constexpr int ButtonWidth = 80;
constexpr int ButtonHeight = 28;
constexpr int GroupLeft = 8;
constexpr int GroupWidth = 464;
constexpr int RadioHeight = 20;

// The parametric group's grid: cell (r, c) at 24 + 40 c, 32 + 40 r.
constexpr int CellLeft = 24;
constexpr int CellTop = 32;
constexpr int CellPitch = 40;
constexpr int GridWidth = 8 * CellPitch;
constexpr int SliderThickness = 30;

// Background of the grid's read-only cells, which only show computed values.
const QColor Silver(192, 192, 192);

// Prefixes object names so that the two tabs' widgets differ, e.g. "IntraXTrackBar" and
// "InterXTrackBar".
QString TabPrefix(const TNewDlgTab& tab) {
    return tab.IsIntra ? "Intra" : "Inter";
}

// Returns the widget it was given, so that creating, naming and storing a control fit in one
// expression.
template <typename W> W* Named(W* widget, const TNewDlgTab& tab, const char* name) {
    widget->setObjectName(TabPrefix(tab) + name);
    return widget;
}

// Text colour of a selected mode's boxes; GrayTextColour below gives the colour for a mode that is
// not selected.
QColor InfoTipTextColour() {
    return QApplication::palette().color(QPalette::ToolTipText);
}
QColor GrayTextColour() {
    return QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
}

// Sets a colour role in every colour group, so that a disabled box keeps the colour too.
void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, colour);
    widget->setPalette(palette);
}

// Read-only, so its text changes only through ChooseFile, which writes the chosen file's absolute
// path.
QLineEdit* MakeNameBox(QWidget* parent, const QString& hint) {
    auto* box = new QLineEdit(parent);
    box->setReadOnly(true);
    box->setToolTip(hint);
    SetColour(box, QPalette::Base, QApplication::palette().color(QPalette::ToolTipBase));
    return box;
}

QPushButton* MakeOpenButton(QWidget* parent, const QString& hint) {
    auto* button = new QPushButton(QObject::tr("Open..."), parent);
    button->setToolTip(hint);
    // In a QDialog an auto-default button becomes the default when focused; turning that off keeps
    // Enter on OK.
    button->setAutoDefault(false);
    return button;
}

// A vertical slider with its minimum at the top, as the Windows track bar has it: Up, Left,
// PageUp and the wheel turned away from the user move the thumb up, towards the minimum, and
// their counterparts move it down.
class TTopMinimumSlider : public QSlider {
public:
    // Inverted appearance puts the minimum at the top, and inverted controls make Up and PageUp
    // lower the value, which moves the thumb up towards that minimum.
    explicit TTopMinimumSlider(QWidget* parent) : QSlider(Qt::Vertical, parent) {
        setInvertedAppearance(true);
        setInvertedControls(true);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Inverted controls would turn Left and Right round as well.
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
            // Subtracting lowers the value, which on this slider moves the thumb up, so Left acts
            // like Up.
            triggerAction(event->key() == Qt::Key_Left ? SliderSingleStepSub : SliderSingleStepAdd);
            event->accept();
            return;
        }
        QSlider::keyPressEvent(event);
    }
};

// Horizontal sliders have their minimum at the left, vertical ones at the top.
QSlider* MakeSlider(QWidget* parent, Qt::Orientation orientation, int minimum, int maximum,
                    int position, int tickInterval) {
    // Vertical sliders get the subclass, so their minimum sits at the top and their keys match it.
    QSlider* slider = orientation == Qt::Vertical ? new TTopMinimumSlider(parent)
                                                  : new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    slider->setValue(position);
    slider->setTickInterval(tickInterval);
    slider->setSingleStep(1);
    // A page step equals one tick, so PageUp and PageDown jump from tick to tick.
    slider->setPageStep(tickInterval);
    // FuncTrackBar moves its ticks to the left after this call.
    slider->setTickPosition(orientation == Qt::Horizontal ? QSlider::TicksBelow
                                                          : QSlider::TicksRight);
    return slider;
}

QLabel* MakeReadOut(QWidget* parent) {
    // Starts as "2.0"; ParamsChanged replaces it once the parametric mode is selected and an input
    // changes.
    auto* label = new QLabel(QStringLiteral("2.0"), parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    SetColour(label, QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
    return label;
}

QLabel* MakeEndLabel(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A group captioned as given, with its mode's radio button standing on its top edge in place
// of the caption. The button is a sibling so that it stays clickable whatever the group shows.
QGroupBox* MakeModeGroup(QWidget* page, QRadioButton* radio, const QString& caption,
                         const QRect& geometry) {
    auto* group = new QGroupBox(caption, page);
    group->setGeometry(geometry);
    // The whole group shows the same hint as its radio button.
    group->setToolTip(radio->toolTip());
    radio->setAutoFillBackground(true);
    radio->adjustSize();
    // Placed at the group's left edge, 2 pixels above its top, and 4 pixels wider than its natural
    // size, so it covers the caption text.
    radio->setGeometry(geometry.left(), geometry.top() - 2, radio->width() + 4, RadioHeight);
    // The radio button is created before its group, so as the later sibling the group would
    // otherwise be drawn over it and catch its clicks.
    radio->raise();
    return group;
}

QRadioButton* MakeRadio(QWidget* page, const QString& caption, const QString& hint) {
    auto* radio = new QRadioButton(caption, page);
    radio->setToolTip(hint);
    return radio;
}

// Shows a mode as selected or not: its controls, its boxes' text colour and its group's cursor.
void ShowModeState(bool selected, std::initializer_list<QWidget*> controls,
                   std::initializer_list<QWidget*> colouredBoxes, QWidget* group,
                   QPalette::ColorRole textRole) {
    // Selected mode: its controls are enabled, its boxes use the tooltip text colour, and its
    // group shows the arrow cursor; otherwise the disabled text colour and the forbidden cursor.
    for (QWidget* control : controls)
        control->setEnabled(selected);
    for (QWidget* box : colouredBoxes)
        SetColour(box, textRole, selected ? InfoTipTextColour() : GrayTextColour());
    group->setCursor(selected ? Qt::ArrowCursor : Qt::ForbiddenCursor);
}

} // namespace

TNewDlgForm::TNewDlgForm(TPrompter& prompter, QWidget* parent)
    : QDialog(parent), Prompter(prompter) {
    // Set before FormCreate, because Named, BuildParamCells and IsEditableCorner all read IsIntra
    // while the tabs are built.
    Intra.IsIntra = true;
    Inter.IsIntra = false;
    FormCreate();
}

void TNewDlgForm::FormCreate() {
    setObjectName("NewDlgForm");
    setWindowTitle(tr("New matrices"));
    setFixedSize(DialogWidth, DialogHeight);

    // One descriptor serves every open button; ChooseFile overwrites only its FileName before each
    // use.
    OpenDialog.Title = tr("Open custom matrix file");
    OpenDialog.Filters = ParseFilter(OpenFilter);
    OpenDialog.FilterIndex = AnyFileFilter;
    OpenDialog.InitialDir = ".";
    OpenDialog.FileMustExist = true;
    OpenDialog.PathMustExist = true;

    // The file buffers start as the flat pair (member initialisers); then the tabs and grids.
    NewPageControl = new QTabWidget(this);
    NewPageControl->setObjectName("NewPageControl");
    NewPageControl->setGeometry(8, 8, PageWidth, PageHeight);
    // Both tabs are built before anything is connected, so the SetValue and setChecked calls made
    // while building trigger no handlers.
    BuildTab(Intra);
    BuildTab(Inter);
    NewPageControl->addTab(Intra.TabSheet, tr("Intr&a matrix"));
    NewPageControl->addTab(Inter.TabSheet, tr("Int&er matrix"));
    NewPageControl->setCurrentIndex(0);
    BuildButtons();
    ConnectTab(Intra);
    ConnectTab(Inter);

    // Brings each tab's enabled states and colours into line with its initially checked radio
    // button.
    IntraGroupChanged();
    InterGroupChanged();
}

void TNewDlgForm::BuildButtons() {
    // 724 - 28 - 10 = 686, just below the tab page's bottom at 684.
    const int top = DialogHeight - ButtonHeight - 10;
    CancelButton = new QPushButton(tr("Cancel"), this);
    CancelButton->setObjectName("CancelButton");
    // Right-aligned: Cancel at x = 504 - 8 - 80 = 416, with OK 8 pixels to its left at 328.
    CancelButton->setGeometry(DialogWidth - 8 - ButtonWidth, top, ButtonWidth, ButtonHeight);
    CancelButton->setAutoDefault(false);
    OKButton = new QPushButton(tr("OK"), this);
    OKButton->setObjectName("OKButton");
    OKButton->setGeometry(CancelButton->x() - 8 - ButtonWidth, top, ButtonWidth, ButtonHeight);
    // Enter accepts the dialog; both open and Cancel buttons have auto-default turned off so they
    // never take it over.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TNewDlgForm::BuildTab(TNewDlgTab& tab) {
    // Parented to the tab widget here and added as a tab in FormCreate once both pages are filled.
    tab.TabSheet = Named(new QWidget(NewPageControl), tab, "TabSheet");
    BuildModeGroups(tab);
    BuildParamGroup(tab);
}

void TNewDlgForm::BuildModeGroups(TNewDlgTab& tab) {
    QWidget* page = tab.TabSheet;
    const bool intra = tab.IsIntra;

    tab.KeepRadioButton = Named(MakeRadio(page, tr("&Keep"), tr("Do not change this matrix")), tab,
                                "KeepRadioButton");
    // Keep has no group of its own; it starts checked, so Result gives nothing and the tab's
    // matrix stays as it was.
    tab.KeepRadioButton->setGeometry(GroupLeft + 4, 26, 64, RadioHeight);
    tab.KeepRadioButton->setChecked(true);

    tab.TemplateRadioButton =
        Named(MakeRadio(page, tr("&Template"), tr("Choose from a typical template")), tab,
              "TemplateRadioButton");
    tab.TemplateGroupBox =
        Named(MakeModeGroup(page, tab.TemplateRadioButton, tr(" Template "), QRect(80, 8, 136, 56)),
              tab, "TemplateGroupBox");
    tab.TemplateComboBox = Named(new QComboBox(tab.TemplateGroupBox), tab, "TemplateComboBox");
    // Result maps index 0 to FlatTemplate and index 1 to MpegTemplate, so this order must match
    // that mapping.
    tab.TemplateComboBox->addItems({tr("Flat (8 / 16)"), tr("MPEG")});
    tab.TemplateComboBox->setCurrentIndex(0);
    tab.TemplateComboBox->setGeometry(10, 22, 116, 26);

    tab.FileRadioButton =
        Named(MakeRadio(page, tr("From &file"), tr("Read one matrix out of a file")), tab,
              "FileRadioButton");
    tab.FileGroupBox =
        Named(MakeModeGroup(page, tab.FileRadioButton, tr(" From file "), QRect(224, 8, 248, 56)),
              tab, "FileGroupBox");
    tab.FileEdit = Named(MakeNameBox(tab.FileGroupBox, intra ? tr("Current matrix file name") : ""),
                         tab, "FileEdit");
    tab.FileEdit->setGeometry(10, 22, 150, 26);
    tab.FileButton =
        Named(MakeOpenButton(tab.FileGroupBox, tr("Open file to read one matrix from")), tab,
              "FileButton");
    tab.FileButton->setGeometry(166, 21, 72, 28);

    tab.ModRadioButton =
        Named(MakeRadio(page, tr("&Modulated"), tr("Modulate one matrix out of 2 files")), tab,
              "ModRadioButton");
    tab.ModGroupBox = Named(MakeModeGroup(page, tab.ModRadioButton, tr(" Modulated "),
                                          QRect(GroupLeft, 72, GroupWidth, 96)),
                            tab, "ModGroupBox");
    tab.Mod1Edit =
        Named(MakeNameBox(tab.ModGroupBox, tr("First matrix file name")), tab, "Mod1Edit");
    tab.Mod1Edit->setGeometry(10, 22, 146, 26);
    tab.Mod1Button =
        Named(MakeOpenButton(tab.ModGroupBox, tr("Open file to read first matrix from")), tab,
              "Mod1Button");
    tab.Mod1Button->setGeometry(160, 21, 68, 28);
    tab.Mod2Edit = Named(MakeNameBox(tab.ModGroupBox, intra ? tr("Second matrix file name") : ""),
                         tab, "Mod2Edit");
    tab.Mod2Edit->setGeometry(238, 22, 144, 26);
    tab.Mod2Button =
        Named(MakeOpenButton(tab.ModGroupBox, tr("Open file to read second matrix from")), tab,
              "Mod2Button");
    tab.Mod2Button->setGeometry(386, 21, 68, 28);
    // Ranges 0 to 100 and starts at 0; it stays disabled until ModButtonClick sees both file names
    // set.
    tab.ModTrackBar =
        Named(MakeSlider(tab.ModGroupBox, Qt::Horizontal, 0, 100, 0, 5), tab, "ModTrackBar");
    tab.ModTrackBar->setToolTip(tr("Modulate between the 2 matrices"));
    tab.ModTrackBar->setGeometry(10, 56, GroupWidth - 20, SliderThickness);
    tab.ModTrackBar->setEnabled(false);

    // Only the button is made here; BuildParamGroup places it on its group.
    tab.ParamRadioButton =
        Named(MakeRadio(page, tr("Parametrically"),
                        tr("Create one matrix completely calculated from parameters")),
              tab, "ParamRadioButton");
}

void TNewDlgForm::BuildParamGroup(TNewDlgTab& tab) {
    tab.ParamGroupBox =
        Named(MakeModeGroup(tab.TabSheet, tab.ParamRadioButton, tr(" Parametrically "),
                            QRect(GroupLeft, 176, GroupWidth, 462)),
              tab, "ParamGroupBox");
    BuildParamCells(tab);
    BuildParamSliders(tab);
}

// Bottom-right (7,7) is editable on both tabs; top-left (0,0) only on the inter tab. For intra,
// (0,0) is read-only and holds whatever was last written into it.
bool TNewDlgForm::IsEditableCorner(bool intra, int row, int column) {
    const bool end = row == 7 && column == 7;
    const bool start = row == 0 && column == 0;
    return end || (start && !intra);
}

void TNewDlgForm::BuildParamCells(TNewDlgTab& tab) {
    // Every cell starts at the first value of the flat template's half for this tab.
    const int start = tab.IsIntra ? FlatTemplate[IntraOffset] : FlatTemplate[InterOffset];
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            auto* cell = new TWheelSpinEdit(Prompter, tab.ParamGroupBox);
            cell->setObjectName(QString("%1ParamEdit%2%3").arg(TabPrefix(tab)).arg(r).arg(c));
            // Packs row and column: row 2, column 3 gives 3 + 32 = 35.
            cell->Tag = c + 16 * r;
            cell->setGeometry(CellLeft + CellPitch * c, CellTop + CellPitch * r, CellPitch,
                              cell->sizeHint().height());
            if (IsEditableCorner(tab.IsIntra, r, c)) {
                // Editable corners take 1 to 255, so a parametric start or end value is never 0.
                cell->SetMinValue(1);
                cell->SetMaxValue(255);
            } else {
                // Shows whatever is written into it, 0 included.
                cell->SetMinValue(0);
                cell->SetMaxValue(255);
                cell->setReadOnly(true);
                SetColour(cell, QPalette::Base, Silver);
                cell->setCursor(Qt::ForbiddenCursor);
            }
            cell->SetValue(start);
            // ShowInGrid writes ParamEdits in index order, so CellIndex must map the matrix's
            // layout onto the cells.
            tab.ParamEdits[CellIndex(r, c)] = cell;
        }
}

void TNewDlgForm::BuildParamSliders(TNewDlgTab& tab) {
    QGroupBox* group = tab.ParamGroupBox;
    // Bottom of the last row: 32 + 7 × 40 plus a cell's height.
    const int gridBottom = CellTop + 7 * CellPitch + tab.Cell(7, 7)->height();
    const int gridRight = CellLeft + GridWidth;

    tab.XTrackBar = Named(MakeSlider(group, Qt::Horizontal, -100, 100, 20, 10), tab, "XTrackBar");
    tab.XTrackBar->setToolTip(tr("Horizontal exponent (- = regressive, + = progessive)"));
    tab.XTrackBar->setGeometry(CellLeft, gridBottom + 4, GridWidth, SliderThickness);
    tab.ExpXStaticText = Named(MakeReadOut(group), tab, "ExpXStaticText");
    // Centred under the grid: 24 + 160 - 24 = 160, 48 wide.
    tab.ExpXStaticText->setGeometry(CellLeft + GridWidth / 2 - 24,
                                    tab.XTrackBar->geometry().bottom() + 4, 48, 22);

    // The Y slider's minimum is at the top; its read-out shows the position with its sign
    // reversed, so that pushing the slider up raises the value.
    tab.YTrackBar = Named(MakeSlider(group, Qt::Vertical, -100, 100, -20, 10), tab, "YTrackBar");
    tab.YTrackBar->setToolTip(tr("Vertical exponent (- = regressive, + = progessive)"));
    // Runs beside the grid from its top row to its bottom, starting at 344 + 4 = 348.
    tab.YTrackBar->setGeometry(gridRight + 4, CellTop, SliderThickness, gridBottom - CellTop);
    tab.ExpYStaticText = Named(MakeReadOut(group), tab, "ExpYStaticText");
    tab.ExpYStaticText->setGeometry(tab.YTrackBar->geometry().right() + 6,
                                    (CellTop + gridBottom) / 2 - 11, 48, 22);

    // The tilt slider along the bottom, between its "X" and "Y" ends.
    const int tiltTop = tab.ExpXStaticText->geometry().bottom() + 14;
    tab.XStaticText = MakeEndLabel(group, "X");
    tab.XStaticText->setObjectName(tab.IsIntra ? "IntraXStaticText" : "StaticText3");
    tab.XStaticText->setGeometry(CellLeft - 4, tiltTop, 16, SliderThickness);
    tab.XYTrackBar = Named(MakeSlider(group, Qt::Horizontal, 0, 100, 60, 10), tab, "XYTrackBar");
    tab.XYTrackBar->setToolTip(tr("Tilt matrix baseplane"));
    tab.XYTrackBar->setGeometry(CellLeft + 16, tiltTop, GridWidth - 32, SliderThickness);
    tab.YStaticText = MakeEndLabel(group, "Y");
    tab.YStaticText->setObjectName(tab.IsIntra ? "IntraYStaticText" : "StaticText4");
    tab.YStaticText->setGeometry(gridRight - 12, tiltTop, 16, SliderThickness);

    // The short mix slider at the bottom right, "+" at the top (0) and "×" at the bottom.
    QFont larger = font();
    // A font sized in pixels reports a point size of -1, so the pixel size is raised instead.
    if (larger.pointSize() > 0)
        larger.setPointSize(larger.pointSize() + 1);
    else
        larger.setPixelSize(larger.pixelSize() + 1);
    const int mixLeft = tab.ExpYStaticText->x() + 4;
    tab.AddStaticText = Named(MakeEndLabel(group, "+"), tab, "AddStaticText");
    tab.AddStaticText->setFont(larger);
    tab.AddStaticText->setGeometry(mixLeft, gridBottom + 2, 40, 18);
    tab.FuncTrackBar = Named(MakeSlider(group, Qt::Vertical, 0, 100, 0, 10), tab, "FuncTrackBar");
    tab.FuncTrackBar->setTickPosition(QSlider::TicksLeft);
    tab.FuncTrackBar->setToolTip(tr("Tune between additive and multiplicative mixing"));
    // Spans from 20 below the grid's bottom to 20 above the tilt slider's bottom, which leaves
    // room for the two end labels.
    tab.FuncTrackBar->setGeometry(mixLeft + 5, gridBottom + 20, SliderThickness,
                                  tiltTop + SliderThickness - gridBottom - 40);
    tab.MultStaticText = Named(MakeEndLabel(group, QString(QChar(0x00D7))), tab, "MultStaticText");
    tab.MultStaticText->setFont(larger);
    tab.MultStaticText->setGeometry(mixLeft, tab.FuncTrackBar->geometry().bottom() + 1, 40, 18);
}

void TNewDlgForm::ConnectTab(TNewDlgTab& tab) {
    const bool intra = tab.IsIntra;
    // Each tab's controls call its own handlers, picked here as member-function pointers.
    auto groupChanged = intra ? &TNewDlgForm::IntraGroupChanged : &TNewDlgForm::InterGroupChanged;
    for (QRadioButton* radio : {tab.KeepRadioButton, tab.TemplateRadioButton, tab.FileRadioButton,
                                tab.ModRadioButton, tab.ParamRadioButton})
        connect(radio, &QRadioButton::clicked, this, groupChanged);

    connect(tab.FileButton, &QPushButton::clicked, this,
            intra ? &TNewDlgForm::IntraFileButtonClick : &TNewDlgForm::InterFileButtonClick);
    connect(tab.Mod1Button, &QPushButton::clicked, this,
            intra ? &TNewDlgForm::IntraMod1ButtonClick : &TNewDlgForm::InterMod1ButtonClick);
    connect(tab.Mod2Button, &QPushButton::clicked, this,
            intra ? &TNewDlgForm::IntraMod2ButtonClick : &TNewDlgForm::InterMod2ButtonClick);
    connect(tab.ModTrackBar, &QSlider::valueChanged, this,
            intra ? &TNewDlgForm::IntraModTrackBarChange : &TNewDlgForm::InterModTrackBarChange);

    auto paramsChanged =
        intra ? &TNewDlgForm::IntraParamsChanged : &TNewDlgForm::InterParamsChanged;
    for (QSlider* slider : {tab.XTrackBar, tab.YTrackBar, tab.XYTrackBar, tab.FuncTrackBar})
        connect(slider, &QSlider::valueChanged, this, paramsChanged);
    // Only the editable corners drive a recomputation; the read-only cells are written by
    // ParamsChanged and must not re-enter it.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (IsEditableCorner(intra, r, c))
                connect(tab.Cell(r, c), &TWheelSpinEdit::Changed, this, paramsChanged);
}

void TNewDlgForm::GroupChanged(TNewDlgTab& tab) {
    // Every group follows its own radio button, whichever was clicked. The blend slider is
    // left alone: once enabled it stays so.
    ShowModeState(tab.TemplateRadioButton->isChecked(), {tab.TemplateComboBox}, {},
                  tab.TemplateGroupBox, QPalette::Text);
    ShowModeState(tab.FileRadioButton->isChecked(), {tab.FileEdit, tab.FileButton}, {tab.FileEdit},
                  tab.FileGroupBox, QPalette::Text);
    ShowModeState(tab.ModRadioButton->isChecked(),
                  {tab.Mod1Edit, tab.Mod1Button, tab.Mod2Edit, tab.Mod2Button},
                  {tab.Mod1Edit, tab.Mod2Edit}, tab.ModGroupBox, QPalette::Text);

    const bool param = tab.ParamRadioButton->isChecked();
    // Sliders and editable corners are toggled here; read-only cells stay read-only whatever the
    // mode.
    for (QWidget* slider : {tab.XTrackBar, tab.YTrackBar, tab.XYTrackBar, tab.FuncTrackBar})
        slider->setEnabled(param);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (IsEditableCorner(tab.IsIntra, r, c))
                tab.Cell(r, c)->setEnabled(param);
    // The read-outs are labels, so their WindowText role is coloured rather than Text.
    ShowModeState(param, {}, {tab.ExpXStaticText, tab.ExpYStaticText}, tab.ParamGroupBox,
                  QPalette::WindowText);
}

// Seeds the dialog with the box's current name. On cancel it returns false and the box keeps its
// text; otherwise it stores the absolute path.
bool TNewDlgForm::ChooseFile(QLineEdit* nameBox) {
    OpenDialog.FileName = nameBox->text();
    const std::optional<QString> chosen = Prompter.OpenFile(OpenDialog);
    if (!chosen)
        return false;
    nameBox->setText(QFileInfo(*chosen).absoluteFilePath());
    return true;
}

// Fills the pair buffer from the file; a failed read is reported through the prompter, and nothing
// else is done here.
void TNewDlgForm::Open(const QString& fileName, TMatrixPair& buffer) {
    const TMatrixReadResult read = ReadMatrixBlock(FileNameBytes(fileName), buffer);
    if (!read.Ok)
        Prompter.Error(
            QString::fromStdString(ReadErrorMessage(fileName.toStdString(), read.Error)));
}

// The file is read into the tab's file buffer, which Result uses for the file mode.
void TNewDlgForm::FileButtonClick(TNewDlgTab& tab, TMatrixPair& buffer) {
    if (ChooseFile(tab.FileEdit))
        Open(tab.FileEdit->text(), buffer);
    // The intra tab previews its file's intra half, also when the dialog was cancelled.
    if (tab.IsIntra)
        ShowInGrid(tab, buffer);
}

// Reads into the buffer for the button pressed; the blend runs only once both name boxes are set,
// and its result goes into the tab's file buffer, which Result also uses for the modulated mode.
void TNewDlgForm::ModButtonClick(TNewDlgTab& tab, QLineEdit* nameBox, TMatrixPair& buffer) {
    if (!ChooseFile(nameBox))
        return;
    Open(nameBox->text(), buffer);
    if (tab.Mod1Edit->text().isEmpty() || tab.Mod2Edit->text().isEmpty())
        return;
    tab.ModTrackBar->setEnabled(true);
    Blend(tab, tab.IsIntra ? IntraFileBuffer : InterFileBuffer);
}

// Only this tab's half of resultBuffer is overwritten, from tab.Offset() on, so the other tab's
// file result survives.
void TNewDlgForm::Blend(TNewDlgTab& tab, TMatrixPair& resultBuffer) {
    const TMatrix blend =
        BlendMatrices(Mod1Buffer, Mod2Buffer, tab.Offset(), tab.ModTrackBar->value());
    std::copy(blend.begin(), blend.end(), resultBuffer.begin() + tab.Offset());
    ShowInGrid(tab, blend);
}

// Copies the tab's half of the pair out of it and shows that half on the grid.
void TNewDlgForm::ShowInGrid(TNewDlgTab& tab, const TMatrixPair& pair) {
    TMatrix matrix{};
    std::copy_n(pair.begin() + tab.Offset(), MatrixSize, matrix.begin());
    ShowInGrid(tab, matrix);
}

void TNewDlgForm::ShowInGrid(TNewDlgTab& tab, const TMatrix& matrix) {
    // Row by row; a corner written while the parametric mode is selected recomputes at once.
    for (std::size_t i = 0; i < MatrixSize; ++i)
        tab.ParamEdits[i]->SetValue(matrix[i]);
}

int TNewDlgForm::CellValue(const TNewDlgTab& tab, int row, int column) {
    const TWheelSpinEdit* cell = tab.Cell(row, column);
    // Editable corners give BoundedValue; the other cells give their raw value, 0 included.
    return IsEditableCorner(tab.IsIntra, row, column) ? cell->BoundedValue() : cell->Value();
}

void TNewDlgForm::ParamsChanged(TNewDlgTab& tab) {
    // Changes are ignored while another mode is selected, so the grid keeps what a file or blend
    // wrote into it.
    if (!tab.ParamRadioButton->isChecked())
        return;
    tab.ExpXStaticText->setText(QString::fromStdString(HorizontalReadOut(tab.XTrackBar->value())));
    tab.ExpYStaticText->setText(QString::fromStdString(VerticalReadOut(tab.YTrackBar->value())));
    TParamInputs inputs;
    // For the intra tab this reads the read-only (0,0) cell, which keeps its initial flat value or
    // whatever a file preview last wrote.
    inputs.Start = CellValue(tab, 0, 0);
    inputs.End = CellValue(tab, 7, 7);
    inputs.X = tab.XTrackBar->value();
    inputs.Y = tab.YTrackBar->value();
    inputs.Tilt = tab.XYTrackBar->value();
    inputs.Mix = tab.FuncTrackBar->value();
    const TMatrix grid = ComputeParamMatrix(inputs);
    // The corners are the user's input and are never written here.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (!(r == 0 && c == 0) && !(r == 7 && c == 7))
                tab.Cell(r, c)->SetValue(grid[CellIndex(r, c)]);
}

// Reads both tabs' grids into one pair; Result keeps only its own tab's half.
TMatrixPair TNewDlgForm::GetParamMatrices() const {
    TMatrixPair pair{};
    for (const TNewDlgTab* tab : {&Intra, &Inter})
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                pair[tab->Offset() + CellIndex(r, c)] =
                    static_cast<std::uint8_t>(CellValue(*tab, r, c));
    return pair;
}

std::optional<TMatrix> TNewDlgForm::Result(bool intra) const {
    const TNewDlgTab& tab = intra ? Intra : Inter;
    const TMatrixPair* source = nullptr;
    TMatrixPair params{};
    if (tab.TemplateRadioButton->isChecked()) {
        const int item = tab.TemplateComboBox->currentIndex();
        if (item == 0)
            source = &FlatTemplate;
        else if (item == 1)
            source = &MpegTemplate;
    } else if (tab.FileRadioButton->isChecked() || tab.ModRadioButton->isChecked()) {
        source = intra ? &IntraFileBuffer : &InterFileBuffer;
    } else if (tab.ParamRadioButton->isChecked()) {
        params = GetParamMatrices();
        source = &params;
    }
    // Keep selected: no source, so ApplyResults leaves this half of the caller's pair as it was.
    if (!source)
        return std::nullopt;
    TMatrix matrix{};
    std::copy_n(source->begin() + tab.Offset(), MatrixSize, matrix.begin());
    return matrix;
}

// Writes each tab's result into its own half, at IntraOffset or InterOffset.
void TNewDlgForm::ApplyResults(TMatrixPair& matrices) const {
    for (bool intra : {true, false})
        if (const std::optional<TMatrix> matrix = Result(intra))
            std::copy(matrix->begin(), matrix->end(),
                      matrices.begin() + (intra ? IntraOffset : InterOffset));
}

} // namespace pellavo
