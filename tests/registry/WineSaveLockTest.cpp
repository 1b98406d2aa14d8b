// Two saves into one Wine prefix wait for each other; a wineserver is refused at once, and each
// refusal says which of the two held the prefix.
#ifndef _WIN32

#include "../core/TempDir.h"
#include "registry/WineRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace pellavo {
namespace {

using testing::TTempDir;
using testing::WriteBytes;
namespace fs = std::filesystem;

// A process that holds the prefix's server lock for a while: as a save of this program marks
// it (byte 1 shared, byte 0 exclusive, on the open file), or as a wineserver might take it.
class TLockHolder {
public:
    TLockHolder(const std::string& lockFile, bool asOurSave, int holdMs) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        Child = ::fork();
        if (Child == 0) {
            const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
            struct flock region {};
            region.l_whence = SEEK_SET;
            region.l_len = 1;
            bool held = fd >= 0;
            if (asOurSave) {
                region.l_type = F_RDLCK;
                region.l_start = 1;
                held = held && ::fcntl(fd, F_OFD_SETLK, &region) == 0;
                region.l_type = F_WRLCK;
                region.l_start = 0;
                held = held && ::fcntl(fd, F_OFD_SETLK, &region) == 0;
            } else { // the whole file, which covers the mark of a save too
                region.l_type = F_WRLCK;
                region.l_len = 0;
                held = held && ::fcntl(fd, F_SETLK, &region) == 0;
            }
            const char answer = held ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            ::usleep(static_cast<useconds_t>(holdMs) * 1000);
            ::_exit(0);
        }
        ::close(ready[1]);
        char answer = 'n';
        Held = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~TLockHolder() {
        if (Child > 0) {
            ::kill(Child, SIGKILL);
            ::waitpid(Child, nullptr, 0);
        }
    }
    TLockHolder(const TLockHolder&) = delete;
    TLockHolder& operator=(const TLockHolder&) = delete;

    bool Held = false;

private:
    pid_t Child = -1;
};

TEST(WineSaveLock, AnotherSaveIsWaitedForAndWineIsRefusedAtOnce) {
    struct TCase {
        const char* Name;
        bool OurSave;
        int HoldMs;
        bool Written;
        const char* Says;
    };
    const TCase cases[] = {
        {"another save that ends", true, 300, true, ""},
        {"another save that goes on", true, 60000, false,
         "Another save of this program into the registry of the prefix"},
        {"a wineserver", false, 60000, false, "Wine is running for the prefix"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const std::string prefix = dir.File("prefix");
        fs::create_directories(prefix);
        fs::create_directories(dir.Path / "proc");
        WriteBytes(prefix + "/user.reg", "WINE REGISTRY Version 2\n"
                                         ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
                                         "\n#arch=win64\n");
        const fs::path serverDir = dir.Path / "servers" / WineServerDirName(prefix);
        fs::create_directories(serverDir);
        TWineRegistryOptions options;
        options.Prefix = prefix;
        options.ServerRoots = std::vector<std::string>{(dir.Path / "servers").string()};
        options.ProcRoot = (dir.Path / "proc").string();
        options.OtherSaveWait = std::chrono::milliseconds(1500);
        TWineRegistry registry(options);

        TLockHolder holder((serverDir / "lock").string(), c.OurSave, c.HoldMs);
        ASSERT_TRUE(holder.Held);
        const auto start = std::chrono::steady_clock::now();
        const bool written =
            registry.CreateKey("Software\\Pellavo Tests") && registry.WriteBinary("M", "abc");
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(written, c.Written) << registry.LastError();
        EXPECT_NE(registry.LastError().find(c.Says), std::string::npos) << registry.LastError();
        if (!c.OurSave) {
            EXPECT_LT(waited, std::chrono::milliseconds(1000)); // Wine is not waited for
        }
    }
}

} // namespace
} // namespace pellavo

#endif
