/*
 * Reads and writes matrix pairs as delimited text. TFieldTracker decides, character by character,
 * where fields start and end, with quotes and separators. SplitFields uses it on one line, and
 * TRowCollector uses it on a stream. The collector scans the first eight fields of each line into
 * numbers and keeps lines of eight or more fields as rows. It stops after sixteen rows or at the
 * first row with a bad field. FormatDelimitedPair writes the reverse, in eight-line or one-line
 * layout.
 */
#include "core/formats/DelimitedText.h"

#include "core/io/FileAccess.h"
#include "core/text/NumberParse.h"

#include <array>
#include <istream>

namespace pellavo {

namespace {
constexpr std::size_t RowsPerPair = 16;
constexpr std::size_t FieldsPerRow = 8;

// Follows the field rules of a line one character at a time.
class TFieldTracker {
public:
    enum class TRole { Gap, FieldStart, FieldChar };

    explicit TFieldTracker(const SeparatorSet& separators) : Separators(separators) {}

    // Each character gets a role. Inside a quoted stretch, separators are field characters until
    // the same quote comes back. For example, 'a b' 7 gives two fields, 'a b' and 7.
    TRole Feed(char c) {
        if (!InField) {
            if (EndsField(c))
                return TRole::Gap;
            InField = true;
            Quote = IsQuote(c) ? c : '\0';
            return TRole::FieldStart;
        }
        if (Quote != '\0') {
            if (c == Quote)
                Quote = '\0';
            return TRole::FieldChar;
        }
        if (IsQuote(c)) {
            Quote = c;
            return TRole::FieldChar;
        }
        if (EndsField(c)) {
            InField = false;
            return TRole::Gap;
        }
        return TRole::FieldChar;
    }

    // Resets the quote too, so an unclosed quote never carries over into the next line.
    void NewLine() {
        InField = false;
        Quote = '\0';
    }

private:
    const SeparatorSet& Separators;
    bool InField = false;
    char Quote = '\0';

    static bool IsQuote(char c) { return c == '\'' || c == '"'; }
    bool EndsField(char c) const { return c == '\r' || c == '\n' || Separators.Contains(c); }
};

// Collects the rows of the pair from a stream of characters.
class TRowCollector {
public:
    explicit TRowCollector(const SeparatorSet& separators) : Tracker(separators) {}

    // False once the reading has to stop (sixteen rows found, or a row failed).
    bool Feed(char c) {
        // LF is taken here before the tracker sees it; a CR reaches the tracker and just ends a
        // field.
        if (c == '\n')
            return EndLine();
        // Set for separators and CR too, so a final line of blanks still goes through EndLine,
        // which passes over it.
        LineHasText = true;
        switch (Tracker.Feed(c)) {
        case TFieldTracker::TRole::Gap:
            return true;
        case TFieldTracker::TRole::FieldStart:
            // Only the first eight fields are scanned; later ones are counted, which still makes
            // the line a row.
            if (Fields < FieldsPerRow)
                Scanners[Fields].Reset();
            ++Fields;
            break;
        case TFieldTracker::TRole::FieldChar:
            break;
        }
        // Fields is at least 1 here, because a field character always follows a FieldStart on the
        // same line.
        if (Fields <= FieldsPerRow)
            Scanners[Fields - 1].Feed(c);
        return true;
    }

    // The end of the input: a last line without a line end still counts.
    void Finish() {
        // Not called after Feed returned false, and guarded so it cannot add a row after a failure
        // or past the sixteenth.
        if (LineHasText && !Failed && Rows < RowsPerPair)
            EndLine();
    }

    [[nodiscard]] TDelimitedReadResult Result() const {
        TDelimitedReadResult result;
        if (Failed) {
            // The failing row was never counted, so Rows + 1 names it. A bad third field in the
            // fifth row gives "Field 3 of row 5".
            result.Error = "Field " + std::to_string(FailedField + 1) + " of row " +
                           std::to_string(Rows + 1) + " is not a number.";
        } else if (Rows < RowsPerPair) {
            result.Error = "Only " + std::to_string(Rows) + " rows of numbers found.";
        } else {
            result.Ok = true;
            result.Pair = Pair;
        }
        return result;
    }

private:
    TFieldTracker Tracker;
    std::array<TNumberScanner, FieldsPerRow> Scanners{};
    std::size_t Fields = 0;
    bool LineHasText = false;
    std::size_t Rows = 0;
    bool Failed = false;
    std::size_t FailedField = 0;
    TMatrixPair Pair{};

    bool EndLine() {
        // Lines with fewer than eight fields are passed over without checking their numbers.
        const bool isRow = Fields >= FieldsPerRow;
        Fields = 0;
        LineHasText = false;
        Tracker.NewLine();
        if (!isRow)
            return true;
        for (std::size_t column = 0; column < FieldsPerRow; ++column) {
            const auto number = Scanners[column].Result();
            if (!number) {
                Failed = true;
                FailedField = column;
                return false;
            }
            // Only the low eight bits are kept, so 300 is stored as 44.
            Pair[Rows * FieldsPerRow + column] = LowByte(*number);
        }
        // Returns false once the sixteenth row is stored, which stops the reading.
        return ++Rows < RowsPerPair;
    }
};
} // namespace

SeparatorSet DefaultSeparators() {
    return SeparatorSet{' ', '\t', ',', ';'};
}

std::vector<std::string_view> SplitFields(std::string_view line, const SeparatorSet& separators) {
    std::vector<std::string_view> fields;
    TFieldTracker tracker(separators);
    std::size_t start = 0;
    bool inField = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        switch (tracker.Feed(line[i])) {
        case TFieldTracker::TRole::FieldStart:
            start = i;
            inField = true;
            break;
        case TFieldTracker::TRole::Gap:
            if (inField)
                fields.push_back(line.substr(start, i - start));
            inField = false;
            break;
        case TFieldTracker::TRole::FieldChar:
            break;
        }
    }
    if (inField)
        fields.push_back(line.substr(start));
    return fields;
}

// When the last read is partial it still returns its bytes through gcount, and the loop then ends
// on the stream's failure state.
TDelimitedReadResult ReadDelimitedPair(std::istream& in, const SeparatorSet& separators) {
    TRowCollector rows(separators);
    std::array<char, 64 * 1024> buffer{};
    bool goOn = true;
    while (goOn && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < got && goOn; ++i)
            goOn = rows.Feed(buffer[i]);
    }
    // A read error counts only if the sixteen rows were not already found.
    if (goOn && in.bad())
        return {false, {}, "The file could not be read."};
    if (goOn)
        rows.Finish();
    return rows.Result();
}

TDelimitedReadResult ReadDelimitedFile(const std::string& path, const SeparatorSet& separators) {
    TRowCollector rows(separators);
    std::size_t seen = 0;
    bool goOn = true;
    // Returning false from the callback stops the file reading. seen counts whole pieces, so the
    // scan ends at the first piece that reaches the limit.
    const TFileReadResult file = ReadRegularFileInPieces(path, [&](std::string_view piece) {
        for (std::size_t i = 0; i < piece.size() && goOn; ++i)
            goOn = rows.Feed(piece[i]);
        seen += piece.size();
        return goOn && seen < MaxDelimitedFileScan;
    });
    if (!file.Ok)
        return {false, {}, file.Error};
    // If the sixteenth row came in the last piece, goOn is false and the pair is returned rather
    // than this error.
    if (goOn && seen >= MaxDelimitedFileScan)
        return {false, {}, "No pair of matrices in the first 64 MB of the file."};
    if (goOn)
        rows.Finish();
    return rows.Result();
}

namespace {
// Align pads to three characters: 7 becomes "  7", and 255 is unchanged.
void AppendNumber(std::string& out, std::uint8_t value, bool align) {
    const std::string digits = std::to_string(value);
    if (align && digits.size() < 3)
        out.append(3 - digits.size(), ' ');
    out += digits;
}

// Row r of one matrix: eight numbers with the separator between them.
void AppendRow(std::string& out, const TMatrixPair& pair, std::size_t offset, int row,
               const TDelimitedLayout& layout) {
    for (int column = 0; column < 8; ++column) {
        if (column > 0)
            out += layout.Separator;
        // The offset picks the matrix in the pair; CellIndex places row and column inside it.
        AppendNumber(out, pair[offset + CellIndex(row, column)], layout.Align);
    }
}

void AppendMatrix(std::string& out, const TMatrixPair& pair, std::size_t offset,
                  const TDelimitedLayout& layout) {
    for (int row = 0; row < 8; ++row) {
        // In one-line layout the separator joins the rows too, giving 64 numbers on one line.
        if (layout.OneLine && row > 0)
            out += layout.Separator;
        AppendRow(out, pair, offset, row, layout);
        if (!layout.OneLine)
            out += "\r\n";
    }
}
} // namespace

std::string FormatDelimitedPair(const TMatrixPair& pair, const TDelimitedLayout& layout) {
    std::string out;
    if (layout.OneLine)
        out += layout.IntraPrefix;
    AppendMatrix(out, pair, IntraOffset, layout);
    out += "\r\n"; // the empty line, or the end of the intra line
    if (layout.OneLine)
        out += layout.InterPrefix;
    AppendMatrix(out, pair, InterOffset, layout);
    return out;
}

} // namespace pellavo
