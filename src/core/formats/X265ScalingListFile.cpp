// x265 (3.5): what ScalingList::parseScalingList does, so that a file reads here exactly when x265
// takes it. It reads the file once, top to bottom: for each list in a fixed order it reads on
// with fgets() until a line holds the list's name, then fscanf("%d,") its values from the next
// line on; a 16x16 or 32x32 list's DC value the same way, after its values, from the line
// holding "NAME_DC". A list before the one x265 looks for is passed over, so one out of that
// order is missing to it. Any missing name or value stops it ("can't read matrix", "can't read
// DC") and it encodes nothing. It checks no
// value: a 0 makes it divide by zero, and a value outside 1..255 is quantised with as it is
// but written into the stream modulo 256. The 32x32 chroma lists are never read: they are the
// 16x16 ones.

#include "core/formats/EncoderFormatParts.h"
#include "core/streams/HevcParameterSets.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace pellavo {

using namespace encoder_text;

namespace {

constexpr std::size_t X265LineBuffer = 1024;

struct TX265Source {
    std::string_view Text;
    std::vector<TFgetsPiece> Pieces;
};

// The text as x265's search compares it: case and underscores aside.
std::string Folded(std::string_view word) {
    std::string folded;
    for (const char c : word)
        if (c != '_')
            folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return folded;
}

// The first word that is `name` but for case or underscores, and its line.
std::string X265LookAlike(const TX265Source& source, const std::string& name) {
    const std::string wanted = Folded(name);
    for (const TFgetsPiece& piece : source.Pieces) {
        std::size_t i = 0;
        while (i < piece.Text.size()) {
            const std::size_t begin = i;
            while (
                i < piece.Text.size() &&
                (std::isalnum(static_cast<unsigned char>(piece.Text[i])) || piece.Text[i] == '_'))
                ++i;
            const std::string_view word = piece.Text.substr(begin, i - begin);
            if (!word.empty() && word != name && Folded(word) == wanted)
                return " (" +
                       AtLine(piece.Line, Quoted(word),
                              "not a list name; x265 takes them in capitals, exactly") +
                       ")";
            i += word.empty();
        }
    }
    return {};
}

// Reads on with fgets() from `at` until a piece holds `name`: where fscanf() starts after it, or
// nothing when the text ends first.
std::optional<std::size_t> X265FindName(const TX265Source& source, std::size_t at,
                                        const std::string& name) {
    const std::string_view text = source.Text;
    while (at < text.size()) {
        const std::size_t feed = text.find('\n', at);
        const std::size_t end = std::min(feed == std::string_view::npos ? text.size() : feed + 1,
                                         at + X265LineBuffer - 1);
        const std::string_view piece = text.substr(at, end - at);
        if (piece.substr(0, piece.find('\0')).find(name) != std::string_view::npos)
            return end;
        at = end;
    }
    return std::nullopt;
}

// Why x265 finds no `name` below `at`: it is not there, or stands above, out of x265's order.
std::string X265Missing(const TX265Source& source, std::size_t at, const std::string& name,
                        const char* what) {
    const std::string stops =
        std::string("; x265 stops there (\"can't read ") + what + "\") and encodes nothing";
    if (X265FindName(source, 0, name))
        return name + " is missing below line " + std::to_string(LineAt(source.Text, at)) +
               ", where x265 looks for it: it reads the lists one after another in a fixed "
               "order (see a file written for x265), each below the one before" +
               stops;
    return name + " is missing" + X265LookAlike(source, name) + stops;
}

// What x265 does with a value it reads: a problem text, or empty for 1..255.
std::string X265ValueProblem(std::string_view digits, bool negative) {
    const std::string_view significant =
        digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (significant.size() > 9)
        return std::string(negative ? "-" : "") + Quoted(significant) +
               " is outside 1..255; x265 would not carry it into the stream as it is";
    const long long value = (negative ? -1 : 1) * std::stoll(std::string(significant));
    if (value >= 1 && value <= 255)
        return {};
    if (value == 0)
        return "0 is outside 1..255; x265 would crash on it (a division by zero)";
    const long long written = (value % 256 + 256) % 256;
    return std::to_string(value) + " is outside 1..255; x265 would quantise with " +
           std::to_string(value) + " but write " + std::to_string(written) +
           " into the stream (modulo 256), so decoders would use " + std::to_string(written);
}

// Reads `count` values as fscanf("%d,") does from `at`, and moves `at` past them; the error, or
// empty.
std::string X265ReadValues(const TX265Source& source, std::size_t& at, const std::string& name,
                           std::size_t count, std::uint8_t* values) {
    const std::string_view text = source.Text;
    const std::string stops = "; x265 stops there (\"can't read " +
                              std::string(count == 1 ? "DC" : "matrix") + "\") and encodes nothing";
    for (std::size_t i = 0; i < count; ++i) {
        while (at < text.size() && IsWhiteSpace(text[at]))
            ++at;
        const std::size_t begin = at;
        const bool negative = at < text.size() && text[at] == '-';
        at += at < text.size() && (text[at] == '-' || text[at] == '+');
        const std::size_t digits = at;
        while (at < text.size() && IsDigit(text[at]))
            ++at;
        const std::string field = name + (count == 1 ? "" : " value " + std::to_string(i + 1));
        if (at == digits) {
            if (begin >= text.size())
                return AtLine(LineAt(text, text.size()), name,
                              (count == 1 ? std::string("no value follows")
                                          : std::to_string(i) + " values; the list takes " +
                                                std::to_string(count)) +
                                  stops);
            const std::string_view rest =
                text.substr(begin, text.find_first_of(" \t\r\n,", begin) - begin);
            return AtLine(LineAt(text, begin), field, Quoted(rest) + " is not a number" + stops);
        }
        if (std::string problem = X265ValueProblem(text.substr(digits, at - digits), negative);
            !problem.empty())
            return AtLine(LineAt(text, begin), field, problem);
        values[i] =
            static_cast<std::uint8_t>(std::stoi(std::string(text.substr(digits, at - digits))));
        at += at < text.size() && text[at] == ',';
    }
    return {};
}

// The lists in the order x265 reads them; the error, or empty.
std::string X265ReadLists(const TX265Source& source, hevc::TScalingLists& lists) {
    std::size_t at = 0;
    for (std::size_t sizeId = 0; sizeId < hevc::SizeCount; ++sizeId)
        for (std::size_t matrixId = 0; matrixId < hevc::ListCount;
             matrixId += sizeId == 3 ? 3 : 1) {
            const std::string name = hevc::ListName(sizeId, matrixId);
            const std::size_t side = hevc::ListSide(sizeId);
            std::uint8_t values[64] = {};
            const std::optional<std::size_t> listAt = X265FindName(source, at, name);
            if (!listAt)
                return X265Missing(source, at, name, "matrix");
            at = *listAt;
            if (std::string error = X265ReadValues(source, at, name, side * side, values);
                !error.empty())
                return error;
            std::copy_n(values, side * side, lists.Values[sizeId][matrixId].begin());
            if (!hevc::HasDc(sizeId))
                continue;
            const std::string dcName = name + "_DC";
            const std::optional<std::size_t> dcAt = X265FindName(source, at, dcName);
            if (!dcAt)
                return X265Missing(source, at, dcName, "DC");
            at = *dcAt;
            if (std::string error = X265ReadValues(source, at, dcName, 1, values); !error.empty())
                return error;
            lists.Dc[sizeId][matrixId] = values[0];
        }
    return {};
}

// What of the file the pair does not keep: every list and DC value that differs from what the
// x265 form writes for the pair read from it.
std::vector<std::string> X265DroppedNotes(const hevc::TScalingLists& read,
                                          const TMatrixPair& pair) {
    const hevc::TScalingLists kept = hevc::ListsOfPair(pair);
    std::vector<std::string> small, large, chroma, dc;
    for (std::size_t sizeId = 0; sizeId < hevc::SizeCount; ++sizeId)
        for (std::size_t matrixId = 0; matrixId < hevc::ListCount; ++matrixId) {
            if (!hevc::IsCoded(sizeId, matrixId))
                continue;
            const std::string name = hevc::ListName(sizeId, matrixId);
            if (read.Values[sizeId][matrixId] != kept.Values[sizeId][matrixId])
                (sizeId == 0 ? small : matrixId % 3 != 0 ? chroma : large).push_back(name);
            if (hevc::HasDc(sizeId) && read.Dc[sizeId][matrixId] != kept.Dc[sizeId][matrixId])
                dc.push_back(name + "_DC " + std::to_string(read.Dc[sizeId][matrixId]));
        }
    std::vector<std::string> notes;
    if (!small.empty())
        notes.push_back("dropped " + JoinNames(small) +
                        ": 4x4 lists other than the pair's (its 8x8 values at even rows and "
                        "columns)");
    if (!large.empty())
        notes.push_back("dropped " + JoinNames(large) +
                        ": luma lists that differ from the 8x8 ones, which make the pair");
    if (!chroma.empty())
        notes.push_back("dropped " + JoinNames(chroma) +
                        ": chroma lists that differ from the luma list of their size");
    if (!dc.empty())
        notes.push_back("dropped " + JoinNames(dc) +
                        ": DC values that differ from the pair's (0,0) value");
    return notes;
}

// An x265 file names lists of sizes that x264's file has not.
bool LooksLikeX265(std::string_view text) {
    const std::string upper = Folded(text);
    for (const char* size : {"INTRA16X16", "INTER16X16", "INTRA32X32", "INTER32X32"})
        if (upper.find(size) != std::string::npos)
            return true;
    return false;
}

} // namespace

TImportedPair ParseX265ScalingList(std::string_view text) {
    TImportedPair result;
    result.Format = "x265";
    result.Recognised = LooksLikeX265(text);
    if (!result.Recognised) {
        result.Error = "no list of 16x16 or 32x32 such as INTRA16X16_LUMA";
        return result;
    }
    const TX265Source source{text, FgetsPieces(text, X265LineBuffer)};
    hevc::TScalingLists lists;
    if (std::string error = X265ReadLists(source, lists); !error.empty())
        return Failed(std::move(error), "x265");
    const TMatrix& intra = lists.Values[1][hevc::IntraLuma];
    const TMatrix& inter = lists.Values[1][hevc::InterLuma];
    std::copy(intra.begin(), intra.end(), result.Pair.begin() + IntraOffset);
    std::copy(inter.begin(), inter.end(), result.Pair.begin() + InterOffset);
    result.Notes = X265DroppedNotes(lists, result.Pair);
    result.Ok = true;
    return result;
}

std::string FormatX265ScalingList(const TMatrixPair& pair) {
    const hevc::TScalingLists lists = hevc::ListsOfPair(EncoderPair(pair, TMatrixFormat::X265));
    std::string out = "# x265 --scaling-list NAME, or ffmpeg -x265-params scaling-list=NAME: the "
                      "pair's 8x8 lists\n# for every size and component, DC its (0,0) value; "
                      "4x4 its values at even rows and columns\n";
    for (std::size_t sizeId = 0; sizeId < hevc::SizeCount; ++sizeId)
        for (std::size_t matrixId = 0; matrixId < hevc::ListCount; ++matrixId) {
            const std::string name = hevc::ListName(sizeId, matrixId);
            out += "\n" + name + " =\n" +
                   ListRows(lists.Values[sizeId][matrixId].data(), hevc::ListSide(sizeId));
            if (hevc::HasDc(sizeId))
                out += "\n" + name + "_DC =\n" + std::to_string(lists.Dc[sizeId][matrixId]) + "\n";
        }
    return out;
}

} // namespace pellavo
