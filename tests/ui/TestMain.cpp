// Widget tests run headless: offscreen Qt, one application for the whole run.
#include "platform/Appearance.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    pellavo::ApplyApplicationFont();
    // Windows remember their places in a settings file of the tests, emptied for each run.
    QStandardPaths::setTestModeEnabled(true);
    QSettings(QStringLiteral("pellavo"), QStringLiteral("pellavo")).clear();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
