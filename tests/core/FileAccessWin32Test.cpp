// Reading on Windows: UTF-8 names reach the file system as the same characters, and a folder,
// a device or a named pipe is refused unread, without waiting on it.

#ifdef _WIN32

#include "TempDir.h"
#include "core/io/AtomicFile.h"
#include "core/io/FileAccess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <windows.h>

namespace pellavo {
namespace {

using testing::TTempDir;
namespace fs = std::filesystem;

// Each name is built with fs::u8path and turned back with u8string, so the write and the read meet
// on one file only if both carry the UTF-8 bytes through to the file system unchanged; the last
// name holds a four-byte UTF-8 sequence.
TEST(ReadRegularFileOnWindows, NonAsciiNamesAreRead) {
    TTempDir dir;
    for (const std::string name :
         {"Ääkköset ÿ.xcm", "日本語の行列.qmat", "Emoji \xF0\x9F\x98\x80.cqm"}) {
        const std::string path = (dir.Path / fs::u8path(name)).u8string();
        ASSERT_TRUE(WriteFileAtomically(path, "content of " + name).Ok) << name;
        const TFileReadResult read = ReadRegularFile(path, 1024, TOverCap::Refuse);
        EXPECT_TRUE(read.Ok) << name << ": " << read.Error;
        // The content repeats the name, so reading a different file with the same data is not
        // possible here.
        EXPECT_EQ(read.Data, "content of " + name);
        EXPECT_TRUE(read.Identity.Exists) << name;
    }
    // A missing file is not an error of kind only: Missing is set and Error is exactly the C
    // library text for ENOENT.
    const TFileReadResult missing =
        ReadRegularFile((dir.Path / fs::u8path("Ä missing")).u8string(), 1024, TOverCap::Refuse);
    EXPECT_FALSE(missing.Ok);
    EXPECT_TRUE(missing.Missing);
    EXPECT_EQ(missing.Error, std::strerror(ENOENT));
}

TEST(ReadRegularFileOnWindows, FoldersDevicesAndPipesAreRefusedUnread) {
    TTempDir dir;
    const testing::TIdlePipe pipe("read");
    // Checked first so that a pipe that could not be made fails here, not as a refusal in the loop
    // below.
    ASSERT_TRUE(pipe.Valid());
    // Each path pairs with its exact message: the folder gets the EISDIR text, the device and the
    // pipe get messages naming their kind, and all three must set NotRegular.
    const std::pair<std::string, std::string> refused[] = {
        {dir.Path.u8string(), std::strerror(EISDIR)},
        {"NUL", "Not a regular file: a device"},
        {pipe.Path, "Not a regular file: a named pipe"},
    };
    for (const auto& [path, error] : refused) {
        const TFileReadResult read = ReadRegularFile(path, 1024, TOverCap::Refuse);
        EXPECT_FALSE(read.Ok) << path;
        EXPECT_TRUE(read.NotRegular) << path;
        EXPECT_EQ(read.Error, error) << path;
    }
}

TEST(ReadRegularFileOnWindows, AReplacedFileHasAnotherIdentity) {
    TTempDir dir;
    const std::string path = (dir.Path / "m.xcm").u8string();
    ASSERT_TRUE(WriteFileAtomically(path, "first").Ok);
    const TFileIdentity first = IdentityOf(path);
    EXPECT_TRUE(first.Exists);
    EXPECT_EQ(first.Size, 5u);
    // Two calls on an unchanged file compare equal, so an identity is stable between reads.
    EXPECT_EQ(IdentityOf(path), first);
    // The replacement has the same length as the first content, so IdentityOf must tell the two
    // files apart by more than Size.
    ASSERT_TRUE(WriteFileAtomically(path, "other").Ok); // the same size
    EXPECT_NE(IdentityOf(path), first);
    // A missing path gives an identity with Exists false rather than failing.
    EXPECT_FALSE(IdentityOf((dir.Path / "missing").u8string()).Exists);
}

} // namespace
} // namespace pellavo

#endif
