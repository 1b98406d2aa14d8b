// x264: what its CQM parser does, step by step, so that a file reads here exactly when x264
// takes it.

#include "core/formats/EncoderFormatParts.h"
#include "core/streams/H264ParameterSets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace pellavo {

using namespace encoder_text;

namespace {

// One list x264 reads from a CQM file, with how many values it takes and where in the pair its
// values land.
struct TCqmList {
    const char* Name;
    std::size_t Length;
    int Half; // the pair's matrix it gives, or -1 for a list that is checked and ignored
};

// The lists in the order ParseX264Cqm reads and reports them; ListOrder ranks names by their place
// here, and only the entries with Half 0 or 1 fill the pair's 8x8 matrices.
constexpr std::array<TCqmList, 6> CqmLists = {{
    {"INTRA4X4_LUMA", 16, -1},
    {"INTER4X4_LUMA", 16, -1},
    {"INTRA4X4_CHROMA", 16, -1},
    {"INTER4X4_CHROMA", 16, -1},
    {"INTRA8X8_LUMA", 64, 0},
    {"INTER8X8_LUMA", 64, 1},
}};
// Read by x264 for 4:4:4 encodes only; never part of the pair.
constexpr std::array<const char*, 2> CqmChromaLists8x8 = {"INTRA8X8_CHROMA", "INTER8X8_CHROMA"};

// Sorts inter lists from intra ones by their prefix, which decides which half of the pair a list
// is compared with or built from.
bool IsInterList(const char* name) {
    return std::strncmp(name, "INTER", 5) == 0;
}

// The place of a list in CqmLists.
std::size_t ListOrder(const std::string& name) {
    // A name not in CqmLists gets CqmLists.size(), after every real list; ParseX264Cqm sorts only
    // names taken from CqmLists.
    return static_cast<std::size_t>(
        std::find_if(CqmLists.begin(), CqmLists.end(),
                     [&name](const TCqmList& list) { return name == list.Name; }) -
        CqmLists.begin());
}

// Missing: the keyword is nowhere in the text; Default: its first value is 0; Read: all values
// were taken; Error: the error text says why.
enum class TCqmOutcome { Missing, Default, Read, Error };

// Reads a list's values into target, skipping the writes when target is null, and reports which of
// the four outcomes applies; error is set only for Error.
TCqmOutcome ReadCqmList(std::string_view text, const TCqmList& list, std::uint8_t* target,
                        std::string& error) {
    // The first occurrence anywhere counts, even inside a longer word, and a later repeat of the
    // same keyword is never read.
    std::size_t p = text.find(list.Name);
    if (p == std::string_view::npos)
        return TCqmOutcome::Missing;
    p += std::strlen(list.Name);
    // A single U or V right after the name is passed over, so a name with that letter appended
    // reads as the list itself.
    if (p < text.size() && (text[p] == 'U' || text[p] == 'V'))
        ++p;
    // The next keyword starting with INT; used after the loop to catch a list whose values ran
    // into the following one.
    const std::size_t nextList = text.find("INT", p);
    std::size_t i = 0;
    std::size_t numberAt = p;
    for (; i < list.Length; ++i) {
        // Each value needs a separator at or after the start of the previous number, then the
        // first digit from there on; other characters are skipped. For "INTRA8X8_LUMA = 6,10" the
        // space leads to 6, then the comma after it leads to 10.
        const std::size_t separator = text.find_first_of(" \t\n,", numberAt);
        if (separator == std::string_view::npos)
            break;
        const std::size_t digit = text.find_first_of("0123456789", separator);
        if (digit == std::string_view::npos)
            break;
        numberAt = digit;
        std::size_t end = digit;
        while (end < text.size() && IsDigit(text[end]))
            ++end;
        const std::string_view digits = text.substr(digit, end - digit);
        // An all-zero first value, such as "0" or "000", means the list takes H.264's default, and
        // no further values are read.
        const bool zero = digits.find_first_not_of('0') == std::string_view::npos;
        if (i == 0 && zero)
            return TCqmOutcome::Default;
        int value = 0;
        // ValueProblem both converts the digits and checks them; its text, tagged with the line
        // and the value's 1-based place, becomes the error.
        if (std::string problem = ValueProblem(digits, value); !problem.empty()) {
            error = AtLine(LineAt(text, digit),
                           std::string(list.Name) + " value " + std::to_string(i + 1), problem);
            return TCqmOutcome::Error;
        }
        if (target)
            target[i] = static_cast<std::uint8_t>(value);
    }
    // The loop stopped early because the text ran out of separators or digits; i is the number of
    // values taken.
    if (i != list.Length) {
        error =
            AtLine(LineAt(text, p), list.Name,
                   std::to_string(i) + " values; the list takes " + std::to_string(list.Length));
        return TCqmOutcome::Error;
    }
    // numberAt is the start of the last value read, so a list that borrowed numbers from past the
    // next keyword is refused.
    if (nextList != std::string_view::npos && numberAt > nextList) {
        error = AtLine(LineAt(text, nextList), list.Name,
                       "the next list begins before its " + std::to_string(list.Length) +
                           " values end");
        return TCqmOutcome::Error;
    }
    return TCqmOutcome::Read;
}

// x264 reads up to the first NUL byte and blanks every "#" comment to the line's end.
std::string WithoutCqmComments(std::string_view text) {
    // Blanking with spaces rather than erasing keeps every offset, so LineAt gives the same line
    // numbers in the clean text as in the file.
    std::string clean(text.substr(0, text.find('\0')));
    for (std::size_t hash = clean.find('#'); hash != std::string::npos;
         hash = clean.find('#', hash)) {
        // The newline itself stays, so lines remain separate; a comment on the last line runs to
        // the end of the text.
        const std::size_t end = std::min(clean.find('\n', hash), clean.size());
        std::fill(clean.begin() + static_cast<std::ptrdiff_t>(hash),
                  clean.begin() + static_cast<std::ptrdiff_t>(end), ' ');
    }
    return clean;
}

// The first word that looks like one of x264's list keywords but is none of them exactly
// ("intra8x8_luma", "INTRA_8X8_LUMA"), and its offset.
std::optional<std::pair<std::string_view, std::size_t>> X264LookAlike(std::string_view text) {
    // Words are runs of letters, digits and underscores; everything else separates them.
    const auto isWordCharacter = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    };
    for (std::size_t i = 0; i < text.size();) {
        if (!isWordCharacter(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isWordCharacter(text[end]))
            ++end;
        const std::string_view word = text.substr(i, end - i);
        std::string upper(word);
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        const auto has = [&upper](const char* part) {
            return upper.find(part) != std::string::npos;
        };
        // The word is compared as written, not in capitals, and any word starting with a keyword
        // counts, so "INTRA4X4_CHROMAU" is exact while "intra8x8_luma" is not.
        const bool exact =
            std::any_of(CqmLists.begin(), CqmLists.end(),
                        [word](const TCqmList& list) {
                            return word.substr(0, std::strlen(list.Name)) == list.Name;
                        }) ||
            std::any_of(
                CqmChromaLists8x8.begin(), CqmChromaLists8x8.end(),
                [word](const char* name) { return word.substr(0, std::strlen(name)) == name; });
        // For example "INTRA_8X8_LUMA" qualifies through INTRA and LUMA, though it is no keyword.
        if (!exact && (has("INTRA") || has("INTER")) &&
            (has("LUMA") || has("CHROMA") || has("4X4") || has("8X8")))
            return std::make_pair(word, i);
        i = end;
    }
    return std::nullopt;
}

const char* const X264Keywords = "INTRA4X4_LUMA, INTER4X4_LUMA, INTRA4X4_CHROMA, "
                                 "INTER4X4_CHROMA, INTRA8X8_LUMA, INTER8X8_LUMA";

} // namespace

TImportedPair ParseX264Cqm(std::string_view text) {
    // Every search below runs on the cleaned text, so keywords and numbers inside comments count
    // for nothing.
    const std::string clean = WithoutCqmComments(text);
    TImportedPair result;
    result.Format = "x264";
    std::vector<std::string> ignored;
    // 4x4 lists that were read in full, kept with their values until both 8x8 halves are known.
    std::vector<std::pair<const TCqmList*, std::array<std::uint8_t, 16>>> smallLists;
    for (const TCqmList& list : CqmLists) {
        std::array<std::uint8_t, 16> small{};
        // The 8x8 lists are written straight into their half of the pair; 4x4 lists go to a
        // scratch array.
        std::uint8_t* target = list.Half >= 0 ? result.Pair.data() + 64 * list.Half : small.data();
        std::string error;
        const TCqmOutcome outcome = ReadCqmList(clean, list, target, error);
        result.Recognised = result.Recognised || outcome != TCqmOutcome::Missing;
        // The first faulty list ends the parse, so the lists after it are not checked.
        if (outcome == TCqmOutcome::Error)
            return Failed(std::move(error), "x264");
        // A 4x4 list whose first value is 0 is always reported as ignored; one read in full is
        // judged in the second loop.
        if (outcome == TCqmOutcome::Read && list.Half < 0)
            smallLists.emplace_back(&list, small);
        else if (outcome == TCqmOutcome::Default && list.Half < 0)
            ignored.emplace_back(list.Name);
        if (list.Half < 0)
            continue;
        // A missing 8x8 list becomes flat 16 with a note, plus a hint when some word in the file
        // looks like a misspelt keyword.
        if (outcome == TCqmOutcome::Missing) {
            std::fill_n(target, 64, std::uint8_t{16});
            std::string note = std::string(list.Name) + " is missing: flat 16, as x264 sends it";
            if (const auto lookAlike = X264LookAlike(clean))
                note += " (" +
                        AtLine(LineAt(clean, lookAlike->second), Quoted(lookAlike->first),
                               "not a keyword; x264 takes them in capitals, exactly") +
                        ")";
            result.Notes.push_back(std::move(note));
        } else if (outcome == TCqmOutcome::Default) {
            // Half 0 is the intra matrix, so it takes the intra default; half 1 takes the inter
            // one.
            const TMatrix& standard =
                list.Half == 0 ? h264::DefaultIntra8x8 : h264::DefaultInter8x8;
            std::copy(standard.begin(), standard.end(), target);
            result.Notes.push_back(std::string(list.Name) +
                                   " starts with 0: the H.264 default list");
        }
    }
    // A 4x4 list read as the pair writes it (made from its 8x8 list) is kept by the pair.
    for (const auto& [list, values] : smallLists)
        if (values != Matrix4x4Of(result.Pair.data() + (IsInterList(list->Name) ? InterOffset : 0)))
            ignored.emplace_back(list->Name);
    // Default 4x4 lists were added in the first loop and differing ones in the second; sorting
    // puts the note back into CqmLists order.
    std::sort(ignored.begin(), ignored.end(), [](const std::string& a, const std::string& b) {
        return ListOrder(a) < ListOrder(b);
    });
    // The 8x8 chroma lists are looked for only by name, after the sort; their values are never
    // read or checked.
    for (const char* name : CqmChromaLists8x8)
        if (clean.find(name) != std::string::npos)
            ignored.emplace_back(name);
    // Checked after the loop, so with no keyword at all both halves have already been set to flat
    // 16, yet the result stays not Ok.
    if (!result.Recognised) {
        result.Error = "no list keyword such as INTRA8X8_LUMA";
        return result;
    }
    if (!ignored.empty())
        result.Notes.push_back("ignored " + JoinNames(ignored) +
                               ": only the 8x8 luma lists make the pair");
    result.Ok = true;
    return result;
}

// Empty unless the file has a keyword look-alike and no real keyword; the raw text is parsed
// again, which repeats the comment stripping.
std::string X264Mismatch(std::string_view text) {
    const std::string clean = WithoutCqmComments(text);
    const auto lookAlike = X264LookAlike(clean);
    if (!lookAlike || ParseX264Cqm(text).Recognised)
        return {};
    return "x264 would not read this file: " +
           AtLine(LineAt(clean, lookAlike->second), Quoted(lookAlike->first),
                  std::string("none of its list keywords (") + X264Keywords +
                      "), which it takes in capitals, exactly") +
           "; x264 would encode with flat 16 instead";
}

std::string X264ExtensionMismatch() {
    return std::string("x264 would not read this file: it has x264's extension .cfg but none of "
                       "its list keywords (") +
           X264Keywords + "); x264 would encode with flat 16 instead";
}

// Writes every list in CqmLists order, from the pair as EncoderPair gives it for x264.
std::string FormatX264Cqm(const TMatrixPair& pair) {
    const TMatrixPair shown = EncoderPair(pair, TMatrixFormat::X264);
    std::string out = "# x264 --cqmfile NAME (High profile, --8x8dct): the pair's 8x8 lists, row "
                      "by row,\n# and 4x4 lists of their values at even rows and columns\n";
    for (const TCqmList& list : CqmLists) {
        // Each 4x4 list is made with Matrix4x4Of from its intra or inter 8x8 matrix, the same form
        // ParseX264Cqm compares read 4x4 lists against.
        const std::uint8_t* matrix = shown.data() + (IsInterList(list.Name) ? InterOffset : 0);
        const std::array<std::uint8_t, 16> small = Matrix4x4Of(matrix);
        out += "\n" + std::string(list.Name) + " =\n" +
               (list.Length == 16 ? ListRows(small.data(), 4) : MatrixRows(matrix, ","));
    }
    return out;
}

} // namespace pellavo
