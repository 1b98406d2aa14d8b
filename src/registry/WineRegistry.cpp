#include "registry/WineRegistry.h"

#ifndef _WIN32

#include "core/io/AtomicFile.h"
#include "core/io/FileAccess.h"
#include "core/stores/RegistryPaths.h"
#include "core/text/Utf16Text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pellavo {

namespace {

// Far beyond any prefix's registry; a larger file is not read into memory.
constexpr std::size_t MaxHiveFileSize = 512u * 1024u * 1024u;
// How often a save reads the file again when another program keeps changing it.
constexpr int HiveWriteAttempts = 3;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_not_of('/') == std::string::npos
                                  ? std::string::npos
                                  : path.rfind('/', path.find_last_not_of('/'));
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TWineTime SystemTime() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return {static_cast<std::int64_t>(now.tv_sec), static_cast<std::uint32_t>(now.tv_nsec / 100)};
}

// The lock of byte 0 that a wineserver holds on its "lock" file.
struct flock ServerLockRegion(short type) {
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 1;
    region.l_pid = 0;
    return region;
}

// Byte 1 of the lock file, which no wineserver takes: each save of ours holds a shared lock on it
// while it holds byte 0, so that a save is told from a server.
struct flock SaveMarkRegion(short type) {
    struct flock region = ServerLockRegion(type);
    region.l_start = 1;
    return region;
}

// Sets a lock without waiting: on the open file where the system allows, else for the process.
bool SetLock(int fd, const struct flock& wanted) {
    struct flock region = wanted;
    if (::fcntl(fd, F_OFD_SETLK, &region) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    region = wanted;
    return ::fcntl(fd, F_SETLK, &region) == 0;
}

// The kind of lock (F_RDLCK, F_WRLCK) that another open file or process holds where `wanted`
// would go, F_UNLCK for none; nothing when the system cannot tell.
std::optional<short> LockOfAnother(int fd, const struct flock& wanted) {
    struct flock region = wanted;
    if (::fcntl(fd, F_OFD_GETLK, &region) != 0) {
        region = wanted;
        if (::fcntl(fd, F_GETLK, &region) != 0)
            return std::nullopt;
    }
    return region.l_type;
}

// Who holds byte 0 of a server's lock file: a save of ours also holds a shared lock on byte 1,
// which no server takes (a server's lock, however long, is exclusive).
TServerCheck HolderOf(int fd) {
    return LockOfAnother(fd, SaveMarkRegion(F_WRLCK)) == F_RDLCK ? TServerCheck::Saving
                                                                 : TServerCheck::Running;
}

void SetWhy(std::string* why, const std::string& reason) {
    if (why && why->empty())
        *why = reason;
}

// Whether some process, or another open file of ours, holds the lock of this file. A file that
// is not there is held by none; one that cannot be looked at leaves it unknown.
TServerCheck LockState(const std::string& lockFile, std::string* why) {
    int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno != ENOENT && errno != ENOTDIR)
        fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return TServerCheck::NotRunning;
        SetWhy(why, "cannot open " + Quoted(lockFile) + ": " + std::strerror(errno));
        return TServerCheck::Unknown;
    }
    const std::optional<short> lock = LockOfAnother(fd, ServerLockRegion(F_WRLCK));
    const int error = errno;
    const TServerCheck holder = lock && *lock != F_UNLCK ? HolderOf(fd) : TServerCheck::NotRunning;
    ::close(fd);
    if (!lock) {
        SetWhy(why, "cannot test the lock " + Quoted(lockFile) + ": " + std::strerror(error));
        return TServerCheck::Unknown;
    }
    return holder;
}

bool IsProcessId(const char* name) {
    if (!*name)
        return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}

// The first line of a small file; nothing beyond a short line is read, and a pipe is not waited on.
std::string FirstLineOf(const std::string& path) {
    const TFileReadResult read = ReadRegularFile(path, 4096, TOverCap::Stop);
    return read.Data.substr(0, read.Data.find('\n'));
}

} // namespace

// The server locks of one prefix, held while the hive is written.
class TServerLocks {
public:
    TServerLocks() = default;
    TServerLocks(const TServerLocks&) = delete;
    TServerLocks& operator=(const TServerLocks&) = delete;
    ~TServerLocks() {
        for (int fd : Fds)
            ::close(fd); // closing the file releases its lock
    }

    // Takes the lock in every server directory a wineserver of the prefix could use, making the
    // directory as the server would, and marks it as a save's. Gives who holds one otherwise.
    TServerCheck Acquire(const std::vector<std::string>& roots, const std::string& serverDir) {
        for (const std::string& root : roots) {
            if (!IsDirectory(ParentOf(root)))
                continue;
            const std::string dir = root + "/" + serverDir;
            ::mkdir(root.c_str(), 0700);
            ::mkdir(dir.c_str(), 0700);
            const int fd = ::open((dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                continue; // a server could not use this place either
            if (AlreadyHeld(fd)) {
                ::close(fd); // one place named twice: its lock is ours already
                continue;
            }
            Fds.push_back(fd);
            // The mark first, so that byte 0 is never ours without it; saves share the mark.
            SetLock(fd, SaveMarkRegion(F_RDLCK));
            if (!SetLock(fd, ServerLockRegion(F_WRLCK)) && (errno == EAGAIN || errno == EACCES))
                return HolderOf(fd);
        }
        return TServerCheck::NotRunning;
    }

private:
    std::vector<int> Fds;

    [[nodiscard]] bool AlreadyHeld(int fd) const {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return false;
        for (const int held : Fds) {
            struct stat other {};
            if (::fstat(held, &other) == 0 && other.st_dev == st.st_dev &&
                other.st_ino == st.st_ino)
                return true;
        }
        return false;
    }
};

std::string DefaultWinePrefix() {
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix)
        return prefix;
    std::string home;
    if (const char* env = std::getenv("HOME"); env && *env)
        home = env;
    else if (const passwd* user = ::getpwuid(::getuid()))
        home = user->pw_dir;
    return home + "/.wine";
}

std::string WineServerDirName(const std::string& prefix) {
    struct stat st {};
    if (::stat(prefix.c_str(), &st) != 0)
        return {};
    char name[64];
    std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return name;
}

std::vector<std::string> DefaultWineServerRoots(const std::string& prefix) {
    const std::string uid = std::to_string(::getuid());
    std::vector<std::string> roots = {"/tmp/.wine-" + uid};
    if (IsDirectory("/run/user/" + uid))
        roots.push_back("/run/user/" + uid + "/wine");
    const std::string name = FirstLineOf(prefix + "/wineserver");
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return roots;
    // The server's TMPDIR may differ from ours: both places are looked at.
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && *tmp)
        roots.push_back(std::string(tmp) + "/" + name);
    roots.push_back("/tmp/" + name);
    return roots;
}

TServerCheck FindServerProcess(const std::string& procRoot, const std::string& serverDir,
                               std::string* why) {
    DIR* processes = ::opendir(procRoot.c_str());
    if (!processes) {
        SetWhy(why,
               "cannot list the processes in " + Quoted(procRoot) + ": " + std::strerror(errno));
        return TServerCheck::Unknown;
    }
    const uid_t uid = ::getuid();
    TServerCheck result = TServerCheck::NotRunning;
    while (const dirent* entry = ::readdir(processes)) {
        if (!IsProcessId(entry->d_name))
            continue;
        const std::string process = procRoot + "/" + entry->d_name;
        struct stat st {};
        if (::stat(process.c_str(), &st) != 0 || st.st_uid != uid)
            continue;
        char cwd[4096];
        const ssize_t length = ::readlink((process + "/cwd").c_str(), cwd, sizeof cwd - 1);
        if (length >= 0) {
            const std::string_view path(cwd, static_cast<std::size_t>(length));
            const std::size_t slash = path.rfind('/');
            if (path.substr(slash == std::string_view::npos ? 0 : slash + 1) == serverDir) {
                result = TServerCheck::Running;
                break;
            }
            continue;
        }
        if (errno == ENOENT || errno == ESRCH)
            continue; // it ended meanwhile
        // Where a process works may be hidden; for a wineserver that is not good enough.
        const int error = errno;
        if (FirstLineOf(process + "/comm").rfind("wineserver", 0) == 0) {
            SetWhy(why, "cannot see where the wineserver " + std::string(entry->d_name) +
                            " works: " + std::strerror(error));
            result = TServerCheck::Unknown;
        }
    }
    ::closedir(processes);
    return result;
}

TWineRegistry::TWineRegistry() : TWineRegistry(TWineRegistryOptions{}) {}

TWineRegistry::TWineRegistry(TWineRegistryOptions options)
    : PrefixPath(options.Prefix.empty() ? DefaultWinePrefix() : options.Prefix),
      ProcRoot(options.ProcRoot.empty() ? "/proc" : options.ProcRoot),
      Clock(options.Clock ? options.Clock : SystemTime), OtherSaveWait(options.OtherSaveWait) {
    Roots = options.ServerRoots ? *options.ServerRoots : DefaultWineServerRoots(PrefixPath);
}

std::string TWineRegistry::HivePath() const {
    return PrefixPath + (PrefixPath.empty() || PrefixPath.back() != '/' ? "/" : "") + "user.reg";
}

TServerCheck TWineRegistry::CheckServer(std::string* why) const {
    const std::string serverDir = WineServerDirName(PrefixPath);
    if (serverDir.empty())
        return TServerCheck::NotRunning; // no prefix, no server
    TServerCheck result = TServerCheck::NotRunning;
    for (const std::string& root : Roots) {
        const TServerCheck check = LockState(root + "/" + serverDir + "/lock", why);
        if (check == TServerCheck::Running)
            return check;
        if (check == TServerCheck::Unknown || result == TServerCheck::NotRunning)
            result = check == TServerCheck::NotRunning ? result : check;
    }
    const TServerCheck process = FindServerProcess(ProcRoot, serverDir, why);
    return process == TServerCheck::NotRunning ? result : process;
}

std::string TWineRegistry::WineRunningMessage(TServerCheck check, const std::string& why) const {
    const std::string advice = " Close every Windows program of that prefix first (or run "
                               "\"wineserver -k\"), then try again.";
    if (check == TServerCheck::Saving)
        return "Another save of this program into the registry of the prefix " +
               Quoted(PrefixPath) +
               " is still going on, so nothing was written. Try again when it has ended.";
    if (check == TServerCheck::Unknown)
        return "Cannot tell whether Wine is running for the prefix " + Quoted(PrefixPath) + " (" +
               why +
               "), and a running Wine would overwrite any change to its registry, "
               "so nothing was written." +
               advice;
    return "Wine is running for the prefix " + Quoted(PrefixPath) +
           " and would overwrite any change to its registry." + advice;
}

bool TWineRegistry::LoadHive() {
    const std::string path = HivePath();
    if (Hive && IdentityOf(path) == Stamp)
        return true;
    TFileReadResult file = ReadRegularFile(path, MaxHiveFileSize, TOverCap::Refuse,
                                           "The file is larger than a registry file can be.");
    if (!file.Ok) {
        Hive.reset();
        Error = file.Missing ? "There is no user.reg in the Wine prefix " + Quoted(PrefixPath) +
                                   " (the prefix is $WINEPREFIX, else ~/.wine)."
                             : "Cannot read " + Quoted(path) + ": " + file.Error;
        return false;
    }
    TWineParseResult parsed = TWineRegFile::Parse(std::move(file.Data));
    if (!parsed.File) {
        Hive.reset();
        Error = Quoted(path) + " is not a Wine registry file.";
        return false;
    }
    Hive = std::move(parsed.File);
    Stamp = file.Identity;
    return true;
}

bool TWineRegistry::IsPending(const std::string& path) const {
    const std::u16string key = FoldedKeyPath(Utf8ToUtf16(path));
    for (const std::string& pending : PendingKeys) {
        const std::u16string pendingKey = FoldedKeyPath(Utf8ToUtf16(pending));
        if (pendingKey == key ||
            (pendingKey.size() > key.size() && pendingKey.compare(0, key.size(), key) == 0 &&
             pendingKey[key.size()] == u'\\'))
            return true;
    }
    return false;
}

bool TWineRegistry::KeyExists(const std::string& path) const {
    return Hive && (Hive->KeyExists(path) || IsPending(path));
}

bool TWineRegistry::Open(const std::string& path) {
    CloseKey();
    Error.clear();
    if (!LoadHive() || !KeyExists(path))
        return false;
    OpenPath = path;
    return true;
}

bool TWineRegistry::OpenKeyReadOnly(const std::string& path) {
    return Open(path);
}

bool TWineRegistry::OpenKey(const std::string& path) {
    return Open(path);
}

bool TWineRegistry::CreateKey(const std::string& path) {
    if (Open(path))
        return true;
    if (!Hive || FoldedKeyPath(Utf8ToUtf16(path)).empty())
        return false;
    if (ServerRunning()) {
        // The server would overwrite the file; the key lives here until a write can be saved.
        PendingKeys.push_back(path);
    } else if (!Modify([&](TWineRegFile& hive, TWineTime now) { hive.CreateKey(path, now); })) {
        return false;
    }
    OpenPath = path;
    return true;
}

std::vector<TRegValue> TWineRegistry::Values() {
    std::vector<TRegValue> values;
    if (!OpenPath || !Hive)
        return values;
    for (TWineValueRecord& record : Hive->Values(*OpenPath))
        values.push_back({std::move(record.Name), record.Value.Type, std::move(record.Value.Data)});
    return values;
}

bool TWineRegistry::WriteBinary(const std::string& name, std::string_view data) {
    return SaveValue(name, data, nullptr);
}

bool TWineRegistry::SaveValue(const std::string& name, std::string_view data, bool* serverHeld) {
    if (!OpenPath)
        return false;
    const std::string path = *OpenPath;
    const bool written = Modify(
        [&](TWineRegFile& hive, TWineTime now) {
            for (const std::string& pending : PendingKeys)
                hive.CreateKey(pending, now);
            hive.SetValue(path, name, TWineValue{RegType::Binary, std::string(data)}, now);
        },
        serverHeld);
    if (written)
        PendingKeys.clear();
    return written;
}

TRegistryBackend::TKeyWrite TWineRegistry::WriteBinaryInKey(const std::string& path,
                                                            const std::string& name,
                                                            std::string_view data) {
    if (Open(path)) {
        const bool written = WriteBinary(name, data);
        CloseKey();
        return written ? TKeyWrite::Written : TKeyWrite::ValueFailed;
    }
    if (!Hive || FoldedKeyPath(Utf8ToUtf16(path)).empty())
        return TKeyWrite::KeyFailed;
    // The key is made with the value in one save of the file. While a server runs it lives here
    // until a write can be saved, as CreateKey keeps it.
    PendingKeys.push_back(path);
    OpenPath = path;
    bool serverHeld = false;
    const bool written = SaveValue(name, data, &serverHeld);
    CloseKey();
    if (written)
        return TKeyWrite::Written;
    if (serverHeld)
        return TKeyWrite::ValueFailed;
    PendingKeys.pop_back();
    return TKeyWrite::KeyFailed;
}

void TWineRegistry::CloseKey() {
    OpenPath.reset();
}

// Waits for another save of this program, never for a server.
TServerCheck TWineRegistry::LockForSave(const std::string& serverDir,
                                        std::optional<TServerLocks>& locks,
                                        std::string& why) const {
    const auto deadline = std::chrono::steady_clock::now() + OtherSaveWait;
    bool lookedAgain = false;
    for (;;) {
        why.clear();
        locks.emplace();
        TServerCheck check = CheckServer(&why);
        if (check == TServerCheck::NotRunning && !serverDir.empty())
            check = locks->Acquire(Roots, serverDir);
        // A save that ends between two looks at the lock file leaves its lock without its mark.
        if (check == TServerCheck::Running && !lookedAgain) {
            lookedAgain = true;
            continue;
        }
        if (check != TServerCheck::Saving || std::chrono::steady_clock::now() >= deadline)
            return check;
        locks.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool TWineRegistry::Modify(const std::function<void(TWineRegFile&, TWineTime)>& change,
                           bool* serverHeld) {
    Error.clear();
    const std::string serverDir = WineServerDirName(PrefixPath);
    std::optional<TServerLocks> locks;
    std::string why;
    const TServerCheck check = LockForSave(serverDir, locks, why);
    if (check != TServerCheck::NotRunning) {
        if (serverHeld)
            *serverHeld = true;
        Error = WineRunningMessage(check, why);
        return false;
    }
    // Another program may save the file between its reading and its replacing: the file is
    // replaced only if it is still the one read, else the change is made again to the newer one.
    TWriteResult saved;
    for (int attempt = 0; attempt < HiveWriteAttempts && !saved.Ok; ++attempt) {
        if (!LoadHive())
            return false;
        change(*Hive, Clock());
        TWriteOptions options;
        options.Expected = Stamp;
        saved = WriteFileAtomically(HivePath(), Hive->Text(), options);
        if (!saved.Ok)
            Hive.reset(); // what is in memory was not saved; read the file again
        if (!saved.TargetChanged)
            break;
    }
    if (!saved.Ok) {
        Error = "Cannot save " + Quoted(HivePath()) + ": " + saved.Error;
        return false;
    }
    // The saved text is what is in memory; only the file's stamp is new.
    Stamp = IdentityOf(HivePath());
    return true;
}

} // namespace pellavo

#endif
