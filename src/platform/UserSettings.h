#pragma once
// The user's own settings of the editor (the recent files, the windows' places), one INI file
// for all of them: $XDG_CONFIG_HOME/pellavo/pellavo.ini, or where QSettings::setPath puts the
// user scope's INI files.

#include <QSettings>

namespace pellavo {

[[nodiscard]] QSettings UserSettings();

} // namespace pellavo
