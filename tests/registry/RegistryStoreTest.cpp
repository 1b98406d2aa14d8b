// The encoder registry store on a Wine prefix: listing and exporting against copies of the files
// Wine 8.0 wrote, the messages the user sees, and the rules while a wineserver holds the prefix.
#include "core/stores/RegistryStore.h"
#include "core/io/AtomicFile.h"
#include "core/stores/RegistryPaths.h"
#include "core/stores/WineRegFile.h"
#include "registry/WineRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pellavo {
namespace {

namespace fs = std::filesystem;
using TStep = TRegistryStoreResult::TStep;

// A fixed moment, given to the back end as its clock in SetUp, so every key and value written
// carries the same timestamp as the expected texts that tests build with TWineRegFile from this
// same value; that is what lets whole hive texts be compared byte for byte.
const TWineTime Moment{1800000000, 1234567};
// The matrix values of the retail edition live below this "qmat" subkey; the listing test reads it
// for both premiere settings and gets the same entries.
const std::string RetailKey = "Software\\Custom Technology\\Cinema Craft Encoder SP";
const std::string RetailQmat = RetailKey + "\\qmat";
// The key that the trial-for-Premiere edition (retail false, premiere true) uses in these tests:
// List(false, true) creates its "qmat" subkey there.
const std::string BetaPremiereKey =
    "Software\\Custom Technology\\Cinema Craft Encoder SP Beta for Adobe Premiere";

// Reads the whole file in binary mode, so the text compares with the store's output exactly, line
// endings included.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the file's whole content. Tests use it to reset the hive between cases and to plant
// texts directly, without going through the atomic writer.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Removes the first line that begins with lineStart. The search includes the preceding newline, so
// it only matches at a line start. Example: "a\n\"Comment\"=x\nb" finds at = 1; the next newline
// is at 13, so 12 characters from index 2 are erased, the newline included, leaving "a\nb".
std::string EraseLine(std::string text, const std::string& lineStart) {
    const std::size_t at = text.find("\n" + lineStart);
    EXPECT_NE(at, std::string::npos) << lineStart;
    text.erase(at + 1, text.find('\n', at + 1) - at);
    return text;
}

// Fills the pair with first, first + step, first + 2 * step, and so on, cut to a byte, so values
// wrap past 255. Sequence(0) is the content of the fixture's pairs.
TMatrixPair Sequence(int first, int step = 1) {
    TMatrixPair pair{};
    for (std::size_t i = 0; i < pair.size(); ++i)
        pair[i] = static_cast<std::uint8_t>(first + static_cast<int>(i) * step);
    return pair;
}

// The pair's raw bytes as a string: the form in which the hive holds a binary value, and so the
// form to compare with Value()->Data.
std::string DataOf(const TMatrixPair& pair) {
    return std::string(pair.begin(), pair.end());
}

// Counts every registry operation, to show when the registry is not touched at all.
class TCountingBackend : public TRegistryBackend {
public:
    // Wraps the real back end and forwards each call to it unchanged; only the count is added.
    explicit TCountingBackend(TRegistryBackend& inner) : Inner(inner) {}
    bool OpenKeyReadOnly(const std::string& p) override {
        // The comma operator increments Calls first and then returns whatever the inner back end
        // returns.
        return ++Calls, Inner.OpenKeyReadOnly(p);
    }
    bool OpenKey(const std::string& p) override { return ++Calls, Inner.OpenKey(p); }
    bool CreateKey(const std::string& p) override { return ++Calls, Inner.CreateKey(p); }
    std::vector<TRegValue> Values() override { return ++Calls, Inner.Values(); }
    bool WriteBinary(const std::string& n, std::string_view d) override {
        return ++Calls, Inner.WriteBinary(n, d);
    }
    TKeyWrite WriteBinaryInKey(const std::string& p, const std::string& n,
                               std::string_view d) override {
        return ++Calls, Inner.WriteBinaryInKey(p, n, d);
    }
    void CloseKey() override { ++Calls, Inner.CloseKey(); }
    // Not counted: reading the last error does not touch the registry.
    std::string LastError() const override { return Inner.LastError(); }
    // Public, so a test can reset it to zero before an action and read it afterwards.
    int Calls = 0;

private:
    TRegistryBackend& Inner;
};

class RegistryStoreTest : public testing::Test {
protected:
    fs::path Root;
    fs::path Prefix;
    fs::path ServerRoot;
    std::unique_ptr<TWineRegistry> Backend;
    std::unique_ptr<TCountingBackend> Counting;
    std::unique_ptr<TRegistryStore> Store;

    // Each test gets its own temporary root, with a prefix holding a copy of the Wine fixture
    // hive, and a back end whose server lookup is limited to a folder inside that root.
    void SetUp() override {
        char pattern[] = "/tmp/pellavo-registry-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        Root = pattern;
        Prefix = Root / "prefix";
        ServerRoot = Root / "servers";
        fs::create_directory(Prefix);
        fs::copy_file(fs::path(PELLAVO_WINE_FIXTURES) / "user.reg", Hive());
        // copy_file keeps the source's permissions, so the copy is made owner read-write here; the
        // store must be able to replace it whatever mode the fixture file has.
        fs::permissions(Hive(), fs::perms::owner_read | fs::perms::owner_write);
        TWineRegistryOptions options;
        options.Prefix = Prefix.string();
        // Only this folder is searched for a server lock, so a wineserver really running on the
        // machine cannot change a result. Tests create the lock here themselves.
        options.ServerRoots = std::vector<std::string>{ServerRoot.string()};
        options.Clock = [] { return Moment; };
        Backend = std::make_unique<TWineRegistry>(options);
        Counting = std::make_unique<TCountingBackend>(*Backend);
        // The store goes through the counting wrapper, so tests can prove that some paths never
        // reach the registry.
        Store = std::make_unique<TRegistryStore>(*Counting);
    }

    void TearDown() override {
        // Clears any hook a test installed, so it cannot reach the next test's saves.
        SetAtomicWriteFaultForTesting(nullptr);
        std::error_code ignored;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(Root, ignored);
    }

    fs::path Hive() const { return Prefix / "user.reg"; }
    std::string HiveText() const { return ReadFile(Hive()); }

    // Edits the hive the way a program saving Wine's format would: parse, change, write the
    // serialized text back. An ASSERT failure returns from this helper only; the test itself
    // carries on.
    void EditHive(const std::function<void(TWineRegFile&)>& edit) {
        TWineParseResult parsed = TWineRegFile::Parse(HiveText());
        ASSERT_TRUE(parsed.File);
        edit(*parsed.File);
        WriteFile(Hive(), parsed.File->Text());
    }

    // The fixture without the string and dword values that end a listing.
    void DropTextValues() {
        // After this, the retail key holds only binary values, so its listing succeeds completely.
        WriteFile(Hive(), EraseLine(EraseLine(HiveText(), "\"Comment\"="), "\"Count\"="));
    }

    // A key of the first trial-for-Premiere path that has no "qmat" yet.
    void AddEditionKeyWithoutMatrices() {
        // The dword value makes BetaPremiereKey exist while its "qmat" subkey does not.
        EditHive([](TWineRegFile& hive) {
            hive.SetValue(BetaPremiereKey, "Setting", {RegType::Dword, std::string(4, '\1')},
                          Moment);
        });
    }

    // How the question about values above 127 is answered, and how often it was asked.
    bool AllowLarge = false;
    // Reset by tests that count how often the callback passed in Write was invoked.
    int LargeValueQuestions = 0;

    // Even when the listing fails, the entries read before the failure are returned after the
    // expectation is reported.
    std::vector<TMatrixEntry> ListOk(bool retail, bool premiere) {
        TRegistryListResult listed = Store->List(retail, premiere);
        EXPECT_TRUE(listed.Ok()) << listed.Error;
        return std::move(listed.Entries);
    }

    // Each store write gets a callback that counts the question and answers with AllowLarge.
    TRegistryStoreResult Write(bool retail, bool premiere, const std::string& name,
                               const TMatrixPair& pair) {
        return Store->Write(retail, premiere, name, pair, [this] {
            ++LargeValueQuestions;
            return AllowLarge;
        });
    }

    // The message of a failure at `step`.
    static std::string FailureAt(TStep step, const TRegistryStoreResult& result) {
        // Checks both the step and a nonempty message, then returns the message for further checks
        // on its text.
        EXPECT_EQ(result.FailedAt, step) << result.Error;
        EXPECT_FALSE(result.Error.empty());
        return result.Error;
    }

    // The lock a wineserver of the prefix holds, taken here on a file description of our own.
    int HoldServerLock() {
        // Takes the lock in the server folder that the back end derives for this prefix. Classic
        // fcntl locks belong to the process, so they never conflict with another request from the
        // same process; an open-file-description lock (F_OFD_SETLK) belongs to this descriptor, so
        // a lock attempt through another descriptor in this process does see it. Closing the
        // returned fd releases it.
        const fs::path dir = ServerRoot / WineServerDirName(Prefix.string());
        fs::create_directories(dir);
        const int fd = ::open((dir / "lock").c_str(), O_RDWR | O_CREAT, 0600);
        struct flock region {};
        region.l_type = F_WRLCK;
        region.l_whence = SEEK_SET;
        region.l_len = 1;
        EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &region), 0);
        return fd;
    }
};

// The names in listing order, for comparing with a whole expected list in one assertion.
std::vector<std::string> NamesOf(const std::vector<TMatrixEntry>& entries) {
    std::vector<std::string> names;
    for (const TMatrixEntry& entry : entries)
        names.push_back(entry.Name);
    return names;
}

// ---- listing -----------------------------------------------------------------------------

TEST_F(RegistryStoreTest, ATextValueEndsTheListingAndTheEntriesBeforeItStay) {
    // Kept to show that a listing, even a failed one, leaves the hive as it was.
    const std::string before = HiveText();
    for (const bool premiere : {false, true}) { // both retail editions share one key
        const TRegistryListResult listed = Store->List(true, premiere);
        // The listing stops at the string value "Comment" with a ReadValue failure, and the
        // message names that value.
        EXPECT_EQ(FailureAt(TStep::ReadValue, listed), InvalidValueMessage("Comment"));
        // Entries that sort before the bad value are still returned, in sorted order.
        EXPECT_EQ(NamesOf(listed.Entries),
                  (std::vector<std::string>{"a\"b\\c \xc3\xa9", "My pair"}));
        for (const TMatrixEntry& entry : listed.Entries) {
            EXPECT_EQ(entry.Pair, Sequence(0));
            EXPECT_FALSE(entry.ReadOnly);
        }
    }
    EXPECT_EQ(HiveText(), before);
}

TEST_F(RegistryStoreTest, BinaryValuesListSortedUnquotedAndZeroPadded) {
    // Without the text values, the retail listing runs to the end.
    DropTextValues();
    EditHive([](TWineRegFile& hive) {
        // The name is stored with single quotes around it and a doubled quote inside, and it is
        // listed as "It's b".
        hive.SetValue(RetailQmat, "'It''s b'", {RegType::Binary, "\x05"}, Moment);
    });
    const std::vector<TMatrixEntry> entries = ListOk(true, false);
    // Sorting is not by byte value: the name starting with "a" comes before "Flat", although 'F'
    // is the smaller byte.
    EXPECT_EQ(NamesOf(entries), (std::vector<std::string>{"a\"b\\c \xc3\xa9", "Flat", "It's b",
                                                          "My pair", "Short100"}));
    TMatrixPair short100{};
    // The fixture's 100-byte value runs 0xff down to 0x9c (255 - 99); the rest of the pair is zero
    // padding.
    for (int i = 0; i < 100; ++i)
        short100[i] = static_cast<std::uint8_t>(0xff - i);
    EXPECT_EQ(entries[4].Pair, short100);
    EXPECT_EQ(entries[1].Pair, FlatTemplate);
    // The one-byte value 5 becomes a full pair: 5 followed by zeros.
    TMatrixPair oneByte{};
    oneByte[0] = 5;
    EXPECT_EQ(entries[2].Pair, oneByte);
}

TEST_F(RegistryStoreTest, ValueTypesAndSizesDecideWhatIsAPair) {
    struct TCase {
        std::uint32_t Type;
        std::size_t Size;
        bool Taken;
    };
    // Binary values are taken up to 128 bytes and refused at 129. Types None, MultiString and 11
    // are read as pairs too, while String, ExpandString and Dword end the listing.
    const TCase cases[] = {
        {RegType::Binary, 128, true}, {RegType::Binary, 129, false},
        {RegType::None, 2, true},     {RegType::MultiString, 8, true},
        {RegType::String, 8, false},  {RegType::ExpandString, 8, false},
        {RegType::Dword, 4, false},   {11, 8, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.Type << " size " << c.Size);
        // Each case starts from a hive holding only the header, so the cases cannot affect each
        // other.
        WriteFile(Hive(), "WINE REGISTRY Version 2\n");
        EditHive([&](TWineRegFile& hive) {
            // "A first" sorts before "Z last", so the value under test is listed second; when it
            // is refused, the listing still holds "A first".
            hive.SetValue(RetailQmat, "A first", {RegType::Binary, "\x01"}, Moment);
            hive.SetValue(RetailQmat, "Z last", {c.Type, std::string(c.Size, '\x02')}, Moment);
        });
        const TRegistryListResult listed = Store->List(true, false);
        if (c.Taken) {
            EXPECT_TRUE(listed.Ok());
            ASSERT_EQ(listed.Entries.size(), 2u);
            // The last byte written sits at index min(size, 128) - 1. For a 2-byte value that is
            // index 1; for 128 bytes it is index 127.
            EXPECT_EQ(listed.Entries[1].Pair[std::min<std::size_t>(c.Size, 128) - 1], 2);
        } else {
            EXPECT_EQ(listed.FailedAt, TStep::ReadValue);
            EXPECT_EQ(NamesOf(listed.Entries), std::vector<std::string>{"A first"});
        }
    }
}

TEST_F(RegistryStoreTest, EveryValueOfABigKeyIsListedInOneReadOfTheKey) {
    std::vector<int> registryCalls;
    // The two counts straddle 256 values, and the calls are compared across both sizes.
    for (const int count : {256, 300}) {
        Counting->Calls = 0;
        WriteFile(Hive(), "WINE REGISTRY Version 2\n");
        EditHive([&](TWineRegFile& hive) {
            // Written in reverse order, so the listing's own sort is what puts m000 first.
            for (int i = count - 1; i >= 0; --i) {
                char name[16];
                // The zero padding makes names sort in numeric order: "m009" comes before "m010".
                std::snprintf(name, sizeof name, "m%03d", i);
                hive.SetValue(RetailQmat, name, {RegType::Binary, std::string(128, char(i))},
                              Moment);
            }
        });
        const std::vector<TMatrixEntry> entries = ListOk(true, true);
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(entries.front().Name, "m000");
        EXPECT_EQ(entries.back().Name, "m" + std::to_string(count - 1));
        // 257 % 256 = 1 and 257 % 300 = 257, so an entry is checked in each run; every value's
        // byte equals its index.
        EXPECT_EQ(entries[257 % count].Pair[0], static_cast<std::uint8_t>(257 % count));
        // Equal call counts for 256 and 300 values show that the count of registry calls does not
        // grow with the number of values.
        registryCalls.push_back(Counting->Calls);
    }
    // Asking for the values one by one would cost a parse of the whole key each.
    EXPECT_EQ(registryCalls[0], registryCalls[1]);
}

TEST_F(RegistryStoreTest, AMissingMatrixKeyIsCreatedInWineSFormAtTheFirstPathFound) {
    AddEditionKeyWithoutMatrices();
    // This key is on the same edition's list of paths, after BetaPremiereKey. Because an earlier
    // path exists, its value is never listed.
    EditHive([](TWineRegFile& hive) { // a later path of the same list is not looked at
        hive.SetValue("Software\\Custom Technology\\CCE SP Trial Version for Adobe Premiere\\qmat",
                      "Other", {RegType::Binary, "\x01"}, Moment);
    });
    const std::string before = HiveText();
    // An empty listing, but the listing also created BetaPremiereKey's "qmat" in the hive on disk.
    EXPECT_TRUE(ListOk(false, true).empty());

    // The expected hive is the old text with one CreateKey applied, so the listing added nothing
    // else.
    TWineRegFile expected = *TWineRegFile::Parse(before).File;
    ASSERT_TRUE(expected.CreateKey(BetaPremiereKey + "\\qmat", Moment));
    EXPECT_EQ(HiveText(), expected.Text());
    // Checks the exact text of the new key's header and its #time line, as Wine's format writes
    // them with the fixed clock.
    EXPECT_NE(
        HiveText().find("\n[Software\\\\Custom Technology\\\\Cinema Craft Encoder SP Beta for "
                        "Adobe Premiere\\\\qmat] 1800000000\n#time=1dda4c66b465687\n\n"),
        std::string::npos);
    // The trial's own key exists with an empty "qmat": nothing to create, nothing written.
    const std::string now = HiveText();
    // A key that already exists with no values: the listing is empty and the hive text is
    // unchanged.
    EXPECT_TRUE(ListOk(false, false).empty());
    EXPECT_EQ(HiveText(), now);
}

TEST_F(RegistryStoreTest, AFirstExportIntoAnEditionWithoutItsKeyReplacesTheHiveOnce) {
    AddEditionKeyWithoutMatrices();
    const std::string before = HiveText();
    // The inode is recorded, so the test can tell whether the file was replaced or rewritten in
    // place.
    struct stat original {};
    ASSERT_EQ(::stat(Hive().c_str(), &original), 0);
    int saves = 0;
    // Returning an empty string lets every step go on; the hook only counts Rename steps, one per
    // saved hive.
    SetAtomicWriteFaultForTesting([&](TAtomicWriteStep step) {
        saves += step == TAtomicWriteStep::Rename;
        return std::string();
    });
    // Creating the "qmat" key and writing the value cost one save between them.
    EXPECT_TRUE(Write(false, true, "Mine", FlatTemplate).Ok());
    EXPECT_EQ(saves, 1);
    struct stat after {};
    ASSERT_EQ(::stat(Hive().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, original.st_ino); // replaced, not written in place

    // The key and the value, as the two changes made one after the other would leave them.
    TWineRegFile expected = *TWineRegFile::Parse(before).File;
    ASSERT_TRUE(expected.CreateKey(BetaPremiereKey + "\\qmat", Moment));
    expected.SetValue(BetaPremiereKey + "\\qmat", "Mine", {RegType::Binary, DataOf(FlatTemplate)},
                      Moment);
    EXPECT_EQ(HiveText(), expected.Text());

    // A second export into the key that now exists is one save too.
    saves = 0;
    EXPECT_TRUE(Write(false, true, "Mine too", FlatTemplate).Ok());
    EXPECT_EQ(saves, 1);
}

// The hive holds only an unrelated key, so no edition's path exists.
TEST_F(RegistryStoreTest, AMissingEditionKeyIsReportedWithTheEditionSOwnName) {
    WriteFile(Hive(), "WINE REGISTRY Version 2\n\n[Software\\\\Other] 1\n");
    const std::string before = HiveText();
    struct TCase {
        bool Retail, Premiere;
        const char* Message;
    };
    // Each of the four combinations names its edition in the message.
    const TCase cases[] = {
        {false, false, "'CCE SP Trial' path does not exist in registry."},
        {false, true, "'CCE SP Trial for Premiere' path does not exist in registry."},
        {true, false, "'CCE SP Retail' path does not exist in registry."},
        {true, true, "'CCE SP Retail for Premiere' path does not exist in registry."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        const TRegistryListResult listed = Store->List(c.Retail, c.Premiere);
        EXPECT_TRUE(listed.Entries.empty());
        EXPECT_EQ(FailureAt(TStep::FindEdition, listed), c.Message);
        // Writing fails at the same step with the same message, before anything is written.
        EXPECT_EQ(FailureAt(TStep::FindEdition, Write(c.Retail, c.Premiere, "Name", FlatTemplate)),
                  c.Message);
    }
    EXPECT_EQ(HiveText(), before);
}

TEST_F(RegistryStoreTest, APrefixWithoutUserRegIsNamedInThePathError) {
    fs::remove(Hive());
    const std::string text = FailureAt(TStep::FindEdition, Store->List(true, false));
    // rfind(x, 0) == 0 tests that the message starts with x; the prefix's path follows after the
    // blank line.
    EXPECT_EQ(text.rfind("'CCE SP Retail' path does not exist in registry.\n\n", 0), 0u) << text;
    EXPECT_NE(text.find(Prefix.string()), std::string::npos) << text;
    EXPECT_EQ(Write(true, false, "x", FlatTemplate).FailedAt, TStep::FindEdition);
    // A failed write does not create the missing hive.
    EXPECT_FALSE(fs::exists(Hive()));
}

TEST_F(RegistryStoreTest, AHiveThatIsANamedPipeIsRefusedNotWaitedOn) {
    fs::remove(Hive());
    // Opening a named pipe for reading blocks until a writer appears, so the store must refuse it
    // by its type instead of opening it.
    ASSERT_EQ(::mkfifo(Hive().c_str(), 0600), 0);
    const std::string text = FailureAt(TStep::FindEdition, Store->List(true, false));
    EXPECT_NE(text.find("Not a regular file: a named pipe"), std::string::npos) << text;
    // The pipe itself is left in place.
    EXPECT_TRUE(fs::is_fifo(Hive()));
}

// ---- writing -----------------------------------------------------------------------------

TEST_F(RegistryStoreTest, ExportChangesOnlyTheLinesOfItsValueAndKey) {
    struct TCase {
        const char* Name;
        const char* StoredAs; // the name as it then stands in the file
        std::size_t Values;   // of the matrix key afterwards
    };
    const TCase cases[] = {
        {"New pair", "\"New pair\"", 8},
        {"fLAT", "\"Flat\"", 7},       // replaces, keeping the stored spelling
        {"My pair", "\"My pair\"", 8}, // the quoted value is another one
        {"He said \"hi\" C:\\dir \xc3\xa9\xe2\x82\xac",
         "\"He said \\\"hi\\\" C:\\\\dir \\xe9\\x20ac\"", 8},
        {"  ", "\"  \"", 8}, // blanks are a name like any other
    };
    const std::string original = HiveText();
    // Start of the retail "qmat" section and the start of the section after it. Everything outside
    // this span must stay identical.
    const std::size_t keyLine = original.find("\n[Software\\\\Custom Technology\\\\Cinema Craft "
                                              "Encoder SP\\\\qmat]");
    const std::size_t keyEnd = original.find("\n[", keyLine + 1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts from the untouched fixture.
        WriteFile(Hive(), original);
        TMatrixPair pair = Sequence(3);
        // Sequence(3) makes byte i equal 3 + i, so index 124 holds 127, and indexes 125 to 127
        // would hold 128 to 130. Setting them to 1 keeps every byte at 127 or below.
        pair[125] = pair[126] = pair[127] = 1; // nothing above 127
        EXPECT_TRUE(Write(true, false, c.Name, pair).Ok());
        EXPECT_EQ(LargeValueQuestions, 0);
        const std::string after = HiveText();
        TWineRegFile expected = *TWineRegFile::Parse(original).File;
        expected.SetValue(RetailQmat, c.Name, {RegType::Binary, DataOf(pair)}, Moment);
        EXPECT_EQ(after, expected.Text());
        // Byte for byte the same outside the key.
        EXPECT_EQ(after.substr(0, keyLine), original.substr(0, keyLine));
        // The tail is measured from the end, because the key section's length changes with the
        // value written.
        EXPECT_EQ(after.substr(after.size() - (original.size() - keyEnd)), original.substr(keyEnd));
        EXPECT_NE(after.find(std::string(c.StoredAs) + "=hex:03,04,05,"), std::string::npos);
        const TWineRegFile reread = *TWineRegFile::Parse(after).File;
        EXPECT_EQ(reread.ValueNames(RetailQmat).size(), c.Values);
        EXPECT_EQ(reread.Value(RetailQmat, c.Name)->Data, DataOf(pair));
        // The single-quoted value keeps its data whatever name is exported.
        EXPECT_EQ(reread.Value(RetailQmat, "'My pair'")->Data, DataOf(Sequence(0)));
    }
}

TEST_F(RegistryStoreTest, ValuesAbove127AskFirstAndAbortTouchesNothing) {
    const std::string before = HiveText();
    // The first byte, both sides of index 64, and the last byte.
    for (const std::size_t place :
         {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{127}}) {
        SCOPED_TRACE(place);
        TMatrixPair pair = FlatTemplate;
        // 128 is the smallest value that needs the question.
        pair[place] = 128;
        LargeValueQuestions = 0;
        Counting->Calls = 0;
        const TRegistryStoreResult declined = Write(true, false, "Big", pair);
        EXPECT_EQ(declined.FailedAt, TStep::Declined);
        EXPECT_TRUE(declined.Error.empty());
        EXPECT_EQ(LargeValueQuestions, 1);
        // When the answer is no, the store makes no registry call at all, not even a lookup of the
        // key.
        EXPECT_EQ(Counting->Calls, 0); // not even looked for
        EXPECT_EQ(HiveText(), before);
    }
    LargeValueQuestions = 0;
    AllowLarge = true;
    TMatrixPair pair = FlatTemplate;
    pair[100] = 255;
    // When the answer is yes, the value 255 is stored unchanged.
    EXPECT_TRUE(Write(true, false, "Big", pair).Ok());
    EXPECT_EQ(LargeValueQuestions, 1);
    EXPECT_EQ(TWineRegFile::Parse(HiveText()).File->Value(RetailQmat, "Big")->Data, DataOf(pair));

    LargeValueQuestions = 0;
    // With every byte at 127 or below, the question is not asked.
    pair[100] = 127;
    EXPECT_TRUE(Write(true, false, "Big", pair).Ok());
    EXPECT_EQ(LargeValueQuestions, 0);
}

TEST_F(RegistryStoreTest, AFailedSaveIsReportedAndLeavesTheFile) {
    const std::string before = HiveText();
    // The write step fails with this text; the other steps go on.
    SetAtomicWriteFaultForTesting([](TAtomicWriteStep step) {
        return step == TAtomicWriteStep::Write ? "No space left on device" : "";
    });
    const std::string text = FailureAt(TStep::WriteValue, Write(true, false, "New", FlatTemplate));
    // The message opens with the store's own sentence, and the system's reason follows it.
    EXPECT_EQ(text.rfind("Unable to write registry key.", 0), 0u) << text;
    EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
    EXPECT_EQ(HiveText(), before);

    // Creating the matrix key is a write too.
    SetAtomicWriteFaultForTesting(nullptr);
    AddEditionKeyWithoutMatrices();
    // Now the rename step fails, which hits the save that would create the matrix key.
    SetAtomicWriteFaultForTesting([](TAtomicWriteStep step) {
        return step == TAtomicWriteStep::Rename ? "Read-only file system" : "";
    });
    const std::string keyText = "Error accessing 'CCE SP Trial for Premiere' matrix path in "
                                "registry.\n\n";
    const std::string beforeKey = HiveText();
    // A listing that must create the key reports the edition's matrix path.
    EXPECT_EQ(FailureAt(TStep::CreateMatrixKey, Store->List(false, true)).rfind(keyText, 0), 0u);
    // A first export into the edition makes the key with the value: the same message.
    const std::string exportText =
        FailureAt(TStep::CreateMatrixKey, Write(false, true, "New", FlatTemplate));
    EXPECT_EQ(exportText.rfind(keyText, 0), 0u) << exportText;
    EXPECT_NE(exportText.find("Read-only file system"), std::string::npos) << exportText;
    EXPECT_EQ(HiveText(), beforeKey);
}

TEST_F(RegistryStoreTest, ASymlinkedHiveKeepsItsLinkAndItsMode) {
    const fs::path real = Root / "elsewhere" / "user.reg";
    fs::create_directory(real.parent_path());
    // The hive becomes a symlink to a file in another folder, and that file's mode is set to 0640.
    fs::rename(Hive(), real);
    fs::create_symlink(real, Hive());
    ::chmod(real.c_str(), 0640);
    EXPECT_TRUE(Write(true, false, "Linked", FlatTemplate).Ok());
    // The link survives, so the new content went to the link's target.
    EXPECT_TRUE(fs::is_symlink(Hive()));
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The target keeps its 0640 mode after it is replaced.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(TWineRegFile::Parse(ReadFile(real)).File->Value(RetailQmat, "Linked"));
    // The target's folder holds one entry, so no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), fs::directory_iterator()),
              1); // no temporary file left
}

// ---- a running wineserver ----------------------------------------------------------------

TEST_F(RegistryStoreTest, WhileWineRunsListingWorksAndNothingIsWritten) {
    // Only binary values remain, and the trial-for-Premiere edition has no "qmat" yet.
    DropTextValues();
    AddEditionKeyWithoutMatrices();
    const std::string before = HiveText();
    const int lock = HoldServerLock();
    EXPECT_TRUE(Backend->ServerRunning());

    EXPECT_EQ(ListOk(true, false).size(), 4u);
    // Listing needs the missing key. Per the existing comment, it exists only in memory here,
    // since the hive text is checked as unchanged.
    EXPECT_TRUE(ListOk(false, true).empty()); // "qmat" exists for now, in memory only
    EXPECT_EQ(HiveText(), before);

    // With the lock held, an export is refused, and the message names the prefix.
    const std::string text = FailureAt(TStep::WriteValue, Write(false, true, "Mine", FlatTemplate));
    EXPECT_EQ(text.rfind("Unable to write registry key.\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("Wine is running for the prefix \"" + Prefix.string() + "\""),
              std::string::npos)
        << text;
    EXPECT_EQ(HiveText(), before);

    ::close(lock); // Wine ended
    EXPECT_FALSE(Backend->ServerRunning());
    EXPECT_TRUE(Write(false, true, "Mine", FlatTemplate).Ok());
    const TWineRegFile after = *TWineRegFile::Parse(HiveText()).File;
    EXPECT_EQ(after.Value(BetaPremiereKey + "\\qmat", "Mine")->Data, DataOf(FlatTemplate));
}

// A child process standing in for a wineserver until released. Everything the child needs is
// made before the fork: the child of a process with other threads may only make
// async-signal-safe calls (no allocation), and `become` makes only such calls.
class TStandInServer {
public:
    // Two pipes: the child reports through Ready whether become succeeded, and it blocks on
    // Release until the parent closes its write end.
    explicit TStandInServer(const std::function<bool()>& become) {
        EXPECT_EQ(::pipe(Ready), 0);
        EXPECT_EQ(::pipe(Release), 0);
        Child = ::fork();
        if (Child == 0) {
            ::close(Release[1]); // so that the parent closing its end ends the wait
            // The child runs become, writes 'y' or 'n', then waits. read returns 0 once every
            // write end of Release is closed.
            const char ok = become() ? 'y' : 'n';
            (void)!::write(Ready[1], &ok, 1);
            char done;
            (void)!::read(Release[0], &done, 1);
            ::_exit(0);
        }
        char ok = 0;
        EXPECT_EQ(::read(Ready[0], &ok, 1), 1);
        Started = ok == 'y';
    }
    TStandInServer(const TStandInServer&) = delete;
    TStandInServer& operator=(const TStandInServer&) = delete;
    // Reaps the child first. Release[1] is closed in Stop; the other ends are closed here.
    ~TStandInServer() {
        Stop();
        for (int fd : {Ready[0], Ready[1], Release[0]})
            ::close(fd);
    }
    // Ends the stand-in and reaps it.
    void Stop() {
        // A failed fork leaves Child at -1, and a finished Stop sets it to -1, so calling Stop
        // again does nothing.
        if (Child <= 0)
            return;
        ::close(Release[1]);
        int status = 0;
        ::waitpid(Child, &status, 0);
        Child = -1;
    }
    bool Started = false;

private:
    int Ready[2] = {-1, -1};
    int Release[2] = {-1, -1};
    pid_t Child = -1;
};

TEST_F(RegistryStoreTest, AServerInAnotherProcessIsSeenThroughItsLock) {
    const fs::path dir = ServerRoot / WineServerDirName(Prefix.string());
    fs::create_directories(dir);
    const std::string lockPath = (dir / "lock").string();
    // A classic F_SETLK lock belongs to the child process, so it conflicts with any check this
    // process makes.
    TStandInServer server([&lockPath] {
        // A process lock on byte 0, as the server takes it.
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
        struct flock region {};
        region.l_type = F_WRLCK;
        region.l_whence = SEEK_SET;
        region.l_len = 1;
        return ::fcntl(fd, F_SETLK, &region) == 0;
    });
    ASSERT_TRUE(server.Started);
    const std::string before = HiveText();
    EXPECT_TRUE(Backend->ServerRunning());
    EXPECT_NE(
        FailureAt(TStep::WriteValue, Write(true, false, "X", FlatTemplate)).find("Wine is running"),
        std::string::npos);
    EXPECT_EQ(HiveText(), before);

    // After the child is reaped, the lock is gone and writing works again.
    server.Stop();
    EXPECT_FALSE(Backend->ServerRunning());
    EXPECT_TRUE(Write(true, false, "X", FlatTemplate).Ok());
}

// A server started with a TMPDIR this process does not know keeps its lock where no root of
// ours points; it is found by the folder it works in.
TEST_F(RegistryStoreTest, AServerWorkingInThePrefixsServerFolderAnywhereIsSeen) {
    const fs::path dir = Root / "their-tmp" / "wine-Ab12Cd" / WineServerDirName(Prefix.string());
    fs::create_directories(dir);
    // The folder of some other prefix's server: a process working there must not count.
    const fs::path otherPrefixDir = Root / "their-tmp" / "server-1-2"; // another prefix's server
    fs::create_directories(otherPrefixDir);
    for (const bool ours : {false, true}) {
        SCOPED_TRACE(ours ? "this prefix" : "another prefix");
        const std::string cwd = (ours ? dir : otherPrefixDir).string();
        // The child's only act is to move its working directory into the folder.
        TStandInServer server([&cwd] { return ::chdir(cwd.c_str()) == 0; });
        ASSERT_TRUE(server.Started);
        const std::string before = HiveText();
        // Found only when the working directory is this prefix's server folder.
        EXPECT_EQ(Backend->CheckServer(), ours ? TServerCheck::Running : TServerCheck::NotRunning);
        if (!ours) {
            EXPECT_TRUE(Write(true, false, "X", FlatTemplate).Ok());
            continue;
        }
        EXPECT_NE(FailureAt(TStep::WriteValue, Write(true, false, "X", FlatTemplate))
                      .find("Wine is running for the prefix"),
                  std::string::npos);
        EXPECT_EQ(HiveText(), before);
        server.Stop();
        EXPECT_EQ(Backend->CheckServer(), TServerCheck::NotRunning);
    }
}

TEST_F(RegistryStoreTest, WhenTheProcessesCannotBeListedNothingIsWritten) {
    TWineRegistryOptions options;
    options.Prefix = Prefix.string();
    options.ServerRoots = std::vector<std::string>{ServerRoot.string()};
    // A process root that does not exist, so processes cannot be listed.
    options.ProcRoot = (Root / "no-proc").string();
    TWineRegistry blind(options);
    TRegistryStore store(blind);
    std::string why;
    // Unknown, with a reason that names the unusable path.
    EXPECT_EQ(blind.CheckServer(&why), TServerCheck::Unknown);
    EXPECT_NE(why.find("no-proc"), std::string::npos) << why;
    // An unknown state counts as running, so nothing gets written.
    EXPECT_TRUE(blind.ServerRunning());

    const std::string before = HiveText();
    const std::string text = FailureAt(
        TStep::WriteValue, store.Write(true, false, "X", FlatTemplate, [] { return false; }));
    EXPECT_NE(text.find("Cannot tell whether Wine is running for the prefix \"" + Prefix.string() +
                        "\" (cannot list the processes in"),
              std::string::npos)
        << text;
    EXPECT_EQ(HiveText(), before);
}

TEST(WineServerRoots, EveryPlaceABuildOfWineKeepsItsServerFolder) {
    char pattern[] = "/tmp/pellavo-roots-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path prefix = pattern;
    // A file named wineserver in the prefix, whose single line is a folder name; the roots built
    // from it are checked below.
    WriteFile(prefix / "wineserver", "wine-Zx81Qp\n");
    const char* saved = std::getenv("TMPDIR");
    // Copied, because the pointer from getenv may no longer be valid after setenv changes TMPDIR.
    const std::string savedTmp = saved ? saved : "";
    ::setenv("TMPDIR", "/var/their-tmp", 1);
    const std::vector<std::string> roots = DefaultWineServerRoots(prefix.string());
    // TMPDIR is restored right after the call, unset if it had no value, so other tests see the
    // environment unchanged.
    saved ? ::setenv("TMPDIR", savedTmp.c_str(), 1) : ::unsetenv("TMPDIR");
    fs::remove_all(prefix);
    const std::string uid = std::to_string(::getuid());
    // The uid-based folder under /tmp, plus the named folder under both TMPDIR and /tmp.
    for (const std::string& expected : std::vector<std::string>{
             "/tmp/.wine-" + uid, "/var/their-tmp/wine-Zx81Qp", "/tmp/wine-Zx81Qp"})
        EXPECT_NE(std::find(roots.begin(), roots.end(), expected), roots.end()) << expected;
}

TEST_F(RegistryStoreTest, AValueAnotherProgramSavesDuringTheSaveIsKept) {
    bool changed = false;
    SetAtomicWriteFaultForTesting([&](TAtomicWriteStep step) {
        // After the hive was read, before it is replaced: another program saves it.
        if (step == TAtomicWriteStep::Flush && !changed) {
            changed = true;
            EditHive([](TWineRegFile& hive) {
                hive.SetValue(RetailQmat, "Theirs", {RegType::Binary, "\x07"}, Moment);
            });
        }
        return std::string();
    });
    EXPECT_TRUE(Write(true, false, "Mine", FlatTemplate).Ok());
    ASSERT_TRUE(changed);
    const TWineParseResult parsed = TWineRegFile::Parse(HiveText());
    ASSERT_TRUE(parsed.File);
    // Both values are present, so the other program's save was not overwritten by the store's.
    EXPECT_TRUE(parsed.File->Value(RetailQmat, "Theirs"));
    EXPECT_TRUE(parsed.File->Value(RetailQmat, "Mine"));
}

TEST_F(RegistryStoreTest, TheServerLockIsHeldWhileTheHiveIsSaved) {
    TWineRegistryOptions options;
    options.Prefix = Prefix.string();
    options.ServerRoots = std::vector<std::string>{ServerRoot.string()};
    // A second back end on the same prefix and server root looks at the lock from outside the
    // store.
    const TWineRegistry observer(options);
    int saves = 0;
    bool heldDuringSave = false;
    SetAtomicWriteFaultForTesting([&](TAtomicWriteStep step) {
        if (step == TAtomicWriteStep::Rename) {
            ++saves;
            // Checked at the moment of replacement: the store holds the server lock while it
            // saves.
            heldDuringSave = observer.ServerRunning();
        }
        return std::string();
    });
    EXPECT_TRUE(Write(true, false, "Locked", FlatTemplate).Ok());
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(heldDuringSave);
    // The lock is released after the save, but the lock file stays in place.
    EXPECT_FALSE(observer.ServerRunning()); // released afterwards
    EXPECT_TRUE(fs::exists(ServerRoot / WineServerDirName(Prefix.string()) / "lock"));
}

} // namespace
} // namespace pellavo
