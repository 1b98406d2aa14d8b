// The atomic writer's Windows path: UTF-8 names reach the file system as the same characters,
// a replaced file keeps its attributes, a file that may not be replaced stays whole, and what a
// killed write left goes.

#ifdef _WIN32

#include "TempDir.h"
#include "core/io/AtomicFile.h"
#include "core/io/FileAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include <windows.h>

namespace pellavo {
namespace {

using testing::TTempDir;
namespace fs = std::filesystem;

// The file's bytes, read through the wide name, as a program of this system would.
std::string ReadWide(const fs::path& path) {
    std::string bytes;
    // _wfopen opens the path's wide form, so a UTF-8 name is checked as the UTF-16 name Windows
    // stores. A file that cannot be opened yields an empty string, and none of these tests expects
    // an empty result.
    if (std::FILE* file = _wfopen(path.c_str(), L"rb")) {
        char buffer[256];
        // Appends 256-byte chunks until fread returns 0, which happens at end of file or on an
        // error.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

// Closes a handle the test holds open, as a write in progress holds its temporary file.
struct THandleCloser {
    explicit THandleCloser(HANDLE handle) : Handle(handle) {}
    // Closes the handle when the holder leaves scope, so the file stays open for the whole access
    // under test. Copying is deleted so that the handle is closed exactly once.
    ~THandleCloser() { CloseHandle(Handle); }
    THandleCloser(const THandleCloser&) = delete;
    THandleCloser& operator=(const THandleCloser&) = delete;
    HANDLE Handle;
};

// Returns names in directory order, unsorted, so callers that compare several names sort them
// first.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().u8string());
    return names;
}

TEST(WriteFileAtomicallyOnWindows, NonAsciiNamesAreKept) {
    // The last name contains a backslash, so it names "Ä.xcm" inside the folder "Kansio é". The
    // create_directories call below makes that folder first.
    const std::string names[] = {"Ääkköset ÿ.xcm", "日本語の行列.qmat",
                                 "Emoji \xF0\x9F\x98\x80.cqm", "Kansio é\\Ä.xcm"};
    for (const std::string& name : names) {
        TTempDir dir;
        const fs::path file = dir.Path / fs::u8path(name);
        fs::create_directories(file.parent_path());
        const std::string path = file.u8string();
        ASSERT_TRUE(WriteFileAtomically(path, "first").Ok) << name; // a new file
        EXPECT_EQ(ReadWide(file), "first") << name;
        const auto replaced = WriteFileAtomically(path, "second"); // over an existing one
        EXPECT_TRUE(replaced.Ok) << name << ": " << replaced.Error;
        EXPECT_EQ(ReadWide(file), "second") << name;
        // Exactly one name is left in the folder, which shows that neither write left a temporary
        // file beside the target.
        EXPECT_EQ(NamesIn(file.parent_path()), std::vector<std::string>{file.filename().u8string()})
            << name;
    }
}

TEST(WriteFileAtomicallyOnWindows, ReplacedFileKeepsItsAttributes) {
    TTempDir dir;
    const fs::path file = dir.Path / "hidden.xcm";
    testing::WriteBytes(file.u8string(), "old");
    // Marks the existing file hidden before it is replaced. SetFileAttributesW returns nonzero on
    // success.
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(WriteFileAtomically(file.u8string(), "new").Ok);
    EXPECT_EQ(ReadWide(file), "new");
    // Only the hidden bit is checked, not the full attribute set.
    EXPECT_TRUE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST(WriteFileAtomicallyOnWindows, RefusedTargetsStayWhole) {
    TTempDir dir;
    const fs::path readOnly = dir.Path / "read-only.xcm";
    testing::WriteBytes(readOnly.u8string(), "kept");
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    fs::create_directory(dir.Path / "folder");
    const testing::TIdlePipe pipe("write");
    ASSERT_TRUE(pipe.Valid());

    // Each target is paired with its exact error text. A lone \xFF byte is not valid UTF-8, so
    // that name cannot be converted. "NUL" is the Windows null device.
    const std::pair<std::string, std::string> refusals[] = {
        {readOnly.u8string(), std::strerror(EACCES)},
        {(dir.Path / "folder").u8string(), std::strerror(EISDIR)},
        {dir.Path.u8string() + "\\bad \xFF name.xcm", std::strerror(EILSEQ)},
        {"NUL", "Not a regular file: a device"},
        {pipe.Path, "Not a regular file: a named pipe"},
    };
    for (const auto& [path, error] : refusals) {
        const auto written = WriteFileAtomically(path, "new");
        EXPECT_FALSE(written.Ok) << path;
        EXPECT_EQ(written.Error, error) << path;
    }
    // All five refusals must leave the read-only file's content untouched.
    EXPECT_EQ(ReadWide(readOnly), "kept");
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    std::vector<std::string> expected = {"folder", "read-only.xcm"};
    std::vector<std::string> names = NamesIn(dir.Path);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected); // no temporary file is left behind
}

TEST(WriteFileAtomicallyOnWindows, OnlyTheExpectedFileIsReplaced) {
    TTempDir dir;
    const std::string path = (dir.Path / "m.ini").u8string();
    ASSERT_TRUE(WriteFileAtomically(path, "first").Ok);
    // Records which file is at the path now. Passing it back makes the write conditional on that
    // same file still being there.
    const TFileIdentity read = IdentityOf(path);
    ASSERT_TRUE(WriteFileAtomically(path, "second", {read}).Ok); // still the file read
    // The second write replaced the file, so the first identity no longer matches. A default
    // identity expects no file, and m.ini exists. Both must fail with TargetChanged and leave
    // "second" in place.
    const TFileIdentity stale[] = {read, TFileIdentity{}};       // replaced since; or "no file yet"
    for (const TFileIdentity& expected : stale) {
        const TWriteResult written = WriteFileAtomically(path, "third", {expected});
        EXPECT_FALSE(written.Ok);
        EXPECT_TRUE(written.TargetChanged);
        EXPECT_EQ(written.Error, FileChangedMeanwhile);
    }
    EXPECT_EQ(ReadWide(fs::u8path(path)), "second");
    EXPECT_TRUE(
        WriteFileAtomically((dir.Path / "new.ini").u8string(), "new", {TFileIdentity{}}).Ok);
    std::vector<std::string> names = NamesIn(dir.Path);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"m.ini", "new.ini"}));
}

// What killed writes leave beside a file goes with its next read or write once a minute passed
// without a write to it; a live write's temporary file, one just written, another file's and
// names that only look alike stay.
TEST(WriteFileAtomicallyOnWindows, KilledWritesTemporaryFilesGoWithTheNextReadOrWrite) {
    // Sets a file's last-write time to 61 seconds ago, one second past the minute, so it counts as
    // left by a killed write.
    const auto aMinuteAgo = [](const fs::path& file) {
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        // ULARGE_INTEGER joins the two 32-bit FILETIME halves into one 64-bit count of
        // 100-nanosecond ticks. At that scale, 61 s is 61 × 10,000,000 ticks.
        ULARGE_INTEGER ticks{};
        ticks.LowPart = now.dwLowDateTime;
        ticks.HighPart = now.dwHighDateTime;
        ticks.QuadPart -= 61ull * 10'000'000;
        const FILETIME then{ticks.LowPart, ticks.HighPart};
        HANDLE handle =
            CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &then));
        CloseHandle(handle);
    };
    // Names that must stay: one too fresh to count as killed, one held open, one belonging to
    // n.ini, one with a three-character suffix, and one whose suffix ends in '!'.
    const std::vector<std::string> staying = {".m.ini.tmp-fresh123", ".m.ini.tmp-heldopen",
                                              ".n.ini.tmp-abcdefgh", ".m.ini.tmp-abc",
                                              ".m.ini.tmp-ABCDEFG!"};
    const std::function<void(const std::string&)> accesses[] = {
        [](const std::string& path) {
            // The cap is 1 << 20 = 1,048,576 bytes; the 3-byte file is far below it.
            EXPECT_TRUE(ReadRegularFile(path, 1 << 20, TOverCap::Refuse).Ok);
        },
        [](const std::string& path) { EXPECT_TRUE(WriteFileAtomically(path, "new").Ok); },
    };
    for (const auto& access : accesses) {
        TTempDir dir;
        testing::WriteBytes((dir.Path / "m.ini").u8string(), "old");
        // These two aged names, each with eight lowercase letters or digits after the prefix, are
        // the only files expected to be removed.
        for (const char* name : {".m.ini.tmp-abcdefgh", ".m.ini.tmp-0z9y8x7w"}) {
            testing::WriteBytes((dir.Path / name).u8string(), "killed");
            aMinuteAgo(dir.Path / name);
        }
        for (const std::string& name : staying) {
            testing::WriteBytes((dir.Path / name).u8string(), "kept");
            if (name != ".m.ini.tmp-fresh123")
                aMinuteAgo(dir.Path / name);
        }
        // Share mode 0 makes every other open of this file fail while the handle is held. The
        // handle closes at the end of each loop pass.
        const THandleCloser held(CreateFileW((dir.Path / ".m.ini.tmp-heldopen").c_str(),
                                             GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        // Runs either the read or the write on m.ini, which should trigger the cleanup.
        access((dir.Path / "m.ini").u8string());
        std::vector<std::string> names = NamesIn(dir.Path);
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = staying;
        expected.push_back("m.ini");
        std::sort(expected.begin(), expected.end());
        // Afterwards the folder must hold exactly the staying names plus m.ini.
        EXPECT_EQ(names, expected);
    }
}

} // namespace
} // namespace pellavo

#endif
