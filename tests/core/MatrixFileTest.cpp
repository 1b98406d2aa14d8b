/*
 * Tests reading and writing one matrix pair as raw bytes. Reading copies a file's first bytes into
 * the pair; a short file copies only what it has and reports a read past the end. Writing goes
 * through the atomic writer, whose fault hook is set for one step at a time to check that each
 * failure leaves the old file whole with no temporary file behind. Mode and symlink handling on
 * POSIX and the file-name and message helpers are checked too.
 */
#include "core/formats/MatrixFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace pellavo;
using namespace pellavo::testing;

namespace {
// Bytes counting up from first, so with the default, byte i is 1+i, which the size test compares
// against.
std::string Bytes(std::size_t count, char first = 1) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += static_cast<char>(first + i);
    return bytes;
}

// The pair's raw bytes, one per entry, for comparing with file contents.
std::string PairBytes(const TMatrixPair& pair) {
    return {reinterpret_cast<const char*>(pair.data()), pair.size()};
}

TMatrixPair Filled(std::uint8_t value) {
    TMatrixPair pair;
    pair.fill(value);
    return pair;
}
} // namespace

TEST(ReadMatrixBlock, FlatFileReadsAsTheFlatTemplateAndWritesBackTheSameBytes) {
    TTempDir dir;
    WriteBytes(dir.File("flat.xcm"), PairBytes(FlatTemplate));
    TMatrixPair pair = Filled(0);
    const auto read = ReadMatrixBlock(dir.File("flat.xcm"), pair);
    ASSERT_TRUE(read.Ok) << read.Error;
    EXPECT_EQ(pair, FlatTemplate);
    ASSERT_TRUE(WriteMatrixBlock(dir.File("copy.xcm"), pair).Ok);
    EXPECT_EQ(ReadBytes(dir.File("copy.xcm")), PairBytes(FlatTemplate));
}

// A full pair is 128 bytes here: 128 or more fill it and extra bytes are ignored. A shorter file
// fills only its own length from the start and fails, and the remaining bytes keep their 0xEE.
TEST(ReadMatrixBlock, SizesOfFiles) {
    struct {
        std::size_t Size;
        bool Ok;
        std::size_t Replaced; // bytes of the target taken from the file
    } cases[] = {{128, true, 128}, {200, true, 128}, {100, false, 100},
                 {1, false, 1},    {0, false, 0},    {127, false, 127}};
    for (const auto& c : cases) {
        TTempDir dir;
        const std::string file = dir.File("m.xcm");
        WriteBytes(file, Bytes(c.Size));
        TMatrixPair pair = Filled(0xEE);
        const auto read = ReadMatrixBlock(file, pair);
        EXPECT_EQ(read.Ok, c.Ok) << c.Size;
        EXPECT_EQ(read.BytesRead, c.Replaced) << c.Size;
        if (!c.Ok) {
            EXPECT_EQ(read.Error, "Read past end of file") << c.Size;
        }
        for (std::size_t i = 0; i < pair.size(); ++i) {
            const auto expected =
                i < c.Replaced ? static_cast<std::uint8_t>(1 + i) : std::uint8_t{0xEE};
            ASSERT_EQ(pair[i], expected) << "size " << c.Size << " byte " << i;
        }
    }
}

// The errors are the system's messages, and a file that cannot be opened leaves the pair
// unchanged.
TEST(ReadMatrixBlock, FilesThatCannotBeRead) {
    TTempDir dir;
    TMatrixPair pair = Filled(7);
    auto missing = ReadMatrixBlock(dir.File("missing.xcm"), pair);
    EXPECT_FALSE(missing.Ok);
    EXPECT_EQ(missing.Error, "No such file or directory");
    auto folder = ReadMatrixBlock(dir.Path.string(), pair);
    EXPECT_FALSE(folder.Ok);
    EXPECT_EQ(folder.Error, "Is a directory");
    EXPECT_EQ(pair, Filled(7));
}

TEST(WriteMatrixBlock, OverwritingReplacesTheWholeFile) {
    TTempDir dir;
    const std::string file = dir.File("m.qmatrix");
    WriteBytes(file, Bytes(300, 'a'));
    ASSERT_TRUE(WriteMatrixBlock(file, MpegTemplate).Ok);
    EXPECT_EQ(ReadBytes(file), PairBytes(MpegTemplate));
}

TEST(WriteMatrixBlock, FailedWritesLeaveTheOldFileWhole) {
    TTempDir dir;
    WriteBytes(dir.File("plain"), "not a folder");
    const std::string old = PairBytes(FlatTemplate);
    const std::string kept = dir.File("kept.xcm");
    WriteBytes(kept, old);

    auto missingFolder = WriteMatrixBlock(dir.File("no/such/folder/m.xcm"), MpegTemplate);
    EXPECT_FALSE(missingFolder.Ok);
    EXPECT_EQ(missingFolder.Error, "No such file or directory");
    auto fileAsFolder = WriteMatrixBlock(dir.File("plain/m.xcm"), MpegTemplate);
    EXPECT_FALSE(fileAsFolder.Ok);
    EXPECT_EQ(fileAsFolder.Error, "Not a directory");

    // A fault injected at each step of the atomic write in turn must fail the write with that
    // message and leave the old bytes in place.
    for (auto step : {TAtomicWriteStep::CreateTemp, TAtomicWriteStep::Write,
                      TAtomicWriteStep::Flush, TAtomicWriteStep::Rename}) {
        SetAtomicWriteFaultForTesting([step](TAtomicWriteStep at) {
            return at == step ? std::string("No space left on device") : std::string();
        });
        const auto written = WriteMatrixBlock(kept, MpegTemplate);
        SetAtomicWriteFaultForTesting(nullptr);
        EXPECT_FALSE(written.Ok);
        EXPECT_EQ(written.Error, "No space left on device");
        EXPECT_EQ(ReadBytes(kept), old) << "step " << static_cast<int>(step);
    }
    // No temporary file is left behind.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path))
        ++files;
    EXPECT_EQ(files, 2u);
}

#ifndef _WIN32 // permission bits and symlinks of POSIX systems
// Writing through a relative symlink replaces its target and leaves the link a link; the target
// keeps its mode 0640.
TEST(WriteFileAtomically, KeepsModeAndFollowsSymlinks) {
    TTempDir dir;
    const std::string target = dir.File("target.xcm");
    WriteBytes(target, "old");
    ::chmod(target.c_str(), 0640);
    std::filesystem::create_directory(dir.Path / "links");
    std::filesystem::create_symlink("../target.xcm", dir.Path / "links" / "link.xcm");

    ASSERT_TRUE(WriteFileAtomically(dir.File("links/link.xcm"), "new").Ok);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path / "links" / "link.xcm"));
    EXPECT_EQ(ReadBytes(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}
#endif

// BareFileName drops the folders and only the last extension, so a dot in a folder name or a
// second dot in the name stays. The messages put two carriage returns between the header and the
// reason.
TEST(MatrixFileNames, BareNameAndMessages) {
    const std::pair<std::string, std::string> names[] = {{"/m/a.xcm", "a"},
                                                         {"a.xcm", "a"},
                                                         {"dir.v2/matrix", "matrix"},
                                                         {"/x/two.dots.cqm", "two.dots"},
                                                         {"noext", "noext"}};
    for (const auto& [path, name] : names)
        EXPECT_EQ(BareFileName(path), name) << path;
    EXPECT_EQ(ReadErrorMessage("a.xcm", "Read past end of file"),
              "Error reading file \"a.xcm\":\r\rRead past end of file");
    EXPECT_EQ(WriteErrorMessage("/x/a.xcm", "No such file or directory"),
              "Error writing file \"/x/a.xcm\":\r\rNo such file or directory");
}
