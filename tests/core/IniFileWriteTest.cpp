// An entry written into an INI file that another program changes at the same time.
#include "core/stores/IniFileWrite.h"
#include "core/io/AtomicFile.h"
#include "core/formats/IniDocument.h"
#include "core/stores/IniMatrixStore.h"

#include "TempDir.h"

#include <gtest/gtest.h>

namespace pellavo {
namespace {

using testing::ReadBytes;
using testing::TTempDir;
using testing::WriteBytes;

// The section with Count=0, so the file starts with no entries; each simulated save by another
// program rewrites it as this text plus one extra section.
const std::string Original = "[Tools.QuantizeMatrix]\r\nCount=0\r\n";

// Installs a fault hook for the atomic writer while the object lives and clears it on destruction,
// so a failing assertion cannot leave the hook set for the next case or test.
struct TFaultGuard {
    explicit TFaultGuard(TAtomicWriteFault fault) {
        SetAtomicWriteFaultForTesting(std::move(fault));
    }
    ~TFaultGuard() { SetAtomicWriteFaultForTesting(nullptr); }
};

TEST(WriteIniEntryToFile, AnotherProgramsChangeInTheMeantimeIsKept) {
    struct TCase {
        int Changes; // how many saves another program's write comes between
        bool Ok;
    };
    // One change, IniWriteAttempts-1 changes (the last attempt finds the file unchanged and
    // succeeds), and IniWriteAttempts changes, where every attempt sees a change and the write
    // gives up.
    for (const TCase c :
         {TCase{1, true}, TCase{IniWriteAttempts - 1, true}, TCase{IniWriteAttempts, false}}) {
        SCOPED_TRACE(c.Changes);
        TTempDir dir;
        const std::string path = dir.File("TMPGEnc.ini");
        WriteBytes(path, Original);
        int changes = 0;
        TFaultGuard fault([&](TAtomicWriteStep step) {
            // After the file was read, before it is replaced: another program saves it.
            if (step == TAtomicWriteStep::Flush && changes < c.Changes)
                WriteBytes(path, Original + "[Other" + std::to_string(++changes) + "]\r\nk=v\r\n");
            return std::string();
        });
        int asked = 0;
        const TIniFileWriteResult written = WriteIniEntryToFile(path, "Mine", FlatTemplate, [&] {
            ++asked;
            return true;
        });
        EXPECT_EQ(written.Ok(), c.Ok);
        // The callback passed to WriteIniEntryToFile is not called in any of these cases.
        EXPECT_EQ(asked, 0);
        const TIniDocument after(ReadBytes(path));
        const std::string other = "Other" + std::to_string(c.Changes);
        // In every case the last section saved by the other program survives: a success merges
        // into it, and a failure leaves the file as the other program wrote it.
        EXPECT_EQ(after.Value(other, "k"), "v");
        const TIniEntriesResult entries = ReadIniEntries(after);
        if (c.Ok) {
            ASSERT_EQ(entries.Entries.size(), 1u);
            EXPECT_EQ(entries.Entries[0].Name, "Mine");
        } else {
            EXPECT_EQ(written.FailedAt, TIniFileWriteResult::TStep::Write);
            EXPECT_EQ(written.Error, FileChangedMeanwhile);
            EXPECT_TRUE(entries.Entries.empty());
        }
    }
}

} // namespace
} // namespace pellavo
