// The user's settings: one INI file in the user scope's folder, shared by every window.
#include "platform/UserSettings.h"

#include <QFile>
#include <gtest/gtest.h>

namespace pellavo::testing {
namespace {

TEST(UserSettingsTest, OneIniFileOfTheUserScopeThatEachOpeningShares) {
    const QString key = QStringLiteral("UserSettingsTest/Value");
    {
        QSettings settings = UserSettings();
        EXPECT_EQ(settings.format(), QSettings::IniFormat);
        EXPECT_EQ(settings.scope(), QSettings::UserScope);
        EXPECT_TRUE(settings.fileName().endsWith(QStringLiteral("/pellavo/pellavo.ini")))
            << settings.fileName().toStdString();
        settings.setValue(key, 7);
    }
    EXPECT_EQ(UserSettings().value(key).toInt(), 7);
    EXPECT_TRUE(QFile::exists(UserSettings().fileName()));
    UserSettings().remove(key);
}

} // namespace
} // namespace pellavo::testing
