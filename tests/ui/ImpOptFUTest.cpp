// The import options: the separator set and the "Others" edit.
#include "exchange/ImpOptFU.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace pellavo {
namespace {

// Checks the dialog as it is built, before any input: the caption, the fixed geometry of each
// control, the default separator set, and the Others edit disabled while its box is unchecked.
TEST(ImportOptionsForm, StartsWithTheFourCommonSeparators) {
    TImportOptionsForm form;
    EXPECT_EQ(form.objectName(), "ImportOptionsForm");
    EXPECT_EQ(form.windowTitle(), "Import options");
    EXPECT_EQ(form.size(), QSize(169, 185));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(form.SeparatorsGroupBox->title(), " Separators ");
    EXPECT_EQ(form.SeparatorsGroupBox->geometry(), QRect(8, 8, 153, 137));
    EXPECT_EQ(form.GetSeparators(), DefaultSeparators());
    EXPECT_FALSE(form.OthersCheckBox->isChecked());
    EXPECT_FALSE(form.OthersEdit->isEnabled());
    EXPECT_EQ(form.OthersEdit->geometry(), QRect(72, 110, 65, 21));
    EXPECT_TRUE(form.OKButton->isEnabled());
    EXPECT_TRUE(form.OKButton->isDefault());
    EXPECT_EQ(form.OKButton->geometry(), QRect(8, 152, 73, 25));
    EXPECT_EQ(form.CancelButton->geometry(), QRect(88, 152, 73, 25));

    // One row per check box: object name, caption, top edge inside the group box and tool tip. All
    // five boxes share left 8, width 137 and height 17, so only the top differs.
    struct TBox {
        QCheckBox* Box;
        const char* Name;
        const char* Text;
        int Top;
        const char* Hint;
    };
    const std::vector<TBox> boxes = {
        {form.SpaceCheckBox, "SpaceCheckBox", "Whitespace ( )", 16,
         "Check this if values may be separated by spaces"},
        {form.TabCheckBox, "TabCheckBox", "Tabulator ( \xC2\xBB )", 40,
         "Check this if values may be separated by tabs"},
        {form.CommaCheckBox, "CommaCheckBox", "Comma (,)", 64,
         "Check this if values may be separated by commas"},
        {form.SemicolonCheckBox, "SemicolonCheckBox", "Semicolon (;)", 88,
         "Check this if values may be separated by semicolons"},
        {form.OthersCheckBox, "OthersCheckBox", "Others:", 112,
         "Check this if values are separated by unusual characters"},
    };
    // Each failure carries the box's name, so a mismatch in the loop points at the box in
    // question.
    for (const TBox& b : boxes) {
        EXPECT_EQ(b.Box->objectName(), b.Name);
        EXPECT_EQ(b.Box->text(), QString::fromUtf8(b.Text)) << b.Name;
        EXPECT_EQ(b.Box->geometry(), QRect(8, b.Top, 137, 17)) << b.Name;
        EXPECT_EQ(b.Box->toolTip(), b.Hint) << b.Name; // this dialog shows its hints
    }
}

// Each of the four named boxes adds its one character to the set. The Others text adds its
// characters only while its own box is checked.
TEST(ImportOptionsForm, TheSetFollowsTheChecksAndTheOthersText) {
    TImportOptionsForm form;
    form.SpaceCheckBox->setChecked(false);
    form.SemicolonCheckBox->setChecked(false);
    EXPECT_EQ(form.GetSeparators(), (SeparatorSet{'\t', ','}));

    form.OthersEdit->setText("|:|");
    EXPECT_EQ(form.GetSeparators(), (SeparatorSet{'\t', ','})); // unchecked: text ignored
    form.OthersCheckBox->setChecked(true);
    EXPECT_TRUE(form.OthersEdit->isEnabled());
    // "|:|" has three characters but gives two separators, because the expected set holds the
    // repeated '|' once.
    EXPECT_EQ(form.GetSeparators(), (SeparatorSet{'\t', ',', '|', ':'}));

    // Unchecking Others disables the edit again, and its text no longer counts.
    form.OthersCheckBox->setChecked(false);
    EXPECT_FALSE(form.OthersEdit->isEnabled());
    for (QCheckBox* box : {form.TabCheckBox, form.CommaCheckBox})
        box->setChecked(false);
    // With every box unchecked, GetSeparators returns an empty set.
    EXPECT_TRUE(form.GetSeparators().Empty());
}

} // namespace
} // namespace pellavo
