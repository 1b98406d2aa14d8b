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
#include <fstream>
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

// Sets a process-wide fault hook for the guard's lifetime and clears it in the destructor, so a
// failed ASSERT that leaves the test early cannot leave the hook on for later tests.
struct TFaultGuard {
    explicit TFaultGuard(TAtomicWriteFault fault) {
        SetAtomicWriteFaultForTesting(std::move(fault));
    }
    ~TFaultGuard() { SetAtomicWriteFaultForTesting(nullptr); }
};

// Returns the folder's entry names in sorted order, so a test can compare everything in the
// folder, temporary files and kept copies included, with an exact list.
std::vector<std::string> EntriesOf(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A stat that records a failure in the test but still returns; after a failure every field of the
// result stays zero.
struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// ---- special targets ---------------------------------------------------------------------

TEST(WriteFileAtomically, OnlyARegularOrMissingFileIsWritten) {
    // Each target below is something other than a regular file. The write must fail with the given
    // message and leave the target as it was.
    TTempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // to-pipe leads to the fifo, so a link is followed before the file's type is checked; loop-a
    // and loop-b point at each other.
    fs::create_symlink("pipe", dir.Path / "to-pipe");
    fs::create_symlink("loop-b", dir.Path / "loop-a");
    fs::create_symlink("loop-a", dir.Path / "loop-b");
    fs::create_directory(dir.Path / "folder");
    const std::string socketPath = dir.File("sock");
    const int sock = testing::BoundSocket(socketPath);
    ASSERT_GE(sock, 0);

    // "loop-a/x" fails while its folder part is resolved, before any file is reached.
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
    // Making a device node needs privilege; where mknod fails, the two device cases are left out
    // rather than failing the test.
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
    // The refused targets keep their type: the fifo was not replaced by a regular file, and the
    // looping link is still a link.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(dir.Path / "loop-a"));
    if (fs::exists(device)) {
        EXPECT_TRUE(fs::is_character_file(device));
    }
    ::close(sock);

    // A link to a file that does not exist yet makes the file.
    fs::create_symlink("made", dir.Path / "to-new");
    // The bytes land at the name the dangling link points to.
    ASSERT_TRUE(WriteFileAtomically(dir.File("to-new"), "new").Ok);
    EXPECT_EQ(ReadBytes(dir.File("made")), "new");
}

// ---- write protection --------------------------------------------------------------------

TEST(WriteFileAtomically, ARefusedAccessCheckLeavesTheFile) {
    TTempDir dir;
    const std::string file = dir.File("m.xcm");
    WriteBytes(file, "old");
    // The hook makes the writer fail at a step by returning error text for it; returning an empty
    // string lets that step go on.
    TFaultGuard fault([](TAtomicWriteStep step) {
        return step == TAtomicWriteStep::CheckAccess ? std::string("Permission denied")
                                                     : std::string();
    });
    const TWriteResult written = WriteFileAtomically(file, "new");
    EXPECT_FALSE(written.Ok);
    EXPECT_EQ(written.Error, "Permission denied");
    EXPECT_EQ(ReadBytes(file), "old");
    // The refused save leaves no temporary file and no copy in the folder.
    EXPECT_EQ(EntriesOf(dir.Path), std::vector<std::string>{"m.xcm"});
}

// Root sets up six files; a child running as nobody saves each one. The test checks which saves
// the permission bits allow, and that owner, group and mode come through every save unchanged.
TEST(WriteFileAtomically, AnotherUserSeesWriteProtectionAndOwnershipKept) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        GTEST_SKIP() << "needs root, to run a child as the user nobody";
    // A folder open to all, so nobody may add files beside the files at its top level.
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
    // Each case gives the name, the owner, the group, the mode, and whether nobody's save must
    // succeed.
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
    // The child's state folder is set to a folder everyone may write. It is used where the old
    // content cannot be kept beside the file.
    const std::optional<std::string> results = AsNobody([&] {
        ::setenv("XDG_STATE_HOME", (dir.Path / "state").c_str(), 1);
        std::string text;
        for (const TCase& c : cases) {
            const TWriteResult written = WriteFileAtomically(dir.File(c.Name), "new");
            // One "name=ok" or "name=<error>" line per case, which the parent searches for below.
            text += std::string(c.Name) + "=" + (written.Ok ? "ok" : written.Error) + "\n";
        }
        return text;
    });
    ASSERT_TRUE(results);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string expected =
            std::string(c.Name) + "=" + (c.Ok ? "ok" : "Permission denied") + "\n";
        // A search rather than an equality check, so the order of the lines does not matter.
        EXPECT_NE(results->find(expected), std::string::npos) << *results;
        EXPECT_EQ(ReadBytes(dir.File(c.Name)), c.Ok ? "new" : "old");
        const struct stat st = StatOf(dir.File(c.Name));
        EXPECT_EQ(st.st_uid, c.Owner);
        EXPECT_EQ(st.st_gid, c.Group);
        // 07777 keeps the permission bits together with setuid, setgid and sticky, and drops the
        // file-type bits.
        EXPECT_EQ(st.st_mode & 07777, c.Mode);
    }
    // Only the two files made there remain, so the saves left no temporary file and no copy in the
    // closed folder.
    EXPECT_EQ(EntriesOf(dir.Path / "closed").size(), 2u);
    // Nothing is left in the pellavo subfolder of the state folder after the saves.
    EXPECT_TRUE(EntriesOf(dir.Path / "state" / "pellavo").empty());
}

TEST(WriteFileAtomically, WithoutAPlaceForTheOldContentNothingIsWrittenInPlace) {
    TTempDir dir;
    ::chmod(dir.Path.c_str(), 0755); // nobody may not add files here, nor make a state folder
    // Nobody owns the file but may not add to its folder. The state folder would have to be made
    // inside that same folder, so there is nowhere to keep the old content, and the save must
    // fail.
    const std::string file = dir.File("own.ini");
    WriteBytes(file, "old");
    const passwd* nobody = ::getpwnam("nobody");
    // Without a nobody account the chown is skipped; AsNobody then returns nullopt and the test is
    // skipped below.
    if (nobody) {
        ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    const std::optional<std::string> result = AsNobody([&] {
        ::setenv("XDG_STATE_HOME", dir.File("state").c_str(), 1);
        return WriteFileAtomically(file, "new").Error;
    });
    if (!result)
        GTEST_SKIP() << "needs root, to run a child as the user nobody";
    // The error names the state folder's pellavo subfolder, where the copy could not be made.
    EXPECT_EQ(*result, "The old content could not be kept while the file is rewritten: " +
                           dir.File("state") + "/pellavo: Permission denied");
    EXPECT_EQ(ReadBytes(file), "old");
}

// ---- what belongs to the file ------------------------------------------------------------

TEST(WriteFileAtomically, HardLinksAndExtendedAttributesStay) {
    // With a second hard link the save keeps the inode, and both names show the new content, so
    // the file is written in place and not renamed over.
    TTempDir dir;
    const std::string file = dir.File("m.xcm");
    // The old content is longer than the new, so the in-place write must also shorten the file;
    // any leftover tail would make the read differ from "new".
    WriteBytes(file, "old content, longer than the new");
    fs::create_hard_link(file, dir.Path / "other-name.xcm");
    const ino_t inode = StatOf(file).st_ino;
    ASSERT_TRUE(WriteFileAtomically(file, "new").Ok);
    EXPECT_EQ(ReadBytes(dir.File("other-name.xcm")), "new");
    EXPECT_EQ(StatOf(file).st_ino, inode);
    EXPECT_EQ(StatOf(file).st_nlink, 2u);

    const std::string tagged = dir.File("tagged.xcm");
    WriteBytes(tagged, "old");
    // An attribute in the user namespace; where the filesystem refuses it, the rest of the test is
    // skipped.
    if (::setxattr(tagged.c_str(), "user.origin", "camera", 6, 0) != 0)
        GTEST_SKIP() << "no extended attributes on this filesystem";
    ASSERT_TRUE(WriteFileAtomically(tagged, "new").Ok);
    EXPECT_EQ(ReadBytes(tagged), "new");
    char value[16] = {};
    // getxattr returns the length of the value, which is 6 for "camera".
    ASSERT_EQ(::getxattr(tagged.c_str(), "user.origin", value, sizeof value), 6);
    EXPECT_EQ(std::string(value, 6), "camera");
}

TEST(WriteFileAtomically, AFailedWriteInPlacePutsTheOldContentBack) {
    // The save is failed once while writing and once while flushing; each time the error must come
    // back and the old content must be in the file.
    for (const auto step : {TAtomicWriteStep::Write, TAtomicWriteStep::Flush}) {
        TTempDir dir;
        const std::string file = dir.File("m.xcm");
        WriteBytes(file, "old content");
        // The link makes the save go in place, where bytes already written must be undone after a
        // failure.
        fs::create_hard_link(file, dir.Path / "link.xcm");
        TFaultGuard fault([step](TAtomicWriteStep at) {
            return at == step ? std::string("No space left on device") : std::string();
        });
        // The new content is longer than the old, so putting the old content back must also shrink
        // the file.
        const TWriteResult written = WriteFileAtomically(file, "a new and much longer content");
        EXPECT_FALSE(written.Ok);
        EXPECT_EQ(written.Error, "No space left on device");
        EXPECT_EQ(ReadBytes(file), "old content");
    }
}

// The target is a bind-mount point. The save must write through the mount into the source, while
// the file beneath the mount keeps "old".
TEST(WriteFileAtomically, ABindMountedFileIsWrittenInPlace) {
    TTempDir dir;
    const std::string file = dir.File("mounted.xcm");
    const std::string source = dir.File("source.xcm");
    WriteBytes(file, "old");
    WriteBytes(source, "old source");
    const pid_t child = ::fork();
    // The child unshares its mount namespace and makes "/" recursively private, so the bind mount
    // is seen only by the child and is gone when it exits.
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
    // Exit code 77 means the child could not set up the mount, for example without privilege, and
    // the test is then skipped.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace for a bind mount here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(source), "new");
    EXPECT_EQ(ReadBytes(file), "old");
}

// ---- a write killed half way ------------------------------------------------------------

// Runs a write in a child that kills itself at `step`, as a user's kill or a crash would; with
// `namedTemp`, as on a system without unnamed temporary files. Whether the child died there.
bool KilledAt(TAtomicWriteStep step, const std::string& path, const std::string& data,
              const std::function<void()>& setUp = {}, const TWriteOptions& options = {},
              bool namedTemp = false) {
    // The child raises SIGKILL on itself when the write reaches `step`, so no cleanup code runs,
    // as after a crash. With namedTemp the hook also fails AnonymousTemp with non-empty text, so
    // the writer must use a named temporary file.
    const pid_t child = ::fork();
    if (child == 0) {
        if (setUp)
            setUp();
        SetAtomicWriteFaultForTesting([step, namedTemp](TAtomicWriteStep at) {
            if (at == step)
                ::raise(SIGKILL);
            return at == TAtomicWriteStep::AnonymousTemp && namedTemp ? std::string("none")
                                                                      : std::string();
        });
        ::_exit(WriteFileAtomically(path, data, options).Ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only a death by SIGKILL counts; a write that never reached `step` exits normally and gives
    // false.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The file as the program reads it next, with the notices that reading gave.
std::string ReadAsTheProgramDoes(const std::string& path, std::vector<std::string>& notices) {
    // Collects notices for this one read under a 64 MiB cap (64u << 20), with TOverCap::Refuse for
    // larger files. The handler is then unset so that it does not push into a vector that no
    // longer exists.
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

// 20000 lines of 9 bytes (180,000 bytes) and 30000 lines of 13 bytes (390,000 bytes). The new text
// is longer than the old, so a half-written file matches neither.
const std::string OldText = Repeated("old line\n", 20000);
const std::string NewText = Repeated("the new line\n", 30000);

// Which of the two the file holds; big texts are not compared in a test's failure message.
std::string WhichText(const std::string& text) {
    // Any content that is neither whole text counts as torn.
    return text == OldText ? "old" : text == NewText ? "new" : "torn";
}

// The exact notice a read gives when it puts the kept old content back.
std::string PutBackNotice(const std::string& path) {
    return path + ": a save was interrupted before it ended; the file's earlier content has "
                  "been put back.";
}

// A hard link makes each save go in place, and each save is killed at one step. The next read must
// find one whole text under both names, and it must give the put-back notice only where it
// restored the file.
TEST(WriteFileAtomically, AnInPlaceWriteKilledAtAnyStepLeavesTheOldOrTheNewFile) {
    struct TCase {
        const char* Name;
        TAtomicWriteStep Step;
        bool New;     // the new content is what the next read finds, else the old
        bool PutBack; // the next read puts the old content back and says so
    };
    // Before Write is reached the file still holds the old text; from Write on it holds all of the
    // new text. Only a kill at HalfWritten leaves a torn file for the read to repair.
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
            // On disk the file stays torn, so the repair is done by the program's read itself.
            EXPECT_EQ(WhichText(ReadBytes(file)), "torn"); // until the program reads it
        }
        std::vector<std::string> notices;
        EXPECT_EQ(WhichText(ReadAsTheProgramDoes(file, notices)), c.New ? "new" : "old");
        // The link shares the inode, so the content put back through one name shows through the
        // other.
        EXPECT_EQ(WhichText(ReadBytes(dir.File("link.ini"))), c.New ? "new" : "old");
        EXPECT_EQ(notices, c.PutBack ? std::vector<std::string>{PutBackNotice(file)}
                                     : std::vector<std::string>{});
        // The next save leaves nothing of the killed one behind.
        ASSERT_TRUE(WriteFileAtomically(file, "next").Ok);
        // Afterwards only the file and its link remain, so the kept copy and any temporary file
        // from the killed save are gone.
        EXPECT_EQ(EntriesOf(dir.Path), (std::vector<std::string>{"TMPGEnc.ini", "link.ini"}));
    }
}

// The folder belongs to root and is closed to nobody, so nobody's save, killed half way, had to
// keep the old content in the state folder.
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
    // setUp runs in the child before the fault hook is set: it becomes nobody and points
    // XDG_STATE_HOME at the shared state folder.
    ASSERT_TRUE(KilledAt(TAtomicWriteStep::HalfWritten, file, NewText, [&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
            ::setuid(nobody->pw_uid) != 0)
            ::_exit(2);
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    }));
    // Nothing was added beside the file; the single kept copy sits in state/pellavo.
    EXPECT_EQ(EntriesOf(dir.Path), (std::vector<std::string>{"own.ini", "state"}));
    EXPECT_EQ(EntriesOf(fs::path(state) / "pellavo").size(), 1u);
    EXPECT_EQ(WhichText(ReadBytes(file)), "torn");

    // The test's XDG_STATE_HOME is saved, set to the same state folder for this read, and restored
    // afterwards, so later tests see the environment they had before.
    const char* before = std::getenv("XDG_STATE_HOME");
    const std::string saved = before ? before : "";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    std::vector<std::string> notices;
    EXPECT_EQ(WhichText(ReadAsTheProgramDoes(file, notices)), "old");
    // The check is on `before`, not on `saved`, so a variable that was unset stays unset instead
    // of becoming empty.
    before ? ::setenv("XDG_STATE_HOME", saved.c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(notices, std::vector<std::string>{PutBackNotice(file)});
    // Putting the file back also removes the copy from the state folder.
    EXPECT_TRUE(EntriesOf(fs::path(state) / "pellavo").empty());
}

// Real timing rather than fault hooks. A child keeps saving two large texts in turn (8,400,000 and
// 9,200,000 bytes) and is killed 20 to 100 ms after it starts; after every kill the read must find
// one text whole.
TEST(WriteFileAtomically, RealKillsDuringInPlaceWritesLeaveTheOldOrTheNewFile) {
    TTempDir dir;
    const std::string file = dir.File("big.ini");
    const std::string first = Repeated("first content\n", 600000);
    const std::string second = Repeated("second, longer content\n", 400000);
    WriteBytes(file, first);
    fs::create_hard_link(file, dir.Path / "link.ini");
    // A fixed seed gives the same kill delays on every run.
    std::mt19937 random(12345);
    for (int kill = 0; kill < 5; ++kill) {
        const pid_t child = ::fork();
        if (child == 0) {
            // The loop never ends, so the child is stopped only by the kill and never returns into
            // the test framework.
            for (int i = 0;; ++i)
                (void)WriteFileAtomically(file, i % 2 ? first : second);
        }
        ::usleep(20000 + random() % 80000);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        std::vector<std::string> notices;
        // The read may put the old text back; its notices are not checked, since the kill can land
        // at any step.
        const std::string read = ReadAsTheProgramDoes(file, notices);
        EXPECT_TRUE(read == first || read == second) << "torn after kill " << kill;
    }
}

// ---- a copy of the old content is trusted only as our own save's, of this very file ---------

std::string UnusedNotice(const std::string& file, const std::string& copy,
                         const std::string& reason) {
    // The notice a read gives when it finds a kept copy but does not apply it, with the reason.
    return file + ": a copy of its earlier content, left by a save that did not end, is kept in " +
           copy + " and is not used: " + reason + ".";
}

// The error of a save that is refused because a kept copy it would have to replace is not its own.
std::string RefusedSave(const std::string& copy, const std::string& reason) {
    return "A copy of the file's earlier content, left by a save that did not end, is kept in " +
           copy + " and is not replaced: " + reason + ". Move it away to save the file.";
}

// A hard-linked file (so that it is written in place) torn by a save killed half way, and the
// copy of its old content that the save left beside it.
struct TTornFile {
    // The copy is named "." + name + ".pellavo-old" beside the file, and the ".link" name makes
    // the save go in place. EXPECT is used rather than ASSERT, which cannot be used in a
    // constructor.
    explicit TTornFile(const TTempDir& dir, const std::string& name = "victim.ini")
        : Path(dir.File(name)), Copy(dir.File("." + name + ".pellavo-old")) {
        WriteBytes(Path, OldText);
        fs::create_hard_link(Path, Path + ".link");
        EXPECT_TRUE(KilledAt(TAtomicWriteStep::HalfWritten, Path, NewText));
        EXPECT_EQ(WhichText(ReadBytes(Path)), "torn");
        EXPECT_TRUE(fs::exists(Copy));
    }
    std::string Path;
    std::string Copy;
};

// The first line of a copy as earlier versions wrote it, naming the file by device and inode.
std::string EarlierHeader(const std::string& file) {
    // Names the file by its device and inode. The two fields after them, a size and a hash in the
    // later header test, are zero here.
    const struct stat st = StatOf(file);
    return "pellavo old content 1 " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) +
           " 0 0\n";
}

// Each case puts a copy the save cannot have made in place of the genuine one. The read must leave
// the torn file and give the reason; a save must be refused with the same reason; and the planted
// copy must stay byte for byte.
TEST(RecoverInterruptedWrite, ACopyThatOurSaveCannotHaveMadeIsNeverApplied) {
    // Only the cases planted as another user need root and a nobody account, so they are skipped
    // one by one rather than skipping the whole test.
    const bool asNobody = ::geteuid() == 0 && ::getpwnam("nobody");
    struct TCase {
        const char* Name;
        std::function<void(const TTornFile&, const std::string& genuine)> Plant;
        const char* Reason;
        bool ByAnotherUser = false; // needs root, to plant it as the user nobody
    };
    // Written by another user into the shared folder, as an attacker would.
    const auto plantAsNobody = [](const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(AsNobody([&] {
            WriteBytes(path, bytes);
            return std::string();
        }));
    };
    const TCase cases[] = {
        {"planted by another user, in the earlier format",
         [&](const TTornFile& f, const std::string&) {
             plantAsNobody(f.Copy, EarlierHeader(f.Path) + "planted bytes");
         },
         "it belongs to another user", true},
        {"planted by another user, a perfect copy",
         [&](const TTornFile& f, const std::string& genuine) { plantAsNobody(f.Copy, genuine); },
         "it belongs to another user", true},
        {"others may write it",
         [](const TTornFile& f, const std::string& genuine) {
             // Genuine bytes with mode 0666 are still refused, since other users could have
             // changed them.
             WriteBytes(f.Copy, genuine);
             ::chmod(f.Copy.c_str(), 0666);
         },
         "other users may write it"},
        {"a hard link",
         [](const TTornFile& f, const std::string& genuine) {
             // A second name made by a hard link gives the copy a link count of 2.
             WriteBytes(f.Copy + ".elsewhere", genuine);
             ::chmod((f.Copy + ".elsewhere").c_str(), 0600);
             fs::create_hard_link(f.Copy + ".elsewhere", f.Copy);
         },
         "it has other names (hard links)"},
        {"a symbolic link",
         [](const TTornFile& f, const std::string& genuine) {
             WriteBytes(f.Copy + ".elsewhere", genuine);
             ::chmod((f.Copy + ".elsewhere").c_str(), 0600);
             fs::create_symlink(f.Copy + ".elsewhere", f.Copy);
         },
         "it is a symbolic link"},
    };
    for (const TCase& c : cases) {
        if (c.ByAnotherUser && !asNobody)
            continue;
        SCOPED_TRACE(c.Name);
        // Mode 01777 sets the sticky bit on a folder everyone may add to, so another user can make
        // an entry under the copy's name.
        TTempDir dir;
        ::chmod(dir.Path.c_str(), 01777); // a folder every user may add files to
        const TTornFile torn(dir);
        // The genuine bytes are read and the copy removed, so each Plant can rebuild the copy with
        // the property under test.
        const std::string genuine = ReadBytes(torn.Copy);
        fs::remove(torn.Copy);
        c.Plant(torn, genuine);
        const std::string planted = ReadBytes(torn.Copy);

        std::vector<std::string> notices;
        EXPECT_EQ(WhichText(ReadAsTheProgramDoes(torn.Path, notices)), "torn");
        EXPECT_EQ(notices, std::vector<std::string>{UnusedNotice(torn.Path, torn.Copy, c.Reason)});
        // Nor does a save take its place.
        EXPECT_EQ(WriteFileAtomically(torn.Path, "mine").Error, RefusedSave(torn.Copy, c.Reason));
        // A failed save does not shorten or change the torn file.
        EXPECT_EQ(WhichText(ReadBytes(torn.Path)), "torn");
        EXPECT_EQ(ReadBytes(torn.Copy), planted);
    }
}

// Root's save of a file owned by nobody is killed half way, leaving a copy nobody cannot read.
// Nobody's read and save must both refuse that copy; root's read must then still put the old text
// back.
TEST(RecoverInterruptedWrite, AnotherUsersCopyIsToldOfAndNeverReplaced) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        GTEST_SKIP() << "needs root, to read as the user nobody";
    TTempDir dir;
    ::chmod(dir.Path.c_str(), 0777); // nobody could rename over root's copy here
    const std::string file = dir.File("theirs.ini");
    // The file is made empty and handed to nobody before TTornFile writes OldText into it, so it
    // belongs to nobody while root saves it.
    WriteBytes(file, "");
    ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const TTornFile torn(dir, "theirs.ini"); // root's save of nobody's file, killed
    const std::string rootsCopy = ReadBytes(torn.Copy);

    const std::optional<std::string> seen = AsNobody([&] {
        std::vector<std::string> notices;
        ReadAsTheProgramDoes(torn.Path, notices);
        std::string text;
        for (const std::string& notice : notices)
            text += notice + "\n";
        // The notices and the save's error are joined into one string, so the parent compares them
        // with a single check.
        return text + WriteFileAtomically(torn.Path, "mine").Error;
    });
    ASSERT_TRUE(seen);
    const std::string reason = "it cannot be read (Permission denied)";
    EXPECT_EQ(*seen,
              UnusedNotice(torn.Path, torn.Copy, reason) + "\n" + RefusedSave(torn.Copy, reason));
    EXPECT_EQ(ReadBytes(torn.Copy), rootsCopy);

    // Root, whose save it was, still gets the file back.
    std::vector<std::string> notices;
    EXPECT_EQ(WhichText(ReadAsTheProgramDoes(torn.Path, notices)), "old");
    EXPECT_EQ(notices, std::vector<std::string>{PutBackNotice(torn.Path)});
    // Putting the old text back keeps the file's owner: it is still nobody's after root's read.
    EXPECT_EQ(StatOf(torn.Path).st_uid, nobody->pw_uid);
}

// Whether the system tells when the file was made, which sets another file that took a deleted
// one's inode apart from it.
bool BirthTimeKnown(const std::string& path) {
#ifdef STATX_BTIME
    // Even when statx succeeds, a filesystem without birth times leaves STATX_BTIME out of
    // stx_mask.
    struct statx sx {};
    return ::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 &&
           (sx.stx_mask & STATX_BTIME) != 0;
#else
    (void)path;
    return false;
#endif
}

// The kept copy is rewritten to name another file's device and inode and is placed in the state
// folder as <dev>-<ino>.pellavo-old. Reading that other file must not apply it.
TEST(RecoverInterruptedWrite, ACopyIsAppliedToNoOtherFileOnTheSameInode) {
    TTempDir dir;
    const TTornFile torn(dir, "f.ini");
    // The kept copy moves to the state folder, named for the device and inode of another file,
    // which its header now names too: as if f.ini was deleted and another file took its inode.
    struct TCase {
        const char* Name;
        std::string Content;
    };
    const std::string tornBytes = ReadBytes(torn.Path);
    const TCase cases[] = {
        {"unrelated content", "another file's own content"},
        {"the same bytes as the torn file", tornBytes},
    };
    fs::create_directory(dir.Path / "state");
    const char* before = std::getenv("XDG_STATE_HOME");
    const std::string saved = before ? before : "";
    ::setenv("XDG_STATE_HOME", dir.File("state").c_str(), 1);
    const std::string original = ReadBytes(torn.Copy);
    const struct stat was = StatOf(torn.Path);
    // The header holds "<dev> <ino> " with a trailing space, so replacing that exact text changes
    // only the file it names, and a longer number with the same leading digits cannot match.
    const std::string wasId = std::to_string(was.st_dev) + " " + std::to_string(was.st_ino) + " ";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string other = dir.File("other.xcm");
        WriteBytes(other, c.Content);
        // With equal bytes and no birth time, nothing tells the two files apart, so that case runs
        // only where the system reports birth times.
        if (c.Content == tornBytes && !BirthTimeKnown(other)) {
            continue; // nothing but the inode's birth can tell these two apart
        }
        const struct stat st = StatOf(other);
        std::string copy = original;
        ASSERT_NE(copy.find(wasId), std::string::npos);
        copy.replace(copy.find(wasId), wasId.size(),
                     std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " ");
        const std::string copyPath = dir.File("state/pellavo/") + std::to_string(st.st_dev) + "-" +
                                     std::to_string(st.st_ino) + ".pellavo-old";
        fs::create_directories(dir.Path / "state" / "pellavo");
        // Mode 0600 so the copy is not refused as writable by others, and the only reason left is
        // that it belongs to another file.
        WriteBytes(copyPath, copy);
        ::chmod(copyPath.c_str(), 0600);

        std::vector<std::string> notices;
        EXPECT_EQ(ReadAsTheProgramDoes(other, notices), c.Content);
        EXPECT_EQ(notices, std::vector<std::string>{UnusedNotice(
                               other, copyPath,
                               "it was made for another file, which had this name or place "
                               "before")});
        // The copy is kept, since it is not this file's to remove.
        EXPECT_TRUE(fs::exists(copyPath));
        fs::remove(other);
        fs::remove(copyPath);
    }
    // The test's XDG_STATE_HOME is restored, or removed if it was not set.
    before ? ::setenv("XDG_STATE_HOME", saved.c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
}

// After the killed save, another program changes the torn file in place. The read must return that
// change untouched and keep the copy, and a save must be refused rather than write over the
// change.
TEST(RecoverInterruptedWrite, AnotherProgramsLaterChangeIsLeftAlone) {
    struct TCase {
        const char* Name;
        std::function<std::string(const std::string& torn)> Change;
    };
    const TCase cases[] = {
        {"rewritten whole", [](const std::string&) { return OldText + "[Encoder]\nentry=1\n"; }},
        {"one byte of the new part changed",
         [](const std::string& torn) {
             std::string changed = torn;
             changed[100] = '#';
             return changed;
         }},
        {"the last byte changed",
         [](const std::string& torn) {
             std::string changed = torn;
             changed.back() = '#';
             return changed;
         }},
        {"cut short", [](const std::string& torn) { return torn.substr(0, 1000); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const TTornFile torn(dir);
        const std::string theirs = c.Change(ReadBytes(torn.Path));
        {
            // In place, as an encoder that keeps the file's links writes it.
            std::ofstream out(torn.Path, std::ios::binary | std::ios::in | std::ios::out);
            // The in|out mode does not truncate, and resize_file below sets the length, so the
            // inode and its links stay as an in-place writer would leave them.
            out << theirs;
        }
        // Without this, a shorter change would keep the torn file's tail after its end.
        fs::resize_file(torn.Path, theirs.size());
        const std::string copy = ReadBytes(torn.Copy);

        std::vector<std::string> notices;
        EXPECT_EQ(ReadAsTheProgramDoes(torn.Path, notices), theirs);
        const std::string reason = "the file has been changed since by another program";
        EXPECT_EQ(notices, std::vector<std::string>{UnusedNotice(torn.Path, torn.Copy, reason)});
        // Refusing the copy leaves it exactly as the killed save wrote it.
        EXPECT_EQ(ReadBytes(torn.Copy), copy);
        EXPECT_EQ(WriteFileAtomically(torn.Path, "mine").Error, RefusedSave(torn.Copy, reason));
        EXPECT_EQ(ReadBytes(torn.Path), theirs);
    }
}

// A save in a child that stops at `step` and waits to be told to go on. It says "paused" when
// it gets there, and then how the save ended.
class TPausedSave {
public:
    // Two pipes: the child writes lines on `said` and blocks reading `go`. Each side closes the
    // ends it does not use, so a read sees end of file once the other side's end is closed.
    TPausedSave(const std::string& path, const std::string& data, TAtomicWriteStep step) {
        int said[2], go[2];
        EXPECT_EQ(::pipe(said), 0);
        EXPECT_EQ(::pipe(go), 0);
        Pid = ::fork();
        if (Pid == 0) {
            ::close(said[0]);
            ::close(go[1]);
            // The hook captures the constructor's locals by reference; in the child the
            // constructor never returns before _exit, so they stay in scope for the whole save.
            SetAtomicWriteFaultForTesting([&](TAtomicWriteStep at) {
                // At `step` the child writes "paused" and blocks until one byte arrives on `go`.
                if (at == step) {
                    char c = 0;
                    (void)!::write(said[1], "paused\n", 7);
                    (void)!::read(go[0], &c, 1);
                }
                return std::string();
            });
            const TWriteResult written = WriteFileAtomically(path, data);
            // The child's last line is "ok" or the save's error text.
            const std::string end = written.Ok ? "ok\n" : written.Error + "\n";
            (void)!::write(said[1], end.data(), end.size());
            ::_exit(0);
        }
        ::close(said[1]);
        ::close(go[0]);
        Said = said[0];
        Go = go[1];
    }
    // Closing `Go` gives a child still blocked on it end of file, so it goes on and the waitpid
    // below cannot hang.
    ~TPausedSave() {
        ::close(Said);
        ::close(Go);
        ::waitpid(Pid, nullptr, 0);
    }
    // The child's next line.
    std::string Next() {
        std::string line;
        char c = 0;
        // Reads one byte at a time up to a newline; at end of file it returns what it has read,
        // possibly nothing.
        while (::read(Said, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    void GoOn() { (void)!::write(Go, "g", 1); }

private:
    pid_t Pid = -1;
    int Said = -1;
    int Go = -1;
};

// The first save pauses at KeepOld holding its copy, and a second save of the same file starts
// meanwhile. The second must be refused rather than use the same copy; afterwards the file holds
// the first text, and only the file and its link remain.
TEST(WriteFileAtomically, ASecondSaveOfTheFileIsRefusedWhileTheFirstGoesOn) {
    TTempDir dir;
    const std::string file = dir.File("shared.ini");
    WriteBytes(file, OldText);
    fs::create_hard_link(file, dir.Path / "link.ini");
    const std::string first = OldText + "[A]\nx=1\n";
    const std::string second = OldText + "[B]\ny=2\n";
    // The first save stops once its copy is written, before it is named.
    TPausedSave a(file, first, TAtomicWriteStep::KeepOld);
    ASSERT_EQ(a.Next(), "paused");
    // The second stops before it writes its second half, if it gets that far.
    TPausedSave b(file, second, TAtomicWriteStep::HalfWritten);
    // Either "paused", if the second save got as far as HalfWritten, or its final line if it ended
    // before that.
    const std::string bSays = b.Next();
    a.GoOn();
    EXPECT_EQ(a.Next(), "ok");
    // A paused second save is let go so that the test can end; the check below then fails.
    if (bSays == "paused") { // it went on as if the first were not there
        b.GoOn();
        b.Next();
    }
    EXPECT_EQ(bSays, "Another save of this file is going on.");
    // Compared as a word, so a failure prints "other" and not the long texts.
    EXPECT_EQ(ReadBytes(file) == first ? "first" : "other", std::string("first"));
    EXPECT_EQ(EntriesOf(dir.Path), (std::vector<std::string>{"link.ini", "shared.ini"}));
}

// A file under the copy's name has a valid header but is 1 TiB (1ull << 40), or 8 GiB where a
// sparse size fails. The read must not read it whole, and must return the file's own content with
// the reason it gives.
TEST(RecoverInterruptedWrite, AHugeFileUnderTheCopysNameIsNotReadWhole) {
    TTempDir dir;
    const std::string file = dir.File("m.xcm");
    WriteBytes(file, "the file's own content");
    const std::string copy = dir.File(".m.xcm.pellavo-old");
    WriteBytes(copy, EarlierHeader(file));
    ::chmod(copy.c_str(), 0600);
    std::error_code sparse;
    // The error_code overload reports failure instead of throwing.
    fs::resize_file(copy, 1ull << 40, sparse); // a terabyte, sparse where the system allows
    if (sparse)
        fs::resize_file(copy, 1ull << 33);
    std::vector<std::string> notices;
    EXPECT_EQ(ReadAsTheProgramDoes(file, notices), "the file's own content");
    EXPECT_EQ(notices, std::vector<std::string>{UnusedNotice(
                           file, copy,
                           "it was made by an earlier version, which kept too little in it to "
                           "show that it belongs to the file as it is now")});
}

// The header gives a size of 3 and a hash. While the file holds "torn content" the read tells of
// the copy and keeps it; once the file holds exactly "new", the copy is removed with no notice.
TEST(RecoverInterruptedWrite, AnEarlierVersionsCopyIsToldOfAndRemovedOnlyWhenItsSaveEnded) {
    TTempDir dir;
    const std::string file = dir.File("m.ini");
    const std::string copy = dir.File(".m.ini.pellavo-old");
    WriteBytes(file, "torn content");
    // A header of an earlier version for a save of "new": size 3, FNV-1a 64 of the bytes.
    const struct stat st = StatOf(file);
    const std::string header = "pellavo old content 1 " + std::to_string(st.st_dev) + " " +
                               std::to_string(st.st_ino) + " 3 ";
    WriteBytes(copy, header + "2138d5192571b731\nold content");
    ::chmod(copy.c_str(), 0600);
    std::vector<std::string> notices;
    EXPECT_EQ(ReadAsTheProgramDoes(file, notices), "torn content");
    // Only the number of notices is checked here, not their wording.
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_TRUE(fs::exists(copy));
    // Over a file that holds that new content whole, its save had ended: it goes in silence.
    WriteBytes(file, "new");
    notices.clear();
    EXPECT_EQ(ReadAsTheProgramDoes(file, notices), "new");
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(fs::exists(copy));
}

// Two 255-byte names (242 + 13) share a 242-byte prefix. Each file's kept copy must get a name of
// its own, or one copy would overwrite the other.
TEST(RecoverInterruptedWrite, TwoLongNamesWithOnePrefixKeepTwoCopies) {
    TTempDir dir;
    const std::string prefix(242, 'n');
    const std::string a = prefix + std::string(13, 'a'), b = prefix + std::string(13, 'b');
    for (const std::string& name : {a, b}) {
        WriteBytes(dir.File(name), OldText);
        fs::create_hard_link(dir.File(name), dir.Path / ("link-" + name.substr(250)));
        ASSERT_TRUE(KilledAt(TAtomicWriteStep::HalfWritten, dir.File(name), NewText));
    }
    // Two files, two links and two kept copies make six entries.
    EXPECT_EQ(EntriesOf(dir.Path).size(), 6u);
    for (const std::string& name : {a, b}) {
        std::vector<std::string> notices;
        EXPECT_EQ(WhichText(ReadAsTheProgramDoes(dir.File(name), notices)), "old");
        EXPECT_EQ(notices, std::vector<std::string>{PutBackNotice(dir.File(name))});
    }
    // Both files are put back and their copies removed, leaving four entries.
    EXPECT_EQ(EntriesOf(dir.Path).size(), 4u);
}

// Whatever a save killed at any step leaves in the folder goes with the next read of the file, or
// with the next write, and the file is whole: its old or its new content.
TEST(RecoverInterruptedWrite, WhatAKilledSaveLeftGoesWithTheNextReadOrWrite) {
    // The ways a save may go: in place through a hard link, with a named or an unnamed temporary
    // file, with an expected identity given (Exchange), or over a file that did not exist.
    enum class TWay { InPlace, NamedTemp, UnnamedTemp, Exchange, NewFile };
    struct TCase {
        const char* Name;
        TWay Way;
        TAtomicWriteStep Step;
        // "old", "new", or "none" for a file found missing.
        const char* Read; // what the next read finds
    };
    const TCase cases[] = {
        {"in place, old content's copy unnamed", TWay::InPlace, TAtomicWriteStep::KeepOld, "old"},
        {"in place, half written", TWay::InPlace, TAtomicWriteStep::HalfWritten, "old"},
        {"in place, copy not removed", TWay::InPlace, TAtomicWriteStep::DropOld, "new"},
        {"named temporary, half written", TWay::NamedTemp, TAtomicWriteStep::HalfWritten, "old"},
        {"named temporary, flushing", TWay::NamedTemp, TAtomicWriteStep::Flush, "old"},
        {"named temporary, at the rename", TWay::NamedTemp, TAtomicWriteStep::Rename, "old"},
        {"unnamed temporary, named for the rename", TWay::UnnamedTemp, TAtomicWriteStep::Rename,
         "old"},
        {"exchanged, the old file not removed", TWay::Exchange, TAtomicWriteStep::Exchanged, "new"},
        {"a new file, at the rename", TWay::NewFile, TAtomicWriteStep::Rename, "none"},
    };
    for (const TCase& c : cases) {
        // Each case is followed once by a read and once by a write, and each of them alone must
        // clear what the killed save left.
        for (const bool nextIsRead : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (nextIsRead ? ", then read" : ", then written"));
            TTempDir dir;
            const std::string file = dir.File("m.ini");
            std::vector<std::string> whole = {"m.ini"};
            if (c.Way != TWay::NewFile)
                WriteBytes(file, OldText);
            if (c.Way == TWay::InPlace) {
                fs::create_hard_link(file, dir.Path / "link.ini");
                whole = {"link.ini", "m.ini"};
            }
            TWriteOptions options;
            // An expected identity is given only in the Exchange way.
            if (c.Way == TWay::Exchange)
                options.Expected = IdentityOf(file);
            ASSERT_TRUE(KilledAt(c.Step, file, NewText, {}, options, c.Way == TWay::NamedTemp));
            const std::vector<std::string> left = EntriesOf(dir.Path);
            // Before any cleanup, the killed save has left at least one entry besides the expected
            // names.
            EXPECT_GT(left.size(), c.Way == TWay::NewFile ? 0u : whole.size()); // something left

            std::vector<std::string> notices;
            SetFileNoticeHandler([&](const std::string& notice) { notices.push_back(notice); });
            if (nextIsRead) {
                const TFileReadResult read = ReadRegularFile(file, 64u << 20, TOverCap::Refuse);
                // A read that fails for a reason other than a missing file gives its error text,
                // which cannot match c.Read.
                EXPECT_EQ(read.Ok        ? WhichText(read.Data)
                          : read.Missing ? "none"
                                         : read.Error,
                          c.Read);
            } else {
                EXPECT_TRUE(WriteFileAtomically(file, "next").Ok);
                EXPECT_EQ(ReadBytes(file), "next");
            }
            SetFileNoticeHandler(nullptr);
            // Reading a file that was never made leaves an empty folder; every other run leaves
            // just the expected names.
            EXPECT_EQ(EntriesOf(dir.Path),
                      c.Way == TWay::NewFile && nextIsRead ? std::vector<std::string>{} : whole);
            // Only an in-place save killed half way is put back with a notice; every other
            // leftover goes silently.
            EXPECT_EQ(notices.size(),
                      c.Step == TAtomicWriteStep::HalfWritten && c.Way == TWay::InPlace ? 1u : 0u);
        }
    }
}

// ---- temporary files ---------------------------------------------------------------------

TEST(TempFileName, FitsTheFolderAndIsRecognised) {
    // Under a 255-byte limit, a 242-byte name is cut to 241 bytes so that ".", the name, ".tmp-"
    // and the 8-character token fit: 1 + 241 + 5 + 8 = 255.
    const std::string longName(242, 'n');
    const std::string temp = TempFileName(longName, "abcd1234", 255);
    EXPECT_EQ(temp.size(), 255u);
    EXPECT_EQ(temp.rfind("." + longName.substr(0, 241) + ".tmp-abcd1234", 0), 0u);
    EXPECT_EQ(TempFileName("m.xcm", "abcd1234", 255), ".m.xcm.tmp-abcd1234");
    // Only the exact form is accepted: a leading dot, the file's name, ".tmp-" and a lowercase
    // 8-character token. Upper case, 7 characters, no dot, another name and a trailing character
    // are all refused.
    const std::pair<std::string, bool> entries[] = {
        {".m.xcm.tmp-abcd1234", true},   {".m.xcm.tmp-ABCD1234", false},
        {".m.xcm.tmp-abcd123", false},   {"m.xcm.tmp-abcd1234", false},
        {".m.xcmx.tmp-abcd1234", false}, {".m.xcm.tmp-abcd1234x", false},
    };
    for (const auto& [entry, ours] : entries)
        EXPECT_EQ(IsTempFileOf(entry, "m.xcm", 255), ours) << entry;
    // A cut name is still recognised as a temporary file of the full name.
    EXPECT_TRUE(IsTempFileOf(temp, longName, 255));
}

TEST(WriteFileAtomically, NothingIsLeftBehindAndStaleTempsGo) {
    // One pass runs with an unnamed temporary file; the other fails AnonymousTemp to force a named
    // one.
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
        TTempDir dir;
        const std::string longName(242, 'n');
        const std::string file = dir.File(longName);
        WriteBytes(file, "old");
        // This has the form of a temporary file of a file named "n", so it belongs to another file
        // and stays.
        WriteBytes(dir.File(".n.tmp-abcd1234"), "another file's leftover");
        // An unlocked temporary file of this file, left by a killed save, is removed.
        WriteBytes(dir.File(TempFileName(longName, "stale000", 255)), "killed save");
        const std::string busy = dir.File(TempFileName(longName, "busy0000", 255));
        WriteBytes(busy, "a save going on");
        // The exclusive flock marks the temporary file as in use by a save going on, so it stays.
        const int busyFd = ::open(busy.c_str(), O_RDONLY);
        ASSERT_EQ(::flock(busyFd, LOCK_EX), 0);

        std::vector<std::string> duringWrite;
        TFaultGuard fault([&](TAtomicWriteStep step) {
            // The folder is listed at Flush. The stale temporary file is already gone by then, so
            // an unnamed temporary shows three entries and a named one shows a fourth.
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

// Temporary files of other files in the folder go too, but only old and unlocked ones. Aged 120 s
// goes; aged 5 s stays; a locked one stays; and names not in the temporary form stay.
TEST(WriteFileAtomically, OldStaleTempsOfAnyFileInTheFolderGo) {
    TTempDir dir;
    const std::string file = dir.File("m.xcm");
    WriteBytes(file, "old");
    const auto make = [&](const std::string& name, time_t age) {
        WriteBytes(dir.File(name), "a killed save of another file");
        // Sets both access and modification times to `age` seconds ago.
        const timespec times[2] = {{::time(nullptr) - age, 0}, {::time(nullptr) - age, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, dir.File(name).c_str(), times, 0), 0);
    };
    make(TempFileName("other.ini", "stale000", 255), 120);
    make(TempFileName("other.ini", "young000", 255), 5);
    make(TempFileName("held.ini", "busy0000", 255), 120);
    // "short" is not an 8-character token, so this name is not taken for a temporary file.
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
    // An identity taken when the file was read no longer matches after another program writes. The
    // save must fail with TargetChanged and FileChangedMeanwhile, and leave that program's line in
    // the file.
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
    // The link makes the save go in place, and the identity check must still stop it.
    written = WriteFileAtomically(file, "[A]\nx=3\n", options);
    EXPECT_TRUE(written.TargetChanged);
    EXPECT_EQ(ReadBytes(file), "[A]\nx=1\ny=2\n");

    // An identity taken afresh matches, so the save goes through.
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
    // Each change is made from inside the save at its Rename step, after the file was first looked
    // at. The save must still see the change, fail with TargetChanged, keep "theirs" and leave no
    // temporary file.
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
        // Only the target remains; the save's temporary file is gone.
        EXPECT_EQ(EntriesOf(dir.Path), std::vector<std::string>{"TMPGEnc.ini"});
    }
}

} // namespace
} // namespace pellavo

#endif
