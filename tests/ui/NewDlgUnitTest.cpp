/*
 * Tests the new-matrices dialog by driving its widgets directly, with a scripted prompter standing
 * in for the file, message and modal dialogs, and a temporary directory for the matrix files. The
 * helpers build 64-cell matrices and write pair files that hold the intra bytes first and the
 * inter bytes after them. SetUp builds a fresh dialog for each test, and Tab picks the intra or
 * inter tab, so most checks run once per tab. The tests cover the start state, how each mode
 * enables its own controls, the matrix each mode hands over, file reads (short, long and missing
 * files), blending through buffers the two tabs share, the parametric grid and its sliders, and
 * state kept across modal runs.
 */
#include "newdlg/NewDlgUnit.h"
#include "core/formats/MatrixFile.h"
#include "core/model/ParamMatrix.h"
#include "platform/ScriptedPrompter.h"
#include "widgets/WhlSpin.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace pellavo;

namespace {

using TBytes = std::vector<std::uint8_t>;

// Value-initialised first so every cell is defined, then set to one byte value. The tests use it
// both for expected grids and for the halves of pair files.
TMatrix Filled(std::uint8_t value) {
    TMatrix m{};
    m.fill(value);
    return m;
}

// Copies one half out of a pair, starting at IntraOffset or InterOffset. This lets a test compare
// one matrix of a stored pair, or of a dialog buffer, without caring about the other half.
TMatrix HalfOf(const TMatrixPair& pair, std::size_t offset) {
    TMatrix m{};
    std::copy_n(pair.begin() + offset, MatrixSize, m.begin());
    return m;
}

// A matrix whose every cell differs and is not symmetric: 8 r + c + base.
TMatrix Ramp(int base) {
    // Cell i gets base + i, so row r, column c holds base + 8r + c. With base 3, cell (0,1) is 4
    // and cell (1,0) is 11, so a transposed read would show up. The byte cast wraps only when base
    // + 63 passes 255, and no test here goes that far.
    TMatrix m{};
    for (std::size_t i = 0; i < MatrixSize; ++i)
        m[i] = static_cast<std::uint8_t>(base + static_cast<int>(i));
    return m;
}

// Lays out a file the way the readers expect it: all 64 intra bytes, then all 64 inter bytes.
TBytes PairBytes(const TMatrix& intra, const TMatrix& inter) {
    TBytes bytes(intra.begin(), intra.end());
    bytes.insert(bytes.end(), inter.begin(), inter.end());
    return bytes;
}

// Types into the spin edit's inner QLineEdit, as a user would, instead of calling SetValue. This
// lets a test reach text that SetValue could not give, such as an empty box or a value out of
// range.
void SetCellText(TWheelSpinEdit* cell, const QString& text) {
    cell->findChild<QLineEdit*>()->setText(text);
}

// Fixture shared by every dialog test. The prompter, the temporary directory and the dialog are
// members, so each test starts from untouched defaults and unanswered prompts.
class NewDlgTest : public ::testing::Test {
protected:
    // If the temporary directory cannot be made, the ASSERT stops SetUp before the dialog exists.
    // WriteFile would otherwise write nowhere.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // The dialog gets the scripted prompter and no parent. Every open-file, message and modal
        // request therefore goes to the script, not to a real window.
        Dialog = std::make_unique<TNewDlgForm>(Prompter, nullptr);
    }

    // The EXPECT on open reports a failure but lets the test go on, and the path is returned in
    // any case. Later reads of that path then show up as read errors.
    QString WriteFile(const QString& name, const TBytes& bytes) {
        const QString path = Dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }

    // Intra and Inter are the dialog's two tab objects. The loops below run the same checks over
    // both by flipping this flag.
    TNewDlgTab& Tab(bool intra) { return intra ? Dialog->Intra : Dialog->Inter; }

    // Reads the 64 spin edits in ParamEdits order, which is also the order of the matrix cells, so
    // the result compares directly with a TMatrix.
    static TMatrix Grid(const TNewDlgTab& tab) {
        TMatrix m{};
        for (std::size_t i = 0; i < MatrixSize; ++i)
            m[i] = static_cast<std::uint8_t>(tab.ParamEdits[i]->Value());
        return m;
    }

    // Clicks an "Open..." button while the scripted open dialog answers `path`.
    void OpenWith(QPushButton* button, std::optional<QString> path) {
        // The answer is queued before the click, because the button asks the prompter for a file
        // as soon as it is clicked. std::nullopt stands for a cancelled dialog.
        Prompter.AnswerFile(path);
        // A click on a disabled button does nothing. This assert keeps a wrong mode from passing
        // silently with no read at all.
        ASSERT_TRUE(button->isEnabled());
        button->click();
    }

    // Modulated mode must be selected first, or the two Open buttons stay disabled. The two reads
    // fill the first and the second blend buffer.
    void ReadBlendFiles(TNewDlgTab& tab, const QString& first, const QString& second) {
        tab.ModRadioButton->click();
        OpenWith(tab.Mod1Button, first);
        OpenWith(tab.Mod2Button, second);
    }

    TScriptedPrompter Prompter;
    QTemporaryDir Dir;
    std::unique_ptr<TNewDlgForm> Dialog;
};

// ---- Start state -------------------------------------------------------------------------

TEST_F(NewDlgTest, WindowButtonsTabsAndOpenDialog) {
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(Dialog->windowTitle(), "New matrices");
    EXPECT_EQ(Dialog->minimumSize(), Dialog->maximumSize());
    EXPECT_EQ(Dialog->OKButton->text(), "OK");
    EXPECT_TRUE(Dialog->OKButton->isDefault());
    EXPECT_EQ(Dialog->CancelButton->text(), "Cancel");
    // In the tab captions, '&' marks the Qt mnemonic letter: A for the intra tab and E for the
    // inter tab.
    ASSERT_EQ(Dialog->NewPageControl->count(), 2);
    EXPECT_EQ(Dialog->NewPageControl->tabText(0), "Intr&a matrix");
    EXPECT_EQ(Dialog->NewPageControl->tabText(1), "Int&er matrix");
    EXPECT_EQ(Dialog->NewPageControl->currentIndex(), 0);

    // The dialog keeps the open-dialog settings it will pass to the prompter. They are checked
    // here before any file button is pressed.
    const TFileDialogSettings& open = Dialog->OpenDialog;
    EXPECT_EQ(open.Title, "Open custom matrix file");
    const std::vector<TFileFilter> filters = {{"XviD custom matrix (*.xcm)", "*.xcm"},
                                              {"ffvfw quant matrix (*.qmatrix)", "*.qmatrix"},
                                              {"Any file", "*.*"}};
    EXPECT_EQ(open.Filters, filters);
    EXPECT_EQ(open.FilterIndex, 2);
    EXPECT_EQ(open.InitialDir, ".");
    EXPECT_TRUE(open.FileMustExist);
    EXPECT_TRUE(open.PathMustExist);

    // At the start both file buffers hold the flat pair, so From file and Modulated give a flat
    // matrix before anything is read. Both blend buffers start all zero.
    EXPECT_EQ(Dialog->IntraFileBuffer, FlatTemplate);
    EXPECT_EQ(Dialog->InterFileBuffer, FlatTemplate);
    EXPECT_EQ(Dialog->Mod1Buffer, TMatrixPair{});
    EXPECT_EQ(Dialog->Mod2Buffer, TMatrixPair{});
}

TEST_F(NewDlgTest, ControlsCaptionsAndHints) {
    struct TControl {
        const char* Name;
        const char* Caption;
        const char* Hint;
    };
    // Controls are looked up by object name, so renaming a widget breaks these lookups even when
    // its look stays the same. The captions and hints are compared to the letter, including their
    // '&' mnemonics.
    const TControl controls[] = {
        {"IntraKeepRadioButton", "&Keep", "Do not change this matrix"},
        {"IntraTemplateRadioButton", "&Template", "Choose from a typical template"},
        {"IntraFileRadioButton", "From &file", "Read one matrix out of a file"},
        {"IntraModRadioButton", "&Modulated", "Modulate one matrix out of 2 files"},
        {"IntraParamRadioButton", "Parametrically",
         "Create one matrix completely calculated from parameters"},
        {"IntraFileButton", "Open...", "Open file to read one matrix from"},
        {"IntraMod1Button", "Open...", "Open file to read first matrix from"},
        {"IntraMod2Button", "Open...", "Open file to read second matrix from"},
        {"InterModRadioButton", "&Modulated", "Modulate one matrix out of 2 files"},
        {"InterMod2Button", "Open...", "Open file to read second matrix from"},
    };
    for (const TControl& c : controls) {
        SCOPED_TRACE(c.Name);
        auto* button = Dialog->findChild<QAbstractButton*>(c.Name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), c.Caption);
        EXPECT_EQ(button->toolTip(), c.Hint);
    }

    // Only the tooltip is checked here, and an empty hint means the widget has no tooltip. The
    // misspelt "progessive" is compared as it stands.
    const TControl hinted[] = {
        {"IntraFileEdit", "", "Current matrix file name"},
        {"IntraMod1Edit", "", "First matrix file name"},
        {"IntraMod2Edit", "", "Second matrix file name"},
        {"InterFileEdit", "", ""}, // these two inter name boxes carry no hint
        {"InterMod1Edit", "", "First matrix file name"},
        {"InterMod2Edit", "", ""},
        {"IntraModTrackBar", "", "Modulate between the 2 matrices"},
        {"IntraXTrackBar", "", "Horizontal exponent (- = regressive, + = progessive)"},
        {"InterYTrackBar", "", "Vertical exponent (- = regressive, + = progessive)"},
        {"IntraXYTrackBar", "", "Tilt matrix baseplane"},
        {"InterFuncTrackBar", "", "Tune between additive and multiplicative mixing"},
        {"IntraTemplateGroupBox", "", "Choose from a typical template"},
        {"InterFileGroupBox", "", "Read one matrix out of a file"},
        {"IntraModGroupBox", "", "Modulate one matrix out of 2 files"},
        {"InterParamGroupBox", "", "Create one matrix completely calculated from parameters"},
    };
    for (const TControl& c : hinted) {
        SCOPED_TRACE(c.Name);
        auto* widget = Dialog->findChild<QWidget*>(c.Name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->toolTip(), c.Hint);
    }

    // Labels with generic names are looked up only to show they exist. X and Y are checked by
    // text, the multiplication sign by its code point 0x00D7.
    for (const char* name : {"IntraXStaticText", "IntraYStaticText", "StaticText3", "StaticText4",
                             "IntraAddStaticText", "InterMultStaticText"})
        EXPECT_NE(Dialog->findChild<QLabel*>(name), nullptr) << name;
    EXPECT_EQ(Dialog->findChild<QLabel*>("StaticText3")->text(), "X");
    EXPECT_EQ(Dialog->findChild<QLabel*>("StaticText4")->text(), "Y");
    EXPECT_EQ(Dialog->Intra.MultStaticText->text(), QString(QChar(0x00D7)));
    // The addition label is drawn in a larger font than the axis labels. QFontInfo compares the
    // fonts that are actually used, not the requested sizes.
    EXPECT_GT(QFontInfo(Dialog->Intra.AddStaticText->font()).pointSizeF(),
              QFontInfo(Dialog->Intra.XStaticText->font()).pointSizeF());
}

TEST_F(NewDlgTest, EachTabStartsInKeepWithItsFlatGrid) {
    for (bool intra : {true, false}) {
        SCOPED_TRACE(intra ? "intra" : "inter");
        const TNewDlgTab& tab = Tab(intra);
        EXPECT_TRUE(tab.KeepRadioButton->isChecked());
        // With Keep selected, Result gives no value, which means the tab hands over nothing.
        EXPECT_FALSE(Dialog->Result(intra).has_value());
        ASSERT_EQ(tab.TemplateComboBox->count(), 2);
        EXPECT_EQ(tab.TemplateComboBox->itemText(0), "Flat (8 / 16)");
        EXPECT_EQ(tab.TemplateComboBox->itemText(1), "MPEG");
        EXPECT_EQ(tab.TemplateComboBox->currentIndex(), 0);
        EXPECT_FALSE(tab.TemplateComboBox->isEditable());
        EXPECT_TRUE(tab.FileEdit->isReadOnly());
        EXPECT_TRUE(tab.FileEdit->text().isEmpty());

        struct TSlider {
            QSlider* Slider;
            int Min, Max, Position, Tick;
        };
        // The expected start positions set the parametric defaults: X at 20, Y at -20, tilt at 60
        // and mix at 0. The blend slider starts at 0 with ticks every 5.
        for (const TSlider& s :
             {TSlider{tab.ModTrackBar, 0, 100, 0, 5}, TSlider{tab.XTrackBar, -100, 100, 20, 10},
              TSlider{tab.YTrackBar, -100, 100, -20, 10}, TSlider{tab.XYTrackBar, 0, 100, 60, 10},
              TSlider{tab.FuncTrackBar, 0, 100, 0, 10}}) {
            SCOPED_TRACE(s.Slider->objectName().toStdString());
            EXPECT_EQ(s.Slider->minimum(), s.Min);
            EXPECT_EQ(s.Slider->maximum(), s.Max);
            EXPECT_EQ(s.Slider->value(), s.Position);
            EXPECT_EQ(s.Slider->tickInterval(), s.Tick);
        }
        // The blend slider starts disabled. Only a read of both blend files enables it, as the
        // blend tests show.
        EXPECT_FALSE(tab.ModTrackBar->isEnabled());
        EXPECT_EQ(tab.YTrackBar->orientation(), Qt::Vertical);
        EXPECT_TRUE(tab.YTrackBar->invertedAppearance()); // minimum at the top
        EXPECT_TRUE(tab.FuncTrackBar->invertedAppearance());
        EXPECT_EQ(tab.FuncTrackBar->tickPosition(), QSlider::TicksLeft);
        EXPECT_EQ(tab.ExpXStaticText->text(), "2.0");
        EXPECT_EQ(tab.ExpYStaticText->text(), "2.0");

        // The grid starts flat with the tab's own value: 8 on the intra tab and 16 on the inter
        // tab.
        EXPECT_EQ(Grid(tab), Filled(intra ? 8 : 16));
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                const TWheelSpinEdit* cell = tab.Cell(r, c);
                EXPECT_EQ(cell->parentWidget(), tab.ParamGroupBox);
                // The cells sit on a 40-pixel pitch, offset 24 and 32 inside the parametric group
                // box. For example, cell (2,3) sits at (144, 112).
                EXPECT_EQ(cell->geometry().topLeft(), QPoint(24 + 40 * c, 32 + 40 * r));
                EXPECT_EQ(cell->width(), 40);
            }
    }
}

TEST_F(NewDlgTest, CornerCellsAreTheOnlyEditableCells) {
    const QColor silver(192, 192, 192);
    for (bool intra : {true, false}) {
        const TNewDlgTab& tab = Tab(intra);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                SCOPED_TRACE(testing::Message() << (intra ? "intra " : "inter ") << r << c);
                // On both tabs the end corner (7,7) is editable. The start corner (0,0) is
                // editable only on the inter tab, since the intra start cell stays fixed.
                const bool editable = (r == 7 && c == 7) || (!intra && r == 0 && c == 0);
                const TWheelSpinEdit* cell = tab.Cell(r, c);
                EXPECT_EQ(cell->isReadOnly(), !editable);
                if (editable) {
                    EXPECT_EQ(cell->MinValue(), 1);
                    EXPECT_EQ(cell->MaxValue(), 255);
                } else {
                    // The read-only cells are greyed and show a forbidden cursor instead of being
                    // disabled.
                    EXPECT_EQ(cell->palette().color(QPalette::Base), silver);
                    EXPECT_EQ(cell->cursor().shape(), Qt::ForbiddenCursor);
                }
            }
    }
}

// ---- Modes ----------------------------------------------------------------------------------

TEST_F(NewDlgTest, ModeChangeEnablesOnlyTheSelectedGroup) {
    struct TMode {
        const char* Name;
        std::function<QRadioButton*(TNewDlgTab&)> Radio;
    };
    // The modes are clicked one after another on the same dialog. So each click also checks that
    // the previous mode's controls are switched off.
    const TMode modes[] = {
        {"Keep", [](TNewDlgTab& t) { return t.KeepRadioButton; }},
        {"Template", [](TNewDlgTab& t) { return t.TemplateRadioButton; }},
        {"File", [](TNewDlgTab& t) { return t.FileRadioButton; }},
        {"Mod", [](TNewDlgTab& t) { return t.ModRadioButton; }},
        {"Param", [](TNewDlgTab& t) { return t.ParamRadioButton; }},
    };
    for (bool intra : {true, false})
        for (const TMode& mode : modes) {
            SCOPED_TRACE(testing::Message() << (intra ? "intra " : "inter ") << mode.Name);
            TNewDlgTab& tab = Tab(intra);
            TNewDlgTab& other = Tab(!intra);
            // Recorded before the click, to show that changing modes on one tab leaves the other
            // tab's radio buttons alone.
            const bool otherKeep = other.KeepRadioButton->isChecked();
            mode.Radio(tab)->click();
            const std::string name = mode.Name;
            const bool tpl = name == "Template", file = name == "File", mod = name == "Mod",
                       param = name == "Param";

            EXPECT_EQ(tab.TemplateComboBox->isEnabled(), tpl);
            EXPECT_EQ(tab.FileEdit->isEnabled(), file);
            EXPECT_EQ(tab.FileButton->isEnabled(), file);
            for (QWidget* w : {(QWidget*)tab.Mod1Edit, (QWidget*)tab.Mod1Button,
                               (QWidget*)tab.Mod2Edit, (QWidget*)tab.Mod2Button})
                EXPECT_EQ(w->isEnabled(), mod);
            for (QSlider* s : {tab.XTrackBar, tab.YTrackBar, tab.XYTrackBar, tab.FuncTrackBar})
                EXPECT_EQ(s->isEnabled(), param);
            EXPECT_EQ(tab.Cell(7, 7)->isEnabled(), param);
            // The intra start cell stays enabled in every mode, though it is read-only. Only the
            // inter start cell follows the Parametrically mode.
            EXPECT_EQ(tab.Cell(0, 0)->isEnabled(), param || intra)
                << "only inter (0,0) is switched";
            // The blend slider never follows the mode switch. Only the blend-file reads change
            // whether it is enabled.
            EXPECT_FALSE(tab.ModTrackBar->isEnabled()) << "the mode never touches the blend slider";

            const auto cursorOf = [](QGroupBox* g) { return g->cursor().shape(); };
            const auto expectedCursor = [](bool on) {
                return on ? Qt::ArrowCursor : Qt::ForbiddenCursor;
            };
            EXPECT_EQ(cursorOf(tab.TemplateGroupBox), expectedCursor(tpl));
            EXPECT_EQ(cursorOf(tab.FileGroupBox), expectedCursor(file));
            EXPECT_EQ(cursorOf(tab.ModGroupBox), expectedCursor(mod));
            EXPECT_EQ(cursorOf(tab.ParamGroupBox), expectedCursor(param));

            // Active fields use the palette's tooltip text colour. Inactive ones use the disabled
            // window-text colour, so this check compares colours, not enabled states.
            const QColor tipText = QApplication::palette().color(QPalette::ToolTipText);
            const auto textColour = [&](bool on) {
                return on ? tipText
                          : QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
            };
            EXPECT_EQ(tab.FileEdit->palette().color(QPalette::Text), textColour(file));
            EXPECT_EQ(tab.Mod2Edit->palette().color(QPalette::Text), textColour(mod));
            EXPECT_EQ(tab.ExpXStaticText->palette().color(QPalette::WindowText), textColour(param));
            EXPECT_EQ(tab.ExpYStaticText->palette().color(QPalette::WindowText), textColour(param));

            EXPECT_EQ(other.KeepRadioButton->isChecked(), otherKeep) << "the tabs are independent";
        }
}

// ---- Results ---------------------------------------------------------------------------------

TEST_F(NewDlgTest, ResultOfEachModeOnBothTabs) {
    // Three pair files: one ramp pair for From file, and two flat pairs for the blend. At position
    // 0 the blend gives the first file's half: 10 on the intra tab and 20 on the inter tab.
    const TMatrix fileIntra = Ramp(1), fileInter = Ramp(100);
    const QString file = WriteFile("ramp.xcm", PairBytes(fileIntra, fileInter));
    const QString blend1 = WriteFile("a.xcm", PairBytes(Filled(10), Filled(20)));
    const QString blend2 = WriteFile("b.xcm", PairBytes(Filled(30), Filled(60)));

    for (bool intra : {true, false}) {
        SCOPED_TRACE(intra ? "intra" : "inter");
        TNewDlgTab& tab = Tab(intra);
        // Each tab reads only its own half of a pair file: the intra tab at IntraOffset and the
        // inter tab at InterOffset.
        const std::size_t offset = intra ? IntraOffset : InterOffset;

        tab.KeepRadioButton->click();
        EXPECT_FALSE(Dialog->Result(intra).has_value());

        tab.TemplateRadioButton->click();
        EXPECT_EQ(Dialog->Result(intra), HalfOf(FlatTemplate, offset));
        tab.TemplateComboBox->setCurrentIndex(1);
        EXPECT_EQ(Dialog->Result(intra), HalfOf(MpegTemplate, offset));
        // Index -1 clears the combo box. With no item selected, the Template mode hands over
        // nothing, just like Keep.
        tab.TemplateComboBox->setCurrentIndex(-1);
        EXPECT_FALSE(Dialog->Result(intra).has_value()) << "template with no item keeps";

        // Before any read, From file and Modulated give the flat matrix.
        tab.FileRadioButton->click();
        EXPECT_EQ(Dialog->Result(intra), HalfOf(FlatTemplate, offset));
        tab.ModRadioButton->click();
        EXPECT_EQ(Dialog->Result(intra), HalfOf(FlatTemplate, offset));

        tab.FileRadioButton->click();
        OpenWith(tab.FileButton, file);
        // The file's half for this tab: intra cells 1 to 64, or inter cells 100 to 163.
        EXPECT_EQ(Dialog->Result(intra), intra ? fileIntra : fileInter);

        // A blend replaces the same stored result, whichever of the two modes shows it.
        ReadBlendFiles(tab, blend1, blend2);
        // The blend writes into the tab's file buffer. So From file and Modulated then show the
        // same result, and the ramp read before it is lost.
        const TMatrix blended = Filled(intra ? 10 : 20);
        EXPECT_EQ(Dialog->Result(intra), blended);
        tab.FileRadioButton->click();
        EXPECT_EQ(Dialog->Result(intra), blended);

        tab.ParamRadioButton->click();
        // The grid was not recomputed when Parametrically was selected. So the parametric result
        // is whatever the grid already showed, here the blend preview.
        EXPECT_EQ(Dialog->Result(intra), HalfOf(Dialog->GetParamMatrices(), offset));
        EXPECT_EQ(Dialog->Result(intra), Grid(tab)) << "the grid still shows the blend preview";
    }
    EXPECT_TRUE(Prompter.Unexpected.empty());
    EXPECT_TRUE(Prompter.Messages().empty());
}

TEST_F(NewDlgTest, ApplyResultsStoresOnlyWhatTheTabsHandOver) {
    TMatrixPair document{};
    document.fill(99);
    // Keep on both tabs: ApplyResults must leave all 128 bytes of the pair at 99.
    Dialog->ApplyResults(document);
    TMatrixPair untouched{};
    untouched.fill(99);
    EXPECT_EQ(document, untouched) << "Keep on both tabs hands over nothing";

    Dialog->Intra.TemplateRadioButton->click();
    Dialog->Intra.TemplateComboBox->setCurrentIndex(1);
    Dialog->Inter.TemplateRadioButton->click();
    Dialog->Inter.TemplateComboBox->setCurrentIndex(1);
    // Both tabs on the MPEG template write their halves, so the whole pair becomes the MPEG pair.
    Dialog->ApplyResults(document);
    EXPECT_EQ(document, MpegTemplate);

    Dialog->Intra.KeepRadioButton->click();
    Dialog->Inter.ParamRadioButton->click();
    document.fill(99);
    Dialog->ApplyResults(document);
    // The intra tab, now on Keep, leaves its half at 99. The inter tab on Parametrically hands
    // over the untouched flat grid of 16, because no input has made it recompute.
    EXPECT_EQ(HalfOf(document, IntraOffset), Filled(99));
    EXPECT_EQ(HalfOf(document, InterOffset), Filled(16));
}

// ---- Files --------------------------------------------------------------------------------

TEST_F(NewDlgTest, OpenDialogStartsAtTheNameBoxAndKeepsItsFilter) {
    const QString file = WriteFile("one.qmatrix", PairBytes(Ramp(0), Ramp(64)));
    Dialog->Intra.FileRadioButton->click();
    OpenWith(Dialog->Intra.FileButton, file);
    EXPECT_EQ(Dialog->Intra.FileEdit->text(), file);
    OpenWith(Dialog->Intra.FileButton, std::nullopt);
    // The prompter records each open-file request. The first starts with an empty name; the second
    // starts from the file picked before and keeps the same title and filter index.
    const auto runs = Prompter.CallsOf(TPromptCall::TKind::OpenFile);
    ASSERT_EQ(runs.size(), 2U);
    EXPECT_EQ(runs[0].File.FileName, "");
    EXPECT_EQ(runs[1].File.FileName, file);
    EXPECT_EQ(runs[1].File.Title, "Open custom matrix file");
    EXPECT_EQ(runs[1].File.FilterIndex, 2);
    // A cancelled open leaves both the name box and the buffer as they were.
    EXPECT_EQ(Dialog->Intra.FileEdit->text(), file) << "cancelling keeps the name";
}

TEST_F(NewDlgTest, IntraFilePreviewShowsTheMatrixRowForRowEvenAfterCancel) {
    const TMatrix asymmetric = Ramp(3);
    const QString file = WriteFile("asym.xcm", PairBytes(asymmetric, Filled(40)));
    Dialog->Intra.FileRadioButton->click();
    OpenWith(Dialog->Intra.FileButton, file);
    // Row-major preview: file byte 1 lands at (0,1) as 4, and byte 8 at (1,0) as 11.
    EXPECT_EQ(Grid(Dialog->Intra), asymmetric);
    EXPECT_EQ(Dialog->Intra.Cell(0, 1)->Value(), 4);
    EXPECT_EQ(Dialog->Intra.Cell(1, 0)->Value(), 11);

    // Scribble on the grid, then cancel: the preview is shown again anyway.
    Dialog->Intra.Cell(3, 3)->SetValue(200);
    // Even a cancelled open redraws the preview from the buffer, which undoes the 200 typed into
    // cell (3,3).
    OpenWith(Dialog->Intra.FileButton, std::nullopt);
    EXPECT_EQ(Grid(Dialog->Intra), asymmetric);

    // The inter tab reads into its own buffer but previews nothing.
    Dialog->Inter.FileRadioButton->click();
    OpenWith(Dialog->Inter.FileButton, file);
    // The inter tab reads into its own buffer but leaves its grid on the flat 16.
    EXPECT_EQ(HalfOf(Dialog->InterFileBuffer, InterOffset), Filled(40));
    EXPECT_EQ(Grid(Dialog->Inter), Filled(16));
}

TEST_F(NewDlgTest, ShortFileIsReportedAndPartlyRead) {
    const TMatrix firstHalf = Ramp(50);
    // Only 64 bytes, which is one matrix and half a pair.
    const QString file = WriteFile("short.xcm", TBytes(firstHalf.begin(), firstHalf.end()));

    Dialog->Intra.FileRadioButton->click();
    Prompter.AnswerFile(file);
    // Two answers are queued in order: the file name, then OK for the error message that the short
    // read raises.
    Prompter.AnswerMessage(TMsgButton::OK);
    Dialog->Intra.FileButton->click();

    const auto messages = Prompter.Messages();
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].MsgKind, TMsgKind::Error);
    EXPECT_EQ(messages[0].Buttons, TMsgButtons{TMsgButton::OK});
    // The message starts with the quoted path, then two carriage returns, then the read error's
    // text.
    EXPECT_EQ(messages[0].Text,
              "Error reading file \"" + file + "\":\r\r" + QString(ReadPastEndOfFile));
    EXPECT_EQ(HalfOf(Dialog->IntraFileBuffer, IntraOffset), firstHalf);
    // The read stops at the end of the file. The buffer's inter half keeps the 16s from the flat
    // pair that was there before.
    EXPECT_EQ(HalfOf(Dialog->IntraFileBuffer, InterOffset), Filled(16)) << "rest keeps old bytes";
    EXPECT_EQ(Grid(Dialog->Intra), firstHalf) << "the dialog goes on to the preview";
    EXPECT_EQ(Dialog->Result(true), firstHalf);

    // On the inter tab the same file fills only the half the tab never hands over.
    Dialog->Inter.FileRadioButton->click();
    Prompter.AnswerFile(file);
    Prompter.AnswerMessage(TMsgButton::OK);
    Dialog->Inter.FileButton->click();
    EXPECT_EQ(HalfOf(Dialog->InterFileBuffer, IntraOffset), firstHalf);
    // The short file reaches only the intra half of the inter tab's buffer. The inter half that
    // this tab hands over keeps its 16s.
    EXPECT_EQ(Dialog->Result(false), Filled(16));
    // Drained confirms that both queued answers were used, so the error message really was shown
    // on each tab.
    EXPECT_TRUE(Prompter.Drained());
    EXPECT_TRUE(Prompter.Unexpected.empty());
}

TEST_F(NewDlgTest, LongFileAndMissingFile) {
    TBytes longFile = PairBytes(Ramp(0), Ramp(100));
    // 200 bytes: the 128-byte pair followed by 72 bytes of 7s. The test expects the extra bytes to
    // be ignored with no message.
    longFile.resize(200, 7);
    const QString longPath = WriteFile("long.bin", longFile);
    Dialog->Intra.FileRadioButton->click();
    OpenWith(Dialog->Intra.FileButton, longPath);
    EXPECT_TRUE(Prompter.Messages().empty());
    EXPECT_EQ(HalfOf(Dialog->IntraFileBuffer, InterOffset), Ramp(100));

    const QString missing = Dir.filePath("gone.xcm");
    Prompter.AnswerFile(missing);
    Prompter.AnswerMessage(TMsgButton::OK);
    Dialog->Intra.FileButton->click();
    const auto messages = Prompter.Messages();
    ASSERT_EQ(messages.size(), 1U);
    // For a missing file only the start of the text is fixed. The rest is the system's reason,
    // which is only checked to be there.
    EXPECT_TRUE(messages[0].Text.startsWith("Error reading file \"" + missing + "\":\r\r"));
    EXPECT_GT(messages[0].Text.size(), ("Error reading file \"" + missing + "\":\r\r").size());
    // The name box shows the failed name, while the buffer keeps the ramp from the earlier read.
    EXPECT_EQ(Dialog->Intra.FileEdit->text(), missing);
    EXPECT_EQ(HalfOf(Dialog->IntraFileBuffer, IntraOffset), Ramp(0)) << "buffer keeps its bytes";
}

// ---- Blend ------------------------------------------------------------------------------------

TEST_F(NewDlgTest, BlendWaitsForBothFilesAndFollowsTheSlider) {
    // Intra halves of 8 and 16 give round blend steps. The inter halves, 100 and 200, show that
    // the intra tab leaves them alone.
    const QString eights = WriteFile("8.xcm", PairBytes(Filled(8), Filled(100)));
    const QString sixteens = WriteFile("16.xcm", PairBytes(Filled(16), Filled(200)));
    TNewDlgTab& tab = Dialog->Intra;

    tab.ModRadioButton->click();
    OpenWith(tab.Mod1Button, eights);
    EXPECT_FALSE(tab.ModTrackBar->isEnabled()) << "one file is not enough";
    EXPECT_EQ(Grid(tab), Filled(8)) << "nothing blended yet";
    // The first read lands in the shared first blend buffer as a whole pair, inter half included.
    EXPECT_EQ(HalfOf(Dialog->Mod1Buffer, InterOffset), Filled(100));

    OpenWith(tab.Mod2Button, sixteens);
    EXPECT_TRUE(tab.ModTrackBar->isEnabled());
    // Reading the second file enables the slider and blends at once at its current position 0,
    // which gives the first file's 8s.
    EXPECT_EQ(HalfOf(Dialog->IntraFileBuffer, IntraOffset), Filled(8)) << "blended at 0";

    struct TStep {
        int Position;
        std::uint8_t Expected;
    };
    // The expected values match 8 + 8 × position / 100 with the fraction dropped. Position 50
    // gives 12, and 33 gives 10.64, which becomes 10.
    for (const TStep& step : {TStep{50, 12}, TStep{33, 10}, TStep{100, 16}, TStep{0, 8}}) {
        SCOPED_TRACE(step.Position);
        tab.ModTrackBar->setValue(step.Position);
        EXPECT_EQ(HalfOf(Dialog->IntraFileBuffer, IntraOffset), Filled(step.Expected));
        EXPECT_EQ(Grid(tab), Filled(step.Expected));
    }
    EXPECT_EQ(HalfOf(Dialog->IntraFileBuffer, InterOffset), Filled(16)) << "inter half untouched";

    // Once enabled the slider stays so, whatever mode is chosen.
    tab.KeepRadioButton->click();
    EXPECT_TRUE(tab.ModTrackBar->isEnabled());
    tab.ModTrackBar->setValue(50);
    // The slider is still enabled, so moving it under Keep still writes the blend into the buffer.
    // Result stays empty because Keep hands over nothing.
    EXPECT_EQ(Dialog->Result(true), std::nullopt);
    EXPECT_EQ(HalfOf(Dialog->IntraFileBuffer, IntraOffset), Filled(12));
}

TEST_F(NewDlgTest, BlendBuffersAreSharedByTheTabs) {
    const QString a = WriteFile("a.xcm", PairBytes(Filled(20), Filled(40)));
    const QString b = WriteFile("b.xcm", PairBytes(Filled(60), Filled(80)));
    const QString c = WriteFile("c.xcm", PairBytes(Filled(100), Filled(120)));
    // The intra halves 20 and 60 blended at 50 give 40.
    ReadBlendFiles(Dialog->Intra, a, b);
    Dialog->Intra.ModTrackBar->setValue(50);
    EXPECT_EQ(Dialog->Result(true), Filled(40));

    // A first blend file read on the inter tab replaces the first buffer for both tabs.
    Dialog->Inter.ModRadioButton->click();
    // The first blend buffer is shared, so c now replaces a for both tabs. The inter tab has read
    // only one file, so its own slider stays disabled.
    OpenWith(Dialog->Inter.Mod1Button, c);
    EXPECT_FALSE(Dialog->Inter.ModTrackBar->isEnabled());
    EXPECT_EQ(Dialog->Result(false), Filled(16)) << "the inter tab has not blended yet";
    // The buffer changed, but the intra tab's stored blend stays 40 until its own slider moves.
    EXPECT_EQ(Dialog->Result(true), Filled(40)) << "a tab's result changes only by its own moves";

    Dialog->Intra.ModTrackBar->setValue(0);
    // At position 0 the intra blend takes the first buffer's intra half, which now comes from c:
    // 100.
    EXPECT_EQ(Dialog->Result(true), Filled(100)) << "the intra half of the inter tab's file";
    EXPECT_EQ(Dialog->Intra.Mod1Edit->text(), a) << "the intra name box keeps its earlier name";

    // The inter tab blends the inter halves.
    OpenWith(Dialog->Inter.Mod2Button, a);
    Dialog->Inter.ModTrackBar->setValue(50);
    // The inter halves are 120 from c and 40 from a. Halfway between them is 80.
    EXPECT_EQ(Dialog->Result(false), Filled(80));
    EXPECT_EQ(Grid(Dialog->Inter), Filled(80));
}

TEST_F(NewDlgTest, BlendOfEmptyBuffersHandsOverZero) {
    // Both reads fail: the shared buffers stay all 0 and the blend stores 0.
    TNewDlgTab& tab = Dialog->Inter;
    tab.ModRadioButton->click();
    for (QPushButton* button : {tab.Mod1Button, tab.Mod2Button}) {
        Prompter.AnswerFile(Dir.filePath(button->objectName() + ".xcm"));
        Prompter.AnswerMessage(TMsgButton::OK);
        button->click();
    }
    EXPECT_TRUE(Prompter.Unexpected.empty());
    EXPECT_EQ(Prompter.Messages().size(), 2U);
    // The slider is enabled after two read attempts, even though both failed.
    EXPECT_TRUE(Dialog->Inter.ModTrackBar->isEnabled());
    EXPECT_EQ(Dialog->Result(false), Filled(0));
    EXPECT_EQ(Dialog->Inter.Cell(3, 4)->Value(), 0) << "a read-only cell shows 0";
    // The editable corner has a minimum of 1, so it shows the 0 it was given as 1. A read-only
    // cell is not clamped.
    EXPECT_EQ(Dialog->Inter.Cell(0, 0)->Value(), 1) << "an editable corner shows 0 as 1";

    // Parametrically hands over what the grid holds: corners brought into range, 0 elsewhere.
    Dialog->Inter.ParamRadioButton->click();
    const TMatrix params = HalfOf(Dialog->GetParamMatrices(), InterOffset);
    EXPECT_EQ(params[CellIndex(0, 0)], 1);
    EXPECT_EQ(params[CellIndex(7, 7)], 1);
    EXPECT_EQ(params[CellIndex(3, 4)], 0);
}

// ---- Parametric group ----------------------------------------------------------------------

TEST_F(NewDlgTest, RecomputesOnlyWhileParametricallyIsSelected) {
    TNewDlgTab& tab = Dialog->Inter;
    // Under Keep these changes only move the controls. They still count as inputs once the grid
    // recomputes, which is why the expected inputs below keep the end corner at 80.
    tab.XTrackBar->setValue(0);
    tab.Cell(7, 7)->SetValue(80);
    EXPECT_EQ(tab.Cell(3, 3)->Value(), 16) << "Keep selected: nothing recomputes";
    EXPECT_EQ(tab.ExpXStaticText->text(), "2.0");

    tab.ParamRadioButton->click();
    EXPECT_EQ(tab.Cell(3, 3)->Value(), 16) << "selecting the mode does not recompute";

    struct TMove {
        const char* Name;
        std::function<void()> Apply;
        TParamInputs Expected;
        const char* ReadOutX;
        const char* ReadOutY;
    };
    // Each expected input list matches the order start corner, end corner, X, Y, tilt, mix. The Y
    // read-outs match the value divided by -10 (-50 reads 5.0, 100 reads -10.0), and X reads the
    // value divided by 10. After a move, the read-out carries a leading space that the start text
    // "2.0" lacks.
    const TMove moves[] = {
        {"X to 50", [&] { tab.XTrackBar->setValue(50); }, {16, 80, 50, -20, 60, 0}, " 5.0", " 2.0"},
        {"Y to -50",
         [&] { tab.YTrackBar->setValue(-50); },
         {16, 80, 50, -50, 60, 0},
         " 5.0",
         " 5.0"},
        {"tilt", [&] { tab.XYTrackBar->setValue(30); }, {16, 80, 50, -50, 30, 0}, " 5.0", " 5.0"},
        {"mix", [&] { tab.FuncTrackBar->setValue(70); }, {16, 80, 50, -50, 30, 70}, " 5.0", " 5.0"},
        {"start corner",
         [&] { tab.Cell(0, 0)->SetValue(2); },
         {2, 80, 50, -50, 30, 70},
         " 5.0",
         " 5.0"},
        {"typed 300",
         [&] { SetCellText(tab.Cell(7, 7), "300"); },
         {2, 255, 50, -50, 30, 70},
         " 5.0",
         " 5.0"},
        {"emptied",
         [&] { SetCellText(tab.Cell(0, 0), ""); },
         {1, 255, 50, -50, 30, 70},
         " 5.0",
         " 5.0"},
        {"Y to 100",
         [&] { tab.YTrackBar->setValue(100); },
         {1, 255, 50, 100, 30, 70},
         " 5.0",
         "-10.0"},
    };
    for (const TMove& move : moves) {
        SCOPED_TRACE(move.Name);
        // The corner texts are saved before each move, to check that the recomputation leaves them
        // as they were.
        const QString startText = tab.Cell(0, 0)->text(), endText = tab.Cell(7, 7)->text();
        move.Apply();
        const TMatrix expected = ComputeParamMatrix(move.Expected);
        const TMatrix grid = Grid(tab);
        // Only cells 1 to 62 are compared. The corners, 0 and 63, are inputs rather than results:
        // typing 300 is taken as 255, and an emptied start cell is taken as 1.
        for (int i = 1; i < 63; ++i)
            EXPECT_EQ(grid[i], expected[i]) << "cell " << i;
        EXPECT_EQ(tab.ExpXStaticText->text(), move.ReadOutX);
        EXPECT_EQ(tab.ExpYStaticText->text(), move.ReadOutY);
        // The recomputation never writes the corners; only the move itself may.
        const std::string name = move.Name;
        if (name != "start corner" && name != "emptied") {
            EXPECT_EQ(tab.Cell(0, 0)->text(), startText);
        }
        if (name != "typed 300") {
            EXPECT_EQ(tab.Cell(7, 7)->text(), endText);
        }
    }
    // The intra grid stays at its flat 8 while the inter grid recomputes.
    EXPECT_EQ(Dialog->Intra.Cell(3, 3)->Value(), 8) << "the other tab is independent";

    // Leaving the mode freezes the grid again.
    const TMatrix frozen = Grid(tab);
    tab.KeepRadioButton->click();
    tab.XTrackBar->setValue(-100);
    EXPECT_EQ(Grid(tab), frozen);
}

// Where the slider's thumb is drawn, from the top or left of the slider.
int ThumbOffset(const QSlider* slider) {
    // Fills the style option in place of QSlider's own option setup, which is protected. This lets
    // the style report where the thumb is drawn.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    // Qt draws a vertical slider with its minimum at the bottom unless upsideDown is set, so for
    // vertical sliders the flag is the inverse of invertedAppearance. For horizontal sliders a
    // right-to-left layout flips it.
    option.upsideDown =
        slider->orientation() == Qt::Horizontal
            ? slider->invertedAppearance() != (slider->layoutDirection() == Qt::RightToLeft)
            : !slider->invertedAppearance();
    const QRect thumb = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                        QStyle::SC_SliderHandle, slider);
    return slider->orientation() == Qt::Vertical ? thumb.top() : thumb.left();
}

void WheelOn(QSlider* slider, int delta) {
    // The wheel event is sent to the slider's centre. A delta of 120 is one standard wheel notch,
    // and a positive value turns the wheel away from the user.
    const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
    QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &event);
}

TEST_F(NewDlgTest, VerticalSlidersMoveTheWayTheKeysAndTheWheelPoint) {
    // Up, PageUp, Left and the wheel turned away from the user move the thumb up, towards
    // the minimum at the top; their counterparts move it down.
    enum TWay { Upwards, Downwards };
    struct TInput {
        const char* Name;
        std::function<void(QSlider*)> Apply;
        TWay Way;
    };
    const TInput inputs[] = {
        {"Up", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Up); }, Upwards},
        {"PageUp", [](QSlider* s) { QTest::keyClick(s, Qt::Key_PageUp); }, Upwards},
        {"Left", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Left); }, Upwards},
        {"Home", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Home); }, Upwards},
        {"wheel up", [](QSlider* s) { WheelOn(s, 120); }, Upwards},
        {"Down", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Down); }, Downwards},
        {"PageDown", [](QSlider* s) { QTest::keyClick(s, Qt::Key_PageDown); }, Downwards},
        {"Right", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Right); }, Downwards},
        {"End", [](QSlider* s) { QTest::keyClick(s, Qt::Key_End); }, Downwards},
        {"wheel down", [](QSlider* s) { WheelOn(s, -120); }, Downwards},
    };
    for (bool intra : {true, false}) {
        TNewDlgTab& tab = Tab(intra);
        tab.ParamRadioButton->click();
        for (QSlider* slider : {tab.YTrackBar, tab.FuncTrackBar}) {
            // The mix slider from its start at the top, the Y slider from its start at -20.
            const int start = slider == tab.YTrackBar ? -20 : 0;
            slider->setValue(slider->minimum());
            const int thumbAtMinimum = ThumbOffset(slider);
            slider->setValue(slider->maximum());
            // Compares the thumb's drawn position at both ends, not just its value, to show the
            // inverted appearance really puts the minimum at the top.
            EXPECT_LT(thumbAtMinimum, ThumbOffset(slider)) << "the minimum is at the top";
            for (const TInput& input : inputs) {
                SCOPED_TRACE(slider->objectName().toStdString() + " " + input.Name);
                slider->setValue(start);
                input.Apply(slider);
                if (input.Way == Downwards)
                    EXPECT_GT(slider->value(), start);
                else if (start == slider->minimum())
                    EXPECT_EQ(slider->value(), start) << "already at the top";
                else
                    EXPECT_LT(slider->value(), start);
            }
        }
        // Pushing the Y slider up raises its read-out.
        tab.YTrackBar->setValue(-20);
        QTest::keyClick(tab.YTrackBar, Qt::Key_Up);
        // Up lowers the inverted Y slider from -20 to -21, and its read-out rises from 2.0 to 2.1.
        EXPECT_EQ(tab.ExpYStaticText->text(), " 2.1");
        tab.FuncTrackBar->setValue(0);
        QTest::keyClick(tab.FuncTrackBar, Qt::Key_PageDown);
        // One PageDown from 0 gives 10, so the mix slider's page step matches its tick interval.
        EXPECT_EQ(tab.FuncTrackBar->value(), 10);
    }
}

TEST_F(NewDlgTest, IntraStartCellIsFixedAndSeedsTheComputation) {
    TNewDlgTab& tab = Dialog->Intra;
    EXPECT_TRUE(tab.Cell(0, 0)->isReadOnly());
    Prompter.Calls.clear();
    // A click on the fixed intra start cell leaves it at 8 and gives one refused beep. Calls are
    // cleared first so that only this beep is counted.
    tab.Cell(0, 0)->UpClick();
    EXPECT_EQ(tab.Cell(0, 0)->Value(), 8);
    EXPECT_EQ(Prompter.Beeps(), std::vector<TBeepKind>{TBeepKind::Refused});

    tab.ParamRadioButton->click();
    tab.Cell(7, 7)->SetValue(64);
    tab.XTrackBar->setValue(0);
    tab.YTrackBar->setValue(0);
    tab.XYTrackBar->setValue(50);
    // s = 8 from the fixed cell: the linear half-tilt grid 8 + 4 (r + c), float rounding included.
    EXPECT_EQ(tab.Cell(1, 2)->Value(), 20);
    EXPECT_EQ(tab.Cell(2, 7)->Value(), 43);
    EXPECT_EQ(tab.Cell(4, 5)->Value(), 44);
    EXPECT_EQ(tab.Cell(6, 5)->Value(), 51);
    // The whole intra half must match the computation seeded with the fixed 8 and the end corner
    // of 64.
    EXPECT_EQ(HalfOf(Dialog->GetParamMatrices(), IntraOffset),
              ComputeParamMatrix({8, 64, 0, 0, 50, 0}));
}

TEST_F(NewDlgTest, BlendWrittenWhileParametricallyIsSelectedSeedsTheCorners) {
    // Ramp corners: cell 0 is 1 and cell 63 is 64 in file a, and 101 and 164 in file b.
    const QString a = WriteFile("a.xcm", PairBytes(Ramp(1), Filled(16)));
    const QString b = WriteFile("b.xcm", PairBytes(Ramp(101), Filled(16)));
    TNewDlgTab& tab = Dialog->Intra;
    ReadBlendFiles(tab, a, b);
    tab.ParamRadioButton->click();
    // Before the slider moves, the blend sits at 0, which shows the first file's ramp.
    EXPECT_EQ(Grid(tab), Ramp(1)) << "selecting the mode keeps the preview";
    EXPECT_EQ(Dialog->Result(true), Ramp(1));

    // The blend writes the end corner, which recomputes at once from the blended corners.
    tab.ModTrackBar->setValue(50);
    // Moving the slider writes the blended corners into the grid, and the grid then recomputes
    // from them with the sliders still at their start positions.
    const int start = BlendValue(1, 101, 50), end = BlendValue(64, 164, 50);
    TMatrix expected = ComputeParamMatrix({start, end, 20, -20, 60, 0});
    EXPECT_EQ(Grid(tab), expected);
    EXPECT_EQ(HalfOf(Dialog->IntraFileBuffer, IntraOffset),
              BlendMatrices(Dialog->Mod1Buffer, Dialog->Mod2Buffer, IntraOffset, 50));
}

// ---- Modal runs --------------------------------------------------------------------------------

TEST_F(NewDlgTest, StateSurvivesCancel) {
    const QString file = WriteFile("m.xcm", PairBytes(Ramp(5), Ramp(70)));
    // The scripted modal answer runs in place of the modal loop. It works the dialog as a user
    // would, and it returns the result that Cancel set.
    Prompter.AnswerModal([&](QDialog&) {
        Dialog->NewPageControl->setCurrentIndex(1);
        Dialog->Inter.FileRadioButton->click();
        OpenWith(Dialog->Inter.FileButton, file);
        Dialog->Intra.ParamRadioButton->click();
        Dialog->Intra.XYTrackBar->setValue(10);
        Dialog->CancelButton->click();
        return Dialog->result();
    });
    EXPECT_EQ(Prompter.RunModal(*Dialog), QDialog::Rejected);

    // The same dialog object is shown a second time. The tab, the modes, the file name and the
    // slider position chosen in the cancelled run are all still there.
    Prompter.AnswerModal([&](QDialog&) {
        EXPECT_EQ(Dialog->NewPageControl->currentIndex(), 1);
        EXPECT_TRUE(Dialog->Inter.FileRadioButton->isChecked());
        EXPECT_EQ(Dialog->Inter.FileEdit->text(), file);
        EXPECT_TRUE(Dialog->Intra.ParamRadioButton->isChecked());
        EXPECT_EQ(Dialog->Intra.XYTrackBar->value(), 10);
        Dialog->OKButton->click();
        return Dialog->result();
    });
    EXPECT_EQ(Prompter.RunModal(*Dialog), QDialog::Accepted);
    // After OK, the inter tab hands over the file's inter half, 70 to 133.
    EXPECT_EQ(Dialog->Result(false), Ramp(70));
    EXPECT_TRUE(Prompter.Drained());
    EXPECT_TRUE(Prompter.Unexpected.empty());
}

} // namespace
