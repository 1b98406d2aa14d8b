// The cells' spin edits share the pictures of those that look alike: an edit draws as it does
// alone whatever edits were drawn before it, however it differs from them.
#include "platform/ScriptedPrompter.h"
#include "widgets/WhlSpin.h"

#include <QImage>
#include <QPixmapCache>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace pellavo::testing {
namespace {

// Coloured through the palette, as the editor colours its cells.
void Colour(TWheelSpinEdit& edit, const QColor& colour) {
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, colour);
    edit.setPalette(palette);
}

TEST(SpinPictureTest, AnEditDrawsAsAloneAfterAnotherOfItsColour) {
    const struct {
        const char* Name;
        std::function<void(TWheelSpinEdit&)> Change;
    } cases[] = {
        {"focused", [](TWheelSpinEdit& edit) { edit.setFocus(); }},
        {"disabled", [](TWheelSpinEdit& edit) { edit.setEnabled(false); }},
        {"of another colour", [](TWheelSpinEdit& edit) { Colour(edit, QColor(40, 200, 90)); }},
        {"wider", [](TWheelSpinEdit& edit) { edit.resize(60, 21); }},
        {"at its maximum", [](TWheelSpinEdit& edit) { edit.SetValue(edit.MaxValue()); }},
        {"without buttons",
         [](TWheelSpinEdit& edit) { edit.setButtonSymbols(QAbstractSpinBox::NoButtons); }},
    };
    TScriptedPrompter prompter;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        QWidget window;
        window.resize(200, 100);
        TWheelSpinEdit first(prompter, &window), second(prompter, &window);
        for (TWheelSpinEdit* edit : {&first, &second}) {
            edit->setGeometry(10, 10 + 40 * (edit == &second), 40, 21);
            edit->SetValue(16);
            Colour(*edit, QColor(250, 200, 120));
        }
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        test.Change(second);
        QPixmapCache::clear();
        const QImage alone = second.grab().toImage();
        QPixmapCache::clear();
        const QImage firstPicture = first.grab().toImage();
        EXPECT_EQ(second.grab().toImage(), alone);
        EXPECT_NE(alone, firstPicture) << "the change shows";
    }
}

} // namespace
} // namespace pellavo::testing
