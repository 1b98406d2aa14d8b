/*
 * Each call returns a new QSettings on the user-scope INI file "pellavo/pellavo".
 */
#include "platform/UserSettings.h"

namespace pellavo {

QSettings UserSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("pellavo"),
                     QStringLiteral("pellavo"));
}

} // namespace pellavo
