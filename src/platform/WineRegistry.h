#pragma once
// The registry of an encoder running under Wine: the prefix's user.reg, read and edited as a
// file. A wineserver running for the prefix holds the registry in memory and saves it over the
// file, so nothing is written while one runs, and while writing the server's lock is held so
// that none starts in the middle.

#ifndef _WIN32

#include "core/WineRegFile.h"
#include "platform/RegistryBackend.h"

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellavo {

struct TWineRegistryOptions {
    // The prefix; empty for $WINEPREFIX, else ~/.wine.
    std::string Prefix;
    // The folders in which wineservers keep their server directories; unset for the places
    // that Wine's builds use.
    std::optional<std::vector<std::string>> ServerRoots;
    // The time stamped on changed keys; unset for the system clock.
    std::function<TWineTime()> Clock;
};

class TWineRegistry : public TRegistryBackend {
public:
    TWineRegistry();
    explicit TWineRegistry(TWineRegistryOptions options);

    [[nodiscard]] const std::string& Prefix() const { return PrefixPath; }
    [[nodiscard]] std::string HivePath() const;
    // Whether a wineserver holds the prefix now.
    [[nodiscard]] bool ServerRunning() const;

    bool OpenKeyReadOnly(const std::string& path) override;
    bool OpenKey(const std::string& path) override;
    bool CreateKey(const std::string& path) override;
    std::vector<std::string> ValueNames() override;
    std::optional<TRegValueInfo> ValueInfo(const std::string& name) override;
    std::optional<std::string> ReadValue(const std::string& name) override;
    bool WriteBinary(const std::string& name, std::string_view data) override;
    void CloseKey() override;
    [[nodiscard]] std::string LastError() const override { return Error; }

private:
    struct TFileStamp {
        unsigned long long Device = 0, Inode = 0, Size = 0;
        long long Seconds = 0, Nanoseconds = 0;
        bool operator==(const TFileStamp& o) const {
            return Device == o.Device && Inode == o.Inode && Size == o.Size &&
                   Seconds == o.Seconds && Nanoseconds == o.Nanoseconds;
        }
    };

    std::string PrefixPath;
    std::vector<std::string> Roots;
    std::function<TWineTime()> Clock;
    std::optional<TWineRegFile> Hive;
    TFileStamp Stamp;
    std::optional<std::string> OpenPath;
    // Keys created while a wineserver ran: they exist for this session and are written with the
    // next change that can be saved.
    std::vector<std::string> PendingKeys;
    std::string Error;

    static TFileStamp StampOf(const struct stat& st);
    bool LoadHive();
    bool Open(const std::string& path);
    [[nodiscard]] bool KeyExists(const std::string& path) const;
    [[nodiscard]] bool IsPending(const std::string& path) const;
    // Loads the newest file under the server's lock, applies `change` and saves atomically.
    bool Modify(const std::function<void(TWineRegFile&, TWineTime)>& change);
    [[nodiscard]] std::string WineRunningMessage() const;
};

// $WINEPREFIX, else ~/.wine.
[[nodiscard]] std::string DefaultWinePrefix();
// "server-<device>-<inode>" of the prefix folder, as the wineserver names its directory; empty
// when the prefix does not exist.
[[nodiscard]] std::string WineServerDirName(const std::string& prefix);
// Where wineservers of this user keep their server directories: /tmp/.wine-<uid> upstream; in
// Debian's build /run/user/<uid>/wine, or $TMPDIR/<name> with the name the prefix records.
[[nodiscard]] std::vector<std::string> DefaultWineServerRoots(const std::string& prefix);

} // namespace pellavo

#endif
