#pragma once
// The files last opened or saved, newest first, kept in the user's configuration folder
// (QSettings, INI format: $XDG_CONFIG_HOME/pellavo/pellavo.ini). Paths are the system's bytes,
// so that a name that is not valid text still names the same file.

#include <string>
#include <vector>

namespace pellavo {

class TRecentFiles {
public:
    static constexpr std::size_t MaxFiles = 8;

    // The list as stored, newest first.
    [[nodiscard]] std::vector<std::string> Paths() const;
    // Puts `path` (made absolute) first, dropping an older mention and the oldest beyond eight.
    void Add(const std::string& path);
    void Remove(const std::string& path);
    void Clear();

private:
    static void Store(const std::vector<std::string>& paths);
};

} // namespace pellavo
