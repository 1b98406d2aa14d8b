// Reading the files the editor is given: only regular files, never waited on, never read past
// what the reader can use.
#include "core/io/FileAccess.h"
#include "core/formats/DelimitedText.h"
#include "core/formats/IniDocument.h"
#include "core/formats/MatrixFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pellavo {
namespace {

using testing::TTempDir;
using testing::WriteBytes;

#ifndef _WIN32 // named pipes, sockets and devices in the file system
// What one of the readers says about a path: empty when it read the file.
using TReader = std::function<std::string(const std::string&)>;

std::string MatrixReader(const std::string& path) {
    TMatrixPair pair{};
    const TMatrixReadResult read = ReadMatrixBlock(path, pair);
    return read.Ok || read.Error == ReadPastEndOfFile ? std::string() : read.Error;
}

std::string IniReader(const std::string& path) {
    return LoadIniFile(path).Error;
}

std::string DelimitedReader(const std::string& path) {
    const TDelimitedReadResult read = ReadDelimitedFile(path, DefaultSeparators());
    return read.Ok || read.Error.rfind("Only ", 0) == 0 ? std::string() : read.Error;
}

// Runs a read on its own thread; a read still going after a few seconds is a reader that
// waits on its input, and counts as a failure here (the thread is left to the process's end).
std::optional<std::string> ReadWithin(const TReader& reader, const std::string& path) {
    auto task = std::make_shared<std::packaged_task<std::string()>>([=] { return reader(path); });
    std::future<std::string> done = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (done.wait_for(std::chrono::seconds(3)) != std::future_status::ready)
        return std::nullopt;
    return done.get();
}

TEST(SpecialFiles, EveryReaderRefusesThemAtOnce) {
    TTempDir dir;
    const std::string fifo = dir.File("pipe.xcm");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A writer that never closes: a reader that reads a pipe would wait for ever.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, std::string(200, '1').data(), 200), 200);

    const std::string socketPath = dir.File("s.ini");
    const int sock = testing::BoundSocket(socketPath);
    ASSERT_GE(sock, 0);

    const std::pair<std::string, std::string> files[] = {
        {fifo, "Not a regular file: a named pipe"},
        {"/dev/zero", "Not a regular file: a device"},
        {"/dev/null", "Not a regular file: a device"},
        {socketPath, "Not a regular file: a socket"},
        {dir.Path.string(), "Is a directory"},
    };
    const std::pair<const char*, TReader> readers[] = {
        {"matrix", MatrixReader}, {"ini", IniReader}, {"delimited", DelimitedReader}};
    for (const auto& [name, reader] : readers) {
        for (const auto& [path, message] : files) {
            SCOPED_TRACE(std::string(name) + " " + path);
            const std::optional<std::string> error = ReadWithin(reader, path);
            ASSERT_TRUE(error) << "the reader waits on its input";
            EXPECT_EQ(*error, message);
        }
    }
    ::close(writer);
    ::close(sock);
}
#endif

TEST(ReadRegularFile, TheCapRefusesOrStops) {
    TTempDir dir;
    const std::string path = dir.File("ten");
    WriteBytes(path, "0123456789");
    struct TCase {
        std::size_t Cap;
        TOverCap Over;
        bool Ok;
        const char* Data;
        bool Truncated;
    };
    const TCase cases[] = {
        {10, TOverCap::Refuse, true, "0123456789", false},
        {9, TOverCap::Refuse, false, "", false},
        {10, TOverCap::Stop, true, "0123456789", false},
        {4, TOverCap::Stop, true, "0123", true},
        {0, TOverCap::Stop, true, "", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Cap);
        const TFileReadResult read = ReadRegularFile(path, c.Cap, c.Over, "Too long.");
        EXPECT_EQ(read.Ok, c.Ok);
        EXPECT_EQ(read.Data, c.Data);
        EXPECT_EQ(read.Truncated, c.Truncated);
        EXPECT_EQ(read.Error, c.Ok ? "" : "Too long.");
    }
    const TFileReadResult missing = ReadRegularFile(dir.File("none"), 10, TOverCap::Refuse);
    EXPECT_TRUE(missing.Missing);
    EXPECT_EQ(missing.Error, "No such file or directory");
}

TEST(FileIdentity, ChangesWithContentAndReplacement) {
    TTempDir dir;
    const std::string path = dir.File("f");
    EXPECT_FALSE(IdentityOf(path).Exists);
    WriteBytes(path, "one");
    const TFileReadResult read = ReadRegularFile(path, 100, TOverCap::Refuse);
    ASSERT_TRUE(read.Ok);
    EXPECT_TRUE(read.Identity.Exists);
    EXPECT_EQ(read.Identity, IdentityOf(path));

    WriteBytes(path, "two!"); // same file, new content
    EXPECT_NE(read.Identity, IdentityOf(path));
    const TFileIdentity before = IdentityOf(path);
    WriteBytes(dir.File("other"), "two!");
    std::filesystem::rename(dir.File("other"), path); // another file, same size
    EXPECT_NE(before.Inode, IdentityOf(path).Inode);
    EXPECT_NE(before, IdentityOf(path));
}

} // namespace
} // namespace pellavo
