/*
 * Keeps the recent-files list under one settings key as a list of byte arrays, newest first. Each
 * change reads the whole stored list through Paths, edits that copy and writes it all back through
 * Store, so the object holds nothing between calls.
 */
#include "app/RecentFiles.h"

#include "platform/UserSettings.h"

#include <QByteArray>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace pellavo {

namespace {

const QString SettingsKey = QStringLiteral("RecentFiles/Paths");

// Falls back to the path as given when it cannot be made absolute. Otherwise lexical normalising
// turns "/x/./y/../f" into "/x/f", so two spellings of one file match.
std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

} // namespace

std::vector<std::string> TRecentFiles::Paths() const {
    std::vector<std::string> paths;
    for (const QVariant& stored : UserSettings().value(SettingsKey).toList()) {
        const QByteArray bytes = stored.toByteArray();
        if (!bytes.isEmpty() && paths.size() < MaxFiles)
            paths.push_back(bytes.toStdString());
    }
    return paths;
}

void TRecentFiles::Add(const std::string& path) {
    const std::string absolute = AbsolutePath(path);
    std::vector<std::string> paths = Paths();
    // Drops an earlier copy before putting the path first: [b, a, c] plus a gives [a, b, c].
    paths.erase(std::remove(paths.begin(), paths.end(), absolute), paths.end());
    paths.insert(paths.begin(), absolute);
    if (paths.size() > MaxFiles)
        paths.resize(MaxFiles);
    Store(paths);
}

void TRecentFiles::Remove(const std::string& path) {
    std::vector<std::string> paths = Paths();
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    Store(paths);
}

void TRecentFiles::Clear() {
    Store({});
}

void TRecentFiles::Store(const std::vector<std::string>& paths) {
    QVariantList stored;
    for (const std::string& path : paths)
        stored.push_back(QByteArray::fromStdString(path));
    QSettings settings = UserSettings();
    settings.setValue(SettingsKey, stored);
    settings.sync();
}

} // namespace pellavo
