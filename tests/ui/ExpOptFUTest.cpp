// The export options: the separator choice, the alignment and the one-line layout.
#include "exchange/ExpOptFU.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace pellavo {
namespace {

// A fresh form has no separator chosen, so OK, the Other edit and both prefix edits all start
// disabled.
TEST(ExportOptionForm, StartsWithNothingChosenAndOKDisabled) {
    TExportOptionForm form;
    EXPECT_EQ(form.objectName(), "ExportOptionForm");
    EXPECT_EQ(form.windowTitle(), "Export options");
    EXPECT_EQ(form.size(), QSize(169, 297));
    EXPECT_EQ(form.SeparatorsGroupBox->geometry(), QRect(8, 8, 153, 249));
    EXPECT_FALSE(form.OKButton->isEnabled());
    EXPECT_EQ(form.OKButton->geometry(), QRect(8, 264, 73, 25));
    EXPECT_EQ(form.CancelButton->geometry(), QRect(88, 264, 73, 25));
    for (QRadioButton* button : {form.SpaceRadioButton, form.TabRadioButton, form.CommaRadioButton,
                                 form.SemicolonRadioButton, form.OtherRadioButton})
        EXPECT_FALSE(button->isChecked()) << button->objectName().toStdString();
    EXPECT_EQ(form.OtherRadioButton->text(), "Other:");
    EXPECT_EQ(form.OtherRadioButton->geometry(), QRect(8, 112, 137, 17));
    EXPECT_EQ(form.OtherEdit->geometry(), QRect(72, 110, 17, 21));
    // The edit holds only one character, which matches the single QChar that GetSeparator returns.
    EXPECT_EQ(form.OtherEdit->maxLength(), 1);
    EXPECT_FALSE(form.OtherEdit->isEnabled());
    EXPECT_EQ(form.AlignCheckBox->text(), "Align number widths");
    EXPECT_EQ(form.AlignCheckBox->geometry(), QRect(8, 136, 137, 17));
    EXPECT_EQ(form.OneLineCheckBox->geometry(), QRect(8, 168, 137, 17));
    EXPECT_EQ(form.IntraPrefixLabel->text(), "Intra prefix:");
    EXPECT_EQ(form.IntraPrefixLabel->pos(), QPoint(8, 196));
    EXPECT_EQ(form.IntraPrefixEdit->text(), "intra_matrix=");
    EXPECT_EQ(form.IntraPrefixEdit->geometry(), QRect(64, 192, 81, 21));
    EXPECT_EQ(form.InterPrefixEdit->text(), "inter_matrix=");
    EXPECT_EQ(form.InterPrefixEdit->geometry(), QRect(64, 216, 81, 21));
    EXPECT_FALSE(form.IntraPrefixEdit->isEnabled());
    EXPECT_FALSE(form.InterPrefixEdit->isEnabled());
    // The hints are kept but not shown.
    EXPECT_TRUE(form.CommaRadioButton->toolTip().isEmpty());
    EXPECT_EQ(form.CommaRadioButton->property("hint").toString(),
              "Check this if values shall be separated by commas");
    // With no button checked, GetSeparator still falls back to a comma.
    EXPECT_EQ(form.GetSeparator(), ',');
    EXPECT_FALSE(form.GetAlign());
}

TEST(ExportOptionForm, GivesTheChosenSeparator) {
    TExportOptionForm form;
    struct TCase {
        QRadioButton* Button;
        QChar Separator;
    };
    for (const TCase& c :
         {TCase{form.SpaceRadioButton, ' '}, TCase{form.TabRadioButton, '\t'},
          TCase{form.SemicolonRadioButton, ';'}, TCase{form.CommaRadioButton, ','}}) {
        // Checking one radio button clears the previous one. After each case, OK is enabled and
        // the Other edit stays disabled.
        c.Button->setChecked(true);
        EXPECT_EQ(form.GetSeparator(), c.Separator) << c.Button->objectName().toStdString();
        EXPECT_TRUE(form.OKButton->isEnabled());
        EXPECT_FALSE(form.OtherEdit->isEnabled());
    }
    form.OtherRadioButton->setChecked(true);
    EXPECT_TRUE(form.OtherEdit->isEnabled());
    // If Other is chosen but its edit is empty, the separator falls back to a comma.
    EXPECT_EQ(form.GetSeparator(), ','); // an empty edit: numbers must not run together
    form.OtherEdit->setText("|");
    EXPECT_EQ(form.GetSeparator(), '|');
    // GetLayout returns the separator as a string, here built from the Other edit.
    EXPECT_EQ(form.GetLayout().Separator, "|");
    form.SpaceRadioButton->setChecked(true);
    EXPECT_FALSE(form.OtherEdit->isEnabled());
    // Choosing a fixed separator disables the Other edit again.
    EXPECT_TRUE(form.OKButton->isEnabled()); // stays enabled once a choice was made
}

// One line turns on both prefix edits. GetLayout gathers every setting into one value: the edited
// intra prefix, the untouched default inter prefix, the alignment and the tab separator.
TEST(ExportOptionForm, OneLineEnablesThePrefixesAndShapesTheLayout) {
    TExportOptionForm form;
    form.OneLineCheckBox->setChecked(true);
    EXPECT_TRUE(form.IntraPrefixEdit->isEnabled());
    EXPECT_TRUE(form.InterPrefixEdit->isEnabled());
    form.IntraPrefixEdit->setText("I=");
    form.AlignCheckBox->setChecked(true);
    form.TabRadioButton->setChecked(true);
    const TDelimitedLayout layout = form.GetLayout();
    EXPECT_TRUE(layout.OneLine);
    EXPECT_TRUE(layout.Align);
    EXPECT_EQ(layout.Separator, "\t");
    EXPECT_EQ(layout.IntraPrefix, "I=");
    EXPECT_EQ(layout.InterPrefix, "inter_matrix=");
    // Unchecking one line disables the prefix edits again and clears OneLine in the layout.
    form.OneLineCheckBox->setChecked(false);
    EXPECT_FALSE(form.IntraPrefixEdit->isEnabled());
    EXPECT_FALSE(form.GetLayout().OneLine);
}

} // namespace
} // namespace pellavo
