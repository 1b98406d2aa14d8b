// Files far larger than any program writes them: every reader gives its answer after reading a
// bounded part, or goes through the whole file once, or refuses it with a message. A reader
// that went back over the file per line or per key would not finish these.
#include "core/formats/DelimitedText.h"
#include "core/formats/IniDocument.h"
#include "core/stores/IniMatrixStore.h"
#include "core/formats/MatrixFile.h"
#include "core/stores/WineRegFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>

namespace pellavo {
namespace {

using testing::TTempDir;

// Hands on the bytes of another stream buffer and counts them.
class TCountingBuffer : public std::streambuf {
public:
    // Source is held by reference; whoever makes this buffer keeps Source alive as long as the
    // buffer is read.
    explicit TCountingBuffer(std::streambuf& source) : Source(source) {}
    [[nodiscard]] std::size_t Delivered() const { return Count; }

protected:
    // Called when the get area is used up: one sgetn pulls up to 4096 bytes from Source, counts
    // them and makes them the new get area. Count therefore includes read-ahead not yet consumed,
    // so Delivered can exceed what the reader used by up to 4095 bytes.
    int_type underflow() override {
        const std::streamsize got = Source.sgetn(Buffer.data(), Buffer.size());
        // sgetn gives 0 at the end of Source, which ends this stream too.
        if (got <= 0)
            return traits_type::eof();
        Count += static_cast<std::size_t>(got);
        setg(Buffer.data(), Buffer.data(), Buffer.data() + got);
        // to_int_type keeps a byte above 0x7F from being taken for eof.
        return traits_type::to_int_type(Buffer[0]);
    }

private:
    std::streambuf& Source;
    std::array<char, 4096> Buffer{};
    std::size_t Count = 0;
};

// A stream of `size` bytes made by repeating a pattern after a head, kept nowhere.
class TGeneratedBuffer : public std::streambuf {
public:
    // Chunk is the pattern repeated to at least 64 KiB so each underflow hands out a large run
    // without copying; the pattern "1 2 3 " of 6 bytes repeats 10923 times, giving 65538 bytes.
    TGeneratedBuffer(std::string head, std::string pattern, std::size_t size)
        : Head(std::move(head)), Size(size) {
        while (Chunk.size() < 64 * 1024)
            Chunk += pattern;
    }
    [[nodiscard]] std::size_t Delivered() const { return Pos; }

protected:
    // Each call hands out the rest of Head, or one whole Chunk, cut short at Size. Pos moves by
    // the whole amount handed out, so Delivered counts bytes given to the stream, at most Size,
    // not bytes the reader used.
    int_type underflow() override {
        if (Pos >= Size)
            return traits_type::eof();
        std::string& source = Pos < Head.size() ? Head : Chunk;
        // After Head the offset wraps in Chunk. With an empty Head and the 65538-byte Chunk above,
        // the second call has Pos 65538 and offset 0, so the pattern continues without a seam.
        const std::size_t offset = Pos < Head.size() ? Pos : (Pos - Head.size()) % Chunk.size();
        const std::size_t n = std::min(source.size() - offset, Size - Pos);
        // The get area points straight into Head or Chunk; neither string is changed after
        // construction, so the pointers stay valid while the stream reads.
        setg(source.data() + offset, source.data() + offset, source.data() + offset + n);
        Pos += n;
        return traits_type::to_int_type(source[offset]);
    }

private:
    std::string Head;
    std::string Chunk;
    std::size_t Size;
    std::size_t Pos = 0;
};

constexpr std::size_t MB = 1024 * 1024;

// The pair as FormatDelimitedPair writes it with the default layout; the tests below put filler or
// nothing after it.
std::string EightLineText(const TMatrixPair& pair) {
    return FormatDelimitedPair(pair, TDelimitedLayout{});
}

// Positions hold 1, 2, 3 and on, so a number read into the wrong place makes the pair compare
// unequal.
TMatrixPair CountingPair() {
    TMatrixPair pair{};
    for (std::size_t i = 0; i < pair.size(); ++i)
        pair[i] = static_cast<std::uint8_t>(i + 1);
    return pair;
}

// ---- delimited text --------------------------------------------------------------------

TEST(HugeDelimitedText, AFileOf200MBIsReadOnlyAsFarAsItsSixteenthRow) {
    TTempDir dir;
    const std::string path = dir.File("huge.csv");
    {
        std::ofstream out(path, std::ios::binary);
        out << EightLineText(CountingPair());
        const std::string filler(MB, '7'); // one endless field of digits after the rows
        for (int i = 0; i < 200; ++i)
            out << filler;
    }
    // Confirms the file really passes 200 MB, so the bound on delivered bytes below means
    // something.
    ASSERT_GT(std::filesystem::file_size(path), 200 * MB);

    std::filebuf file;
    ASSERT_TRUE(file.open(path, std::ios::in | std::ios::binary));
    // The counter sits between the file and the stream; a bound of 1 MB allows read-ahead but
    // fails if the reader went on through the filler.
    TCountingBuffer counted(file);
    std::istream in(&counted);
    const TDelimitedReadResult read = ReadDelimitedPair(in, DefaultSeparators());
    ASSERT_TRUE(read.Ok) << read.Error;
    EXPECT_EQ(read.Pair, CountingPair());
    EXPECT_LE(counted.Delivered(), MB);

    // The path-based reader must give the same pair from the same file.
    const TDelimitedReadResult fromFile = ReadDelimitedFile(path, DefaultSeparators());
    ASSERT_TRUE(fromFile.Ok) << fromFile.Error;
    EXPECT_EQ(fromFile.Pair, CountingPair());
}

// Input that never makes sixteen rows has to be read to its end, in one pass; a field of any
// length is judged as it streams by.
TEST(HugeDelimitedText, EndlessLinesAndFieldsAreReadThroughOnceAndRefused) {
    struct TCase {
        const char* Name;
        std::string Head;
        std::string Pattern;
        const char* Error;
    };
    // The 48 MB after each head: a pattern without a line end makes one line, reported as 1 row;
    // lines of seven numbers count as no rows; a quote opened after one full row of eight runs to
    // the end, leaving 1 row; and the eighth field of the first row is a run of 9s to the end,
    // refused with its row and field.
    const TCase cases[] = {
        {"OneLineWithoutEnd", "", "1 2 3 ", "Only 1 rows of numbers found."},
        {"EndlessEighthField", "1 2 3 4 5 6 7 ", "9", "Field 8 of row 1 is not a number."},
        {"ShortLinesOnly", "", "1 2 3 4 5 6 7\r\n", "Only 0 rows of numbers found."},
        {"EndlessQuote", "1 2 3 4 5 6 7 8\n\"", "1 2,3;", "Only 1 rows of numbers found."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::size_t size = 48 * MB;
        TGeneratedBuffer generated(c.Head, c.Pattern, size);
        std::istream in(&generated);
        const TDelimitedReadResult read = ReadDelimitedPair(in, DefaultSeparators());
        EXPECT_FALSE(read.Ok);
        EXPECT_EQ(read.Error, c.Error);
        // Delivered cannot pass Size, so equality shows the reader went to the end of the stream
        // before refusing it, not that it gave up early.
        EXPECT_EQ(generated.Delivered(), size);
    }
}

// ---- matrix files ----------------------------------------------------------------------

TEST(HugeMatrixFile, OnlyTheFirstBlockOfAnyFileIsRead) {
    TTempDir dir;
    const std::string sparse = dir.File("sparse.xcm");
    {
        std::ofstream out(sparse, std::ios::binary);
        // Exactly one block of 0x11 bytes; the resize below extends the file with zeros.
        out << std::string(PairSize, '\x11');
    }
    std::filesystem::resize_file(sparse, 200 * MB); // the rest reads as zeros
    TMatrixPair pair{};
    const TMatrixReadResult read = ReadMatrixBlock(sparse, pair);
    EXPECT_TRUE(read.Ok) << read.Error;
    // BytesRead equal to PairSize shows one block was read from a 200 MB file.
    EXPECT_EQ(read.BytesRead, PairSize);
    EXPECT_TRUE(std::all_of(pair.begin(), pair.end(), [](std::uint8_t b) { return b == 0x11; }));

    // A device that never ends and a folder are not matrix files: both are refused unread.
    TMatrixPair endless{};
    // Filled with 5 before the two refused reads, so the comparison with untouched at the end
    // shows a refused read leaves the output pair as it was.
    endless.fill(5);
    const TMatrixReadResult zero = ReadMatrixBlock("/dev/zero", endless);
    EXPECT_FALSE(zero.Ok);
    EXPECT_EQ(zero.Error, "Not a regular file: a device");
    const TMatrixReadResult folder = ReadMatrixBlock(dir.Path.string(), endless);
    EXPECT_FALSE(folder.Ok);
    EXPECT_FALSE(folder.Error.empty());
    TMatrixPair untouched{};
    untouched.fill(5);
    EXPECT_EQ(endless, untouched);
}

// ---- INI files -------------------------------------------------------------------------

TEST(HugeIniFile, AMillionKeysLoadAndEditLikeAFew) {
    TTempDir dir;
    const std::string path = dir.File("million.ini");
    {
        std::ofstream out(path, std::ios::binary);
        // CR LF lines with a million keys in one section, then a list section with one entry.
        out << "[Big]\r\n";
        for (int k = 0; k < 1000000; ++k)
            out << "Key" << k << '=' << k * 7 << "\r\n";
        out << "[Tools.QuantizeMatrix]\r\nCount=1\r\nName0=\"Only\"\r\n";
    }
    const TIniLoadResult loaded = LoadIniFile(path);
    ASSERT_TRUE(loaded.Ok) << loaded.Error;
    TIniDocument document = loaded.Document;
    EXPECT_EQ(document.Keys("big").size(), 1000000u);
    // Section and key names differ in case from the file; the value is 999999 × 7 = 6999993.
    EXPECT_EQ(document.Value("BIG", "key999999"), "6999993");

    const TIniPlanResult plan = PlanIniWrite(document, "Only");
    ASSERT_TRUE(plan.Plan) << plan.Error;
    // Only the list section is rewritten; the million keys must come through it unchanged.
    ApplyIniWrite(document, *plan.Plan, FlatTemplate);
    const TIniDocument reread(document.Content());
    EXPECT_EQ(reread.Keys("Big").size(), 1000000u);
    // 500000 × 7 = 3500000, a key from the middle of the section.
    EXPECT_EQ(reread.Value("Big", "Key500000"), "3500000");
    const TIniEntriesResult entries = ReadIniEntries(reread);
    ASSERT_EQ(entries.Entries.size(), 1u);
    EXPECT_EQ(entries.Entries[0].Pair, FlatTemplate);
}

// One list entry per section header, the list's section repeated between many others: every
// lookup has to find its key without going through all the sections.
TEST(HugeIniFile, AListSpreadOverManySectionsReadsInOnePass) {
    constexpr int entries = 60000;
    // The count stands in the first list section; each entry's keys come later, in repeated
    // sections.
    std::string text = "[Tools.QuantizeMatrix]\nCount=" + std::to_string(entries) + "\n";
    for (int k = 0; k < entries; ++k) {
        // Each decoy section holds a key of the same name as the entry's Name key, so a lookup
        // that ignored the section would read "decoy".
        text += "[Other" + std::to_string(k) + "]\nName" + std::to_string(k) + "=decoy\n";
        // The list section reappears in lower case between the decoys; its keys must be found as
        // part of the one section.
        text += "[tools.quantizematrix]\nName" + std::to_string(k) + "=\"E" + std::to_string(k) +
                "\"\nIntra" + std::to_string(k) + "_0=" + std::to_string(k % 256) +
                " 1 1 1 1 1 1 1\n";
    }
    const TIniDocument document(text);
    const TIniEntriesResult read = ReadIniEntries(document);
    ASSERT_FALSE(read.Error) << *read.Error;
    ASSERT_EQ(read.Entries.size(), static_cast<std::size_t>(entries));
    EXPECT_EQ(read.Entries.back().Name, "E" + std::to_string(entries - 1));
    // (60000 − 1) % 256 = 95, the first number of the last entry's Intra line.
    EXPECT_EQ(read.Entries.back().Pair[0], (entries - 1) % 256);
    EXPECT_EQ(read.Entries.back().Pair[InterOffset], 16);
    // A decoy section is still found by its own name, with the key in another case.
    EXPECT_EQ(document.Value("Other59999", "name59999"), "decoy");
}

TEST(HugeIniFile, AFileOverTheLimitIsRefusedWithAMessage) {
    TTempDir dir;
    const std::string path = dir.File("TMPGEnc.ini");
    {
        std::ofstream out(path, std::ios::binary);
        out << "[Tools.QuantizeMatrix]\r\nCount=1\r\n";
    }
    // One byte over the limit; the zeros added after the text would load if the size were allowed.
    std::filesystem::resize_file(path, MaxIniFileSize + 1);
    const TIniLoadResult loaded = LoadIniFile(path);
    EXPECT_FALSE(loaded.Ok);
    EXPECT_NE(loaded.Error.find("larger than an INI file can be"), std::string::npos)
        << loaded.Error;

    // A file of exactly MaxIniFileSize loads, so the limit itself is allowed.
    std::filesystem::resize_file(path, MaxIniFileSize);
    EXPECT_TRUE(LoadIniFile(path).Ok);
}

// ---- Wine's user.reg -------------------------------------------------------------------

std::string WineFile(const std::string& body) {
    // The header, a comment line and an #arch line come before the body; each body starts with a
    // blank line before its first key.
    return std::string(WineRegistryHeader) + "\n;; All keys relative to REGISTRY\\\\User\n\n" +
           "#arch=win64\n" + body;
}

TWineRegFile ParseWine(const std::string& text) {
    TWineParseResult parsed = TWineRegFile::Parse(text);
    EXPECT_TRUE(parsed.File) << parsed.Error;
    return std::move(*parsed.File);
}

const TWineValue Flat{3, std::string(FlatTemplate.begin(), FlatTemplate.end())};

TEST(HugeWineRegistry, AKeyPathOf10MBAndMillionsOfLevels) {
    std::string path = "Software";
    std::string escaped = path;
    // Each step adds "\Level" to the path and "\\Level" to its escaped form in the file, since key
    // lines double their backslashes; reaching 10 MB takes about 1.75 million levels.
    while (path.size() < 10 * MB) {
        path += "\\Level";
        escaped += "\\\\Level";
    }
    TWineRegFile file = ParseWine(WineFile("\n[" + escaped + "] 1\n#time=1\n\"a\"=dword:1\n"));
    // An ancestor of the deep key counts as existing, found without regard to case.
    EXPECT_TRUE(file.KeyExists("software\\LEVEL"));
    EXPECT_TRUE(file.KeyExists(path));
    // One level below the deepest key does not exist.
    EXPECT_FALSE(file.KeyExists(path + "\\Level"));
    file.SetValue(path, "Flat", Flat, {1700000000, 0});
    const TWineRegFile again = ParseWine(file.Text());
    EXPECT_EQ(again.Value(path, "Flat")->Data, Flat.Data);
    // The value already there survives the rewrite; dword:1 is stored as four little-endian bytes.
    EXPECT_EQ(again.Value(path, "a")->Data, std::string("\1\0\0\0", 4));
}

TEST(HugeWineRegistry, ValueLinesOf10MB) {
    const std::string longText(10 * MB, 'x');
    std::string hexLine;
    hexLine.reserve(30 * MB);
    // Three million "ab," plus "cd" make a hex value of 3 MB + 1 bytes.
    for (std::size_t i = 0; i < 3 * MB; ++i)
        hexLine += "ab,";
    hexLine += "cd";
    const std::string text = WineFile("\n[Software\\\\Big] 1\n#time=1\n\"Hex\"=hex:" + hexLine +
                                      "\n\"Text\"=\"" + longText + "\"\n\"Z\"=dword:7\n");
    TWineRegFile file = ParseWine(text);
    EXPECT_EQ(file.Text(), text);
    file.SetValue("Software\\Big", "Flat", Flat, {1700000000, 0});
    const TWineRegFile again = ParseWine(file.Text());
    const auto values = again.Values("Software\\Big");
    ASSERT_EQ(values.size(), 4u);
    // The new value is placed first among the key's values.
    EXPECT_EQ(values[0].Name, "Flat");
    EXPECT_EQ(values[1].Value.Data.size(), 3 * MB + 1);
    // The string is stored as UTF-16 with its terminating NUL: 2 × (10 MB + 1) bytes.
    EXPECT_EQ(values[2].Value.Data.size(), 2 * (10 * MB + 1));
    EXPECT_EQ(values[3].Value.Data, std::string("\7\0\0\0", 4));
}

// Lines that start like a typed value but never close the type: each is given up at its own
// line end, not after a search through the rest of the file.
TEST(HugeWineRegistry, ManyUnclosedTypesAreEachGivenUpAtTheirLine) {
    std::string body = "\n[Software\\\\Odd] 1\n#time=1\n";
    // Each line starts a typed value with str(2 but has no closing parenthesis.
    for (int i = 0; i < 200000; ++i)
        body += "\"v" + std::to_string(i) + "\"=str(2\n";
    body += "\"ok\"=dword:00000001\n";
    // The only closing parenthesis after the broken lines is in this far key's str(2), behind many
    // blank bytes, so a search past each line end would reach it only after crossing all the lines
    // between.
    body += "\n[Software\\\\Far] 1\n#time=1\n\"w\"=str(2):\"(\"" + std::string(4 * MB, ' ') + "\n";
    TWineRegFile file = ParseWine(WineFile(body));
    const auto values = file.Values("Software\\Odd");
    // None of the broken lines counts as a value; only "ok" is read.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].Name, "ok");
    file.SetValue("Software\\Odd", "v7", Flat, {1700000000, 0});
    // Setting v7 adds one value beside ok, so the broken line of the same name is not read as a
    // value before or after the write.
    EXPECT_EQ(ParseWine(file.Text()).Values("Software\\Odd").size(), 2u);
}

} // namespace
} // namespace pellavo
