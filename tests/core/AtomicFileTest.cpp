// What a save keeps and what it refuses: write protection, special files, what belongs to the
// replaced file, temporary files, and a file changed by another program in the meantime.
// POSIX systems only: the Windows writer's own cases are in AtomicFileWin32Test.cpp.
#ifndef _WIN32

#include "core/io/AtomicFile.h"

#include "AsNobody.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace pellavo {
namespace {

namespace fs = std::filesystem;
using testing::AsNobody;
using testing::ReadBytes;
using testing::TTempDir;
using testing::WriteBytes;

struct TFaultGuard {
    explicit TFaultGuard(TAtomicWriteFault fault) {
        SetAtomicWriteFaultForTesting(std::move(fault));
    }
    ~TFaultGuard() { SetAtomicWriteFaultForTesting(nullptr); }
};

std::vector<std::string> EntriesOf(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// ---- special targets ---------------------------------------------------------------------

TEST(WriteFileAtomically, OnlyARegularOrMissingFileIsWritten) {
    TTempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("pipe", dir.Path / "to-pipe");
    fs::create_symlink("loop-b", dir.Path / "loop-a");
    fs::create_symlink("loop-a", dir.Path / "loop-b");
    fs::create_directory(dir.Path / "folder");
    const std::string socketPath = dir.File("sock");
    const int sock = testing::BoundSocket(socketPath);
    ASSERT_GE(sock, 0);

    std::vector<std::pair<std::string, std::string>> cases = {
        {fifo, "Not a regular file: a named pipe"},
        {dir.File("to-pipe"), "Not a regular file: a named pipe"},
        {dir.File("loop-a"), "Too many levels of symbolic links"},
        {dir.File("loop-a/x"), "Too many levels of symbolic links"},
        {dir.File("folder"), "Is a directory"},
        {socketPath, "Not a regular file: a socket"},
    };
    // A device node of our own stands for /dev/null, where the system lets us make one.
    const std::string device = dir.File("null");
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        cases.emplace_back(device, "Not a regular file: a device");
        fs::create_symlink(device, dir.Path / "to-null");
        cases.emplace_back(dir.File("to-null"), "Not a regular file: a device");
    }
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path);
        const TWriteResult written = WriteFileAtomically(path, "data");
        EXPECT_FALSE(written.Ok);
        EXPECT_EQ(written.Error, message);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(dir.Path / "loop-a"));
    if (fs::exists(device)) {
        EXPECT_TRUE(fs::is_character_file(device));
    }
    ::close(sock);

    // A link to a file that does not exist yet makes the file.
    fs::create_symlink("made", dir.Path / "to-new");
    ASSERT_TRUE(WriteFileAtomically(dir.File("to-new"), "new").Ok);
    EXPECT_EQ(ReadBytes(dir.File("made")), "new");
}

// ---- write protection --------------------------------------------------------------------

TEST(WriteFileAtomically, ARefusedAccessCheckLeavesTheFile) {
    TTempDir dir;
    const std::string file = dir.File("m.xcm");
    WriteBytes(file, "old");
    TFaultGuard fault([](TAtomicWriteStep step) {
        return step == TAtomicWriteStep::CheckAccess ? std::string("Permission denied")
                                                     : std::string();
    });
    const TWriteResult written = WriteFileAtomically(file, "new");
    EXPECT_FALSE(written.Ok);
    EXPECT_EQ(written.Error, "Permission denied");
    EXPECT_EQ(ReadBytes(file), "old");
    EXPECT_EQ(EntriesOf(dir.Path), std::vector<std::string>{"m.xcm"});
}

TEST(WriteFileAtomically, AnotherUserSeesWriteProtectionAndOwnershipKept) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        GTEST_SKIP() << "needs root, to run a child as the user nobody";
    TTempDir dir;
    ::chmod(dir.Path.c_str(), 0777);
    fs::create_directory(dir.Path / "closed"); // root's, nobody may not add files here
    ::chmod((dir.Path / "closed").c_str(), 0755);
    struct TCase {
        const char* Name;
        uid_t Owner;
        gid_t Group;
        mode_t Mode;
        bool Ok;
    };
    const uid_t me = nobody->pw_uid;
    const gid_t mine = nobody->pw_gid;
    const TCase cases[] = {
        {"own-read-only", me, mine, 0444, false},
        {"roots-in-open-folder", 0, 0, 0644, false},
        {"roots-writable-by-all", 0, 0, 0666, true}, // owner stays root
        {"own-foreign-group", me, 0, 0664, true},    // group stays root's
        {"closed/own-in-closed-folder", me, mine, 0640, true},
        {"closed/own-read-only-in-closed-folder", me, mine, 0444, false},
    };
    for (const TCase& c : cases) {
        WriteBytes(dir.File(c.Name), "old");
        ASSERT_EQ(::chown(dir.File(c.Name).c_str(), c.Owner, c.Group), 0);
        ASSERT_EQ(::chmod(dir.File(c.Name).c_str(), c.Mode), 0);
    }
    // Where nobody keeps the old content of a file in a folder it may not write.
    fs::create_directory(dir.Path / "state");
    ::chmod((dir.Path / "state").c_str(), 0777);
    const std::optional<std::string> results = AsNobody([&] {
        ::setenv("XDG_STATE_HOME", (dir.Path / "state").c_str(), 1);
        std::string text;
        for (const TCase& c : cases) {
            const TWriteResult written = WriteFileAtomically(dir.File(c.Name), "new");
            text += std::string(c.Name) + "=" + (written.Ok ? "ok" : written.Error) + "\n";
        }
        return text;
    });
    ASSERT_TRUE(results);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string expected =
            std::string(c.Name) + "=" + (c.Ok ? "ok" : "Permission denied") + "\n";
        EXPECT_NE(results->find(expected), std::string::npos) << *results;
        EXPECT_EQ(ReadBytes(dir.File(c.Name)), c.Ok ? "new" : "old");
        const struct stat st = StatOf(dir.File(c.Name));
        EXPECT_EQ(st.st_uid, c.Owner);
        EXPECT_EQ(st.st_gid, c.Group);
        EXPECT_EQ(st.st_mode & 07777, c.Mode);
    }
    EXPECT_EQ(EntriesOf(dir.Path / "closed").size(), 2u);
    EXPECT_TRUE(EntriesOf(dir.Path / "state" / "pellavo").empty());
}

TEST(WriteFileAtomically, WithoutAPlaceForTheOldContentNothingIsWrittenInPlace) {
    TTempDir dir;
    ::chmod(dir.Path.c_str(), 0755); // nobody may not add files here, nor make a state folder
    const std::string file = dir.File("own.ini");
    WriteBytes(file, "old");
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody) {
        ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    const std::optional<std::string> result = AsNobody([&] {
        ::setenv("XDG_STATE_HOME", dir.File("state").c_str(), 1);
        return WriteFileAtomically(file, "new").Error;
    });
    if (!result)
        GTEST_SKIP() << "needs root, to run a child as the user nobody";
    EXPECT_EQ(*result, "The old content could not be kept while the file is rewritten: " +
                           dir.File("state") + "/pellavo: Permission denied");
    EXPECT_EQ(ReadBytes(file), "old");
}

// ---- what belongs to the file ------------------------------------------------------------

TEST(WriteFileAtomically, HardLinksAndExtendedAttributesStay) {
    TTempDir dir;
    const std::string file = dir.File("m.xcm");
    WriteBytes(file, "old content, longer than the new");
    fs::create_hard_link(file, dir.Path / "other-name.xcm");
    const ino_t inode = StatOf(file).st_ino;
    ASSERT_TRUE(WriteFileAtomically(file, "new").Ok);
    EXPECT_EQ(ReadBytes(dir.File("other-name.xcm")), "new");
    EXPECT_EQ(StatOf(file).st_ino, inode);
    EXPECT_EQ(StatOf(file).st_nlink, 2u);

    const std::string tagged = dir.File("tagged.xcm");
    WriteBytes(tagged, "old");
    if (::setxattr(tagged.c_str(), "user.origin", "camera", 6, 0) != 0)
        GTEST_SKIP() << "no extended attributes on this filesystem";
    ASSERT_TRUE(WriteFileAtomically(tagged, "new").Ok);
    EXPECT_EQ(ReadBytes(tagged), "new");
    char value[16] = {};
    ASSERT_EQ(::getxattr(tagged.c_str(), "user.origin", value, sizeof value), 6);
    EXPECT_EQ(std::string(value, 6), "camera");
}

TEST(WriteFileAtomically, AFailedWriteInPlacePutsTheOldContentBack) {
    for (const auto step : {TAtomicWriteStep::Write, TAtomicWriteStep::Flush}) {
        TTempDir dir;
        const std::string file = dir.File("m.xcm");
        WriteBytes(file, "old content");
        fs::create_hard_link(file, dir.Path / "link.xcm");
        TFaultGuard fault([step](TAtomicWriteStep at) {
            return at == step ? std::string("No space left on device") : std::string();
        });
        const TWriteResult written = WriteFileAtomically(file, "a new and much longer content");
        EXPECT_FALSE(written.Ok);
        EXPECT_EQ(written.Error, "No space left on device");
        EXPECT_EQ(ReadBytes(file), "old content");
    }
}

TEST(WriteFileAtomically, ABindMountedFileIsWrittenInPlace) {
    TTempDir dir;
    const std::string file = dir.File("mounted.xcm");
    const std::string source = dir.File("source.xcm");
    WriteBytes(file, "old");
    WriteBytes(source, "old source");
    const pid_t child = ::fork();
    if (child == 0) {
        // A mount of our own, seen by this child alone.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(source.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(77);
        ::_exit(WriteFileAtomically(file, "new").Ok && ReadBytes(file) == "new" ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace for a bind mount here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(source), "new");
    EXPECT_EQ(ReadBytes(file), "old");
}

// ---- a write killed half way ------------------------------------------------------------

// Runs a write in a child that kills itself at `step`, as a user's kill or a crash would.
// Whether the child died there.
bool KilledAt(TAtomicWriteStep step, const std::string& path, const std::string& data,
              const std::function<void()>& setUp = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (setUp)
            setUp();
        SetAtomicWriteFaultForTesting([step](TAtomicWriteStep at) {
            if (at == step)
                ::raise(SIGKILL);
            return std::string();
        });
        ::_exit(WriteFileAtomically(path, data).Ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The file as the program reads it next, with the notices that reading gave.
std::string ReadAsTheProgramDoes(const std::string& path, std::vector<std::string>& notices) {
    SetFileNoticeHandler([&notices](const std::string& notice) { notices.push_back(notice); });
    TFileReadResult read = ReadRegularFile(path, 64u << 20, TOverCap::Refuse);
    SetFileNoticeHandler(nullptr);
    EXPECT_TRUE(read.Ok) << read.Error;
    return read.Data;
}

std::string Repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

const std::string OldText = Repeated("old line\n", 20000);
const std::string NewText = Repeated("the new line\n", 30000);

// Which of the two the file holds; big texts are not compared in a test's failure message.
std::string WhichText(const std::string& text) {
    return text == OldText ? "old" : text == NewText ? "new" : "torn";
}

std::string PutBackNotice(const std::string& path) {
    return path + ": a save was interrupted before it ended; the file's earlier content has "
                  "been put back.";
}

TEST(WriteFileAtomically, AnInPlaceWriteKilledAtAnyStepLeavesTheOldOrTheNewFile) {
    struct TCase {
        const char* Name;
        TAtomicWriteStep Step;
        bool New;     // the new content is what the next read finds, else the old
        bool PutBack; // the next read puts the old content back and says so
    };
    const TCase cases[] = {
        {"before anything", TAtomicWriteStep::CheckAccess, false, false},
        {"old content's copy not yet durable", TAtomicWriteStep::KeepOld, false, false},
        {"half the new content written", TAtomicWriteStep::HalfWritten, false, true},
        {"new content written, not flushed", TAtomicWriteStep::Write, true, false},
        {"new content flushing", TAtomicWriteStep::Flush, true, false},
        {"copy of the old content not yet removed", TAtomicWriteStep::DropOld, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const std::string file = dir.File("TMPGEnc.ini");
        WriteBytes(file, OldText);
        fs::create_hard_link(file, dir.Path / "link.ini");
        ASSERT_TRUE(KilledAt(c.Step, file, NewText));
        if (c.PutBack) {
            EXPECT_EQ(WhichText(ReadBytes(file)), "torn"); // until the program reads it
        }
        std::vector<std::string> notices;
        EXPECT_EQ(WhichText(ReadAsTheProgramDoes(file, notices)), c.New ? "new" : "old");
        EXPECT_EQ(WhichText(ReadBytes(dir.File("link.ini"))), c.New ? "new" : "old");
        EXPECT_EQ(notices, c.PutBack ? std::vector<std::string>{PutBackNotice(file)}
                                     : std::vector<std::string>{});
        // The next save leaves nothing of the killed one behind.
        ASSERT_TRUE(WriteFileAtomically(file, "next").Ok);
        EXPECT_EQ(EntriesOf(dir.Path), (std::vector<std::string>{"TMPGEnc.ini", "link.ini"}));
    }
}

TEST(WriteFileAtomically, AKilledWriteInAFolderTheUserMayNotWriteIsPutBackFromTheStateFolder) {
    TTempDir dir;
    ::chmod(dir.Path.c_str(), 0755);
    const std::string file = dir.File("own.ini");
    const std::string state = dir.File("state");
    WriteBytes(file, OldText);
    fs::create_directory(state);
    ::chmod(state.c_str(), 0777);
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        GTEST_SKIP() << "needs root, to run a child as the user nobody";
    ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_TRUE(KilledAt(TAtomicWriteStep::HalfWritten, file, NewText, [&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
            ::setuid(nobody->pw_uid) != 0)
            ::_exit(2);
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    }));
    EXPECT_EQ(EntriesOf(dir.Path), (std::vector<std::string>{"own.ini", "state"}));
    EXPECT_EQ(EntriesOf(fs::path(state) / "pellavo").size(), 1u);
    EXPECT_EQ(WhichText(ReadBytes(file)), "torn");

    const char* before = std::getenv("XDG_STATE_HOME");
    const std::string saved = before ? before : "";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    std::vector<std::string> notices;
    EXPECT_EQ(WhichText(ReadAsTheProgramDoes(file, notices)), "old");
    before ? ::setenv("XDG_STATE_HOME", saved.c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(notices, std::vector<std::string>{PutBackNotice(file)});
    EXPECT_TRUE(EntriesOf(fs::path(state) / "pellavo").empty());
}

TEST(WriteFileAtomically, RealKillsDuringInPlaceWritesLeaveTheOldOrTheNewFile) {
    TTempDir dir;
    const std::string file = dir.File("big.ini");
    const std::string first = Repeated("first content\n", 600000);
    const std::string second = Repeated("second, longer content\n", 400000);
    WriteBytes(file, first);
    fs::create_hard_link(file, dir.Path / "link.ini");
    std::mt19937 random(12345);
    for (int kill = 0; kill < 5; ++kill) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (int i = 0;; ++i)
                (void)WriteFileAtomically(file, i % 2 ? first : second);
        }
        ::usleep(20000 + random() % 80000);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        std::vector<std::string> notices;
        const std::string read = ReadAsTheProgramDoes(file, notices);
        EXPECT_TRUE(read == first || read == second) << "torn after kill " << kill;
    }
}

// ---- temporary files ---------------------------------------------------------------------

TEST(TempFileName, FitsTheFolderAndIsRecognised) {
    const std::string longName(242, 'n');
    const std::string temp = TempFileName(longName, "abcd1234", 255);
    EXPECT_EQ(temp.size(), 255u);
    EXPECT_EQ(temp.rfind("." + longName.substr(0, 241) + ".tmp-abcd1234", 0), 0u);
    EXPECT_EQ(TempFileName("m.xcm", "abcd1234", 255), ".m.xcm.tmp-abcd1234");
    const std::pair<std::string, bool> entries[] = {
        {".m.xcm.tmp-abcd1234", true},   {".m.xcm.tmp-ABCD1234", false},
        {".m.xcm.tmp-abcd123", false},   {"m.xcm.tmp-abcd1234", false},
        {".m.xcmx.tmp-abcd1234", false}, {".m.xcm.tmp-abcd1234x", false},
    };
    for (const auto& [entry, ours] : entries)
        EXPECT_EQ(IsTempFileOf(entry, "m.xcm", 255), ours) << entry;
    EXPECT_TRUE(IsTempFileOf(temp, longName, 255));
}

TEST(WriteFileAtomically, NothingIsLeftBehindAndStaleTempsGo) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
        TTempDir dir;
        const std::string longName(242, 'n');
        const std::string file = dir.File(longName);
        WriteBytes(file, "old");
        WriteBytes(dir.File(".n.tmp-abcd1234"), "another file's leftover");
        WriteBytes(dir.File(TempFileName(longName, "stale000", 255)), "killed save");
        const std::string busy = dir.File(TempFileName(longName, "busy0000", 255));
        WriteBytes(busy, "a save going on");
        const int busyFd = ::open(busy.c_str(), O_RDONLY);
        ASSERT_EQ(::flock(busyFd, LOCK_EX), 0);

        std::vector<std::string> duringWrite;
        TFaultGuard fault([&](TAtomicWriteStep step) {
            if (step == TAtomicWriteStep::Flush)
                duringWrite = EntriesOf(dir.Path);
            return step == TAtomicWriteStep::AnonymousTemp && !unnamed ? std::string("no")
                                                                       : std::string();
        });
        ASSERT_TRUE(WriteFileAtomically(file, "new").Ok);
        EXPECT_EQ(ReadBytes(file), "new");
        const std::vector<std::string> kept = {".n.tmp-abcd1234",
                                               TempFileName(longName, "busy0000", 255), longName};
        EXPECT_EQ(EntriesOf(dir.Path), kept);
        // While the bytes are written, an unnamed file shows nowhere in the folder.
        EXPECT_EQ(duringWrite.size(), unnamed ? 3u : 4u);
        ::close(busyFd);
    }
}

TEST(WriteFileAtomically, OldStaleTempsOfAnyFileInTheFolderGo) {
    TTempDir dir;
    const std::string file = dir.File("m.xcm");
    WriteBytes(file, "old");
    const auto make = [&](const std::string& name, time_t age) {
        WriteBytes(dir.File(name), "a killed save of another file");
        const timespec times[2] = {{::time(nullptr) - age, 0}, {::time(nullptr) - age, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, dir.File(name).c_str(), times, 0), 0);
    };
    make(TempFileName("other.ini", "stale000", 255), 120);
    make(TempFileName("other.ini", "young000", 255), 5);
    make(TempFileName("held.ini", "busy0000", 255), 120);
    make(".notes.tmp-short", 120);
    make(".other.ini.pellavo-old", 120);
    const int busyFd =
        ::open(dir.File(TempFileName("held.ini", "busy0000", 255)).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(busyFd, LOCK_EX), 0);
    ASSERT_TRUE(WriteFileAtomically(file, "new").Ok);
    ::close(busyFd);
    EXPECT_EQ(
        EntriesOf(dir.Path),
        (std::vector<std::string>{".held.ini.tmp-busy0000", ".notes.tmp-short",
                                  ".other.ini.pellavo-old", ".other.ini.tmp-young000", "m.xcm"}));
}

// ---- another program's change ------------------------------------------------------------

TEST(WriteFileAtomically, TheExpectedFileOnlyIsReplaced) {
    TTempDir dir;
    const std::string file = dir.File("TMPGEnc.ini");
    WriteBytes(file, "[A]\nx=1\n");
    const TFileIdentity read = IdentityOf(file);
    WriteBytes(file, "[A]\nx=1\ny=2\n"); // another program's line

    TWriteOptions options;
    options.Expected = read;
    TWriteResult written = WriteFileAtomically(file, "[A]\nx=3\n", options);
    EXPECT_FALSE(written.Ok);
    EXPECT_TRUE(written.TargetChanged);
    EXPECT_EQ(written.Error, FileChangedMeanwhile);
    EXPECT_EQ(ReadBytes(file), "[A]\nx=1\ny=2\n");

    // Also when the file would be written in place.
    fs::create_hard_link(file, dir.Path / "link.ini");
    written = WriteFileAtomically(file, "[A]\nx=3\n", options);
    EXPECT_TRUE(written.TargetChanged);
    EXPECT_EQ(ReadBytes(file), "[A]\nx=1\ny=2\n");

    options.Expected = IdentityOf(file);
    EXPECT_TRUE(WriteFileAtomically(file, "[A]\nx=3\ny=2\n", options).Ok);
    EXPECT_EQ(ReadBytes(file), "[A]\nx=3\ny=2\n");

    // A file that was missing when read must still be missing.
    options.Expected = IdentityOf(dir.File("new.ini"));
    WriteBytes(dir.File("new.ini"), "made meanwhile");
    EXPECT_TRUE(WriteFileAtomically(dir.File("new.ini"), "mine", options).TargetChanged);
    EXPECT_EQ(ReadBytes(dir.File("new.ini")), "made meanwhile");
}

// Another program saves the file after it was looked at, right before the rename.
TEST(WriteFileAtomically, AChangeJustBeforeTheRenameIsKept) {
    struct TCase {
        const char* Name;
        bool Exists; // when read
        std::function<void(const std::string& path)> Change;
    };
    const TCase cases[] = {
        {"written over", true, [](const std::string& path) { WriteBytes(path, "theirs"); }},
        {"replaced by a rename", true,
         [](const std::string& path) {
             WriteBytes(path + ".their-temp", "theirs");
             fs::rename(path + ".their-temp", path);
         }},
        {"made where there was none", false,
         [](const std::string& path) { WriteBytes(path, "theirs"); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const std::string file = dir.File("TMPGEnc.ini");
        if (c.Exists)
            WriteBytes(file, "as read");
        TWriteOptions options;
        options.Expected = IdentityOf(file);
        TFaultGuard fault([&](TAtomicWriteStep step) {
            if (step == TAtomicWriteStep::Rename)
                c.Change(file);
            return std::string();
        });
        const TWriteResult written = WriteFileAtomically(file, "mine", options);
        EXPECT_FALSE(written.Ok);
        EXPECT_TRUE(written.TargetChanged);
        EXPECT_EQ(ReadBytes(file), "theirs");
        EXPECT_EQ(EntriesOf(dir.Path), std::vector<std::string>{"TMPGEnc.ini"});
    }
}

} // namespace
} // namespace pellavo

#endif
