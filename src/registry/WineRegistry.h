#pragma once
// The registry of an encoder running under Wine: the prefix's user.reg, read and edited as a
// file. A wineserver running for the prefix holds the registry in memory and saves it over the
// file, so nothing is written while one runs, or while it cannot be told whether one runs; and
// while writing the server's lock is held so that none starts in the middle.
//
// A server is found two ways: by the lock in its server directory ("server-<dev>-<ino>" of the
// prefix) at every place a build of Wine keeps it, and, for a server started with another
// TMPDIR, by its working directory, which is that server directory. A save of this program
// takes the server's lock too, and marks it as its own, so that two saves wait for each other
// (a few seconds at most) instead of taking each other for Wine.

#ifndef _WIN32

#include "core/io/FileAccess.h"
#include "core/stores/RegistryBackend.h"
#include "core/stores/WineRegFile.h"

#include <chrono>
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
    // Where the processes of the system are listed; empty for /proc.
    std::string ProcRoot;
    // How long a save waits for another save of this program to the same prefix.
    std::chrono::milliseconds OtherSaveWait{5000};
};

// Saving: no wineserver, but another save of this program holds the server's lock.
enum class TServerCheck { NotRunning, Running, Unknown, Saving };

class TServerLocks;

class TWineRegistry : public TRegistryBackend {
public:
    TWineRegistry();
    explicit TWineRegistry(TWineRegistryOptions options);

    [[nodiscard]] const std::string& Prefix() const { return PrefixPath; }
    [[nodiscard]] std::string HivePath() const;
    // Whether a wineserver holds the prefix now; Unknown, with the reason in `why`, when a
    // place where one would show cannot be looked at; Saving while another save of this program
    // holds the server's lock.
    [[nodiscard]] TServerCheck CheckServer(std::string* why = nullptr) const;
    // Whether a wineserver holds the prefix now, or might, or a save does.
    [[nodiscard]] bool ServerRunning() const { return CheckServer() != TServerCheck::NotRunning; }

    bool OpenKeyReadOnly(const std::string& path) override;
    bool OpenKey(const std::string& path) override;
    bool CreateKey(const std::string& path) override;
    std::vector<TRegValue> Values() override;
    bool WriteBinary(const std::string& name, std::string_view data) override;
    TKeyWrite WriteBinaryInKey(const std::string& path, const std::string& name,
                               std::string_view data) override;
    void CloseKey() override;
    [[nodiscard]] std::string LastError() const override { return Error; }

private:
    std::string PrefixPath;
    std::vector<std::string> Roots;
    std::string ProcRoot;
    std::function<TWineTime()> Clock;
    std::chrono::milliseconds OtherSaveWait;
    std::optional<TWineRegFile> Hive;
    TFileIdentity Stamp; // of the file Hive was read from
    std::optional<std::string> OpenPath;
    // Keys created while a wineserver ran: they exist for this session and are written with the
    // next change that can be saved.
    std::vector<std::string> PendingKeys;
    std::string Error;

    bool LoadHive();
    bool Open(const std::string& path);
    [[nodiscard]] bool KeyExists(const std::string& path) const;
    [[nodiscard]] bool IsPending(const std::string& path) const;
    // Writes a value into the open key, with the keys pending; `serverHeld`, when given, is set
    // when a wineserver kept it from being saved.
    bool SaveValue(const std::string& name, std::string_view data, bool* serverHeld);
    // Loads the newest file under the server's lock, applies `change` and saves atomically;
    // `serverHeld`, when given, is set when a wineserver (or the doubt of one) refused it.
    bool Modify(const std::function<void(TWineRegFile&, TWineTime)>& change,
                bool* serverHeld = nullptr);
    [[nodiscard]] std::string WineRunningMessage(TServerCheck check, const std::string& why) const;
    // Takes the server's locks for a save, waiting for another save of this program; what holds
    // the prefix when they cannot be taken.
    TServerCheck LockForSave(const std::string& serverDir, std::optional<TServerLocks>& locks,
                             std::string& why) const;
};

// $WINEPREFIX, else ~/.wine.
[[nodiscard]] std::string DefaultWinePrefix();
// "server-<device>-<inode>" of the prefix folder, as the wineserver names its directory; empty
// when the prefix does not exist.
[[nodiscard]] std::string WineServerDirName(const std::string& prefix);
// Where wineservers of this user keep their server directories: /tmp/.wine-<uid> upstream; in
// Debian's build /run/user/<uid>/wine, or <tmp>/<name> with the name the prefix records in its
// "wineserver" file, <tmp> being $TMPDIR or /tmp (the server's TMPDIR, not necessarily ours).
[[nodiscard]] std::vector<std::string> DefaultWineServerRoots(const std::string& prefix);
// Whether a process of this user works in the folder `serverDir` (a name as WineServerDirName
// gives): NotRunning when none does, Unknown with the reason when the processes cannot be read.
[[nodiscard]] TServerCheck FindServerProcess(const std::string& procRoot,
                                             const std::string& serverDir, std::string* why);

} // namespace pellavo

#endif
