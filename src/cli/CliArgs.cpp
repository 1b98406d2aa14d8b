/*
 * Helpers every pellavo-cli command shares. ParseArgs sorts raw arguments into positionals, valued
 * options and flags, and FormatOptions turns --from and --to into formats. ReadInputPair and
 * WriteOutputPair move a matrix pair between files and the command, and the printers lay out
 * matrices as text. Errors come back as text in TParsedArgs.Error or are reported at once through
 * Failure and UsageError, so a command only checks results and returns an exit code.
 */
#include "cli/CliArgs.h"

#include "core/formats/AnyMatrixFile.h"
#include "core/formats/IniDocument.h"
#include "media/AnyPairFile.h"

#include <algorithm>
#include <iomanip>
#include <ostream>

namespace pellavo::cli {

std::optional<std::string> TParsedArgs::Value(const std::string& option) const {
    const auto found = Values.find(option);
    if (found == Values.end())
        return std::nullopt;
    return found->second;
}

TParsedArgs ParseArgs(const std::vector<std::string>& args,
                      const std::set<std::string>& valueOptions, const std::set<std::string>& flags,
                      std::size_t least, std::size_t most) {
    TParsedArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A bare "-", too short to be an option, and every argument after "--" count as
        // positional.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.Positional.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (valueOptions.count(arg)) {
            if (i + 1 == args.size()) {
                parsed.Error = "option " + arg + " needs a value";
                return parsed;
            }
            // A repeated value option keeps its last value: "--to a --to b" stores b.
            parsed.Values[arg] = args[++i];
        } else if (flags.count(arg)) {
            parsed.Flags.insert(arg);
        } else {
            parsed.Error = "unknown option " + arg;
            // The first bad option ends parsing, so the count check below is skipped.
            return parsed;
        }
    }
    if (parsed.Positional.size() < least)
        parsed.Error = "too few arguments";
    else if (parsed.Positional.size() > most)
        parsed.Error = "unexpected argument '" + parsed.Positional[most] + "'";
    return parsed;
}

namespace {
std::string OptionalFormat(const TParsedArgs& parsed, const std::string& option,
                           std::optional<TMatrixFormat>& format) {
    const std::optional<std::string> name = parsed.Value(option);
    if (!name)
        return {};
    // Assigned even when the name is unknown, which leaves `format` empty beside the returned
    // error.
    format = FormatFromName(*name);
    if (format)
        return {};
    return "unknown format '" + *name + "' for " + option + " (formats: " + FormatNameList() + ")";
}
} // namespace

std::string FormatOptions(const TParsedArgs& parsed, std::optional<TMatrixFormat>& from,
                          std::optional<TMatrixFormat>* to) {
    if (!parsed.Error.empty())
        return parsed.Error;
    std::string error = OptionalFormat(parsed, "--from", from);
    // --to is checked only when --from was fine and the command passed a slot for it.
    if (error.empty() && to)
        error = OptionalFormat(parsed, "--to", *to);
    return error;
}

namespace {
void PrintNotes(TCliIo& io, const std::string& path, const std::vector<std::string>& notes) {
    for (const std::string& note : notes)
        io.Err << "pellavo-cli: note: " << path << ": " << note << "\n";
}

} // namespace

bool ReadInputPair(TCliIo& io, const std::string& path, std::optional<TMatrixFormat> from,
                   TImportedPair& read, bool allowOneMatrix) {
    read = from ? ReadPairAs(path, *from) : media::ReadPairFromAnyFileOrVideo(path);
    // The failures are checked in order: read error, then encoder mismatch, then single matrix.
    // Only a pair that passes all three gets its notes printed.
    if (!read.Ok) {
        Failure(io, path + ": " + read.Error);
        return false;
    }
    if (!read.Mismatch.empty()) {
        // Only --from text reads such a file, so that its user knows the encoder will not.
        Failure(io, path + ": " + read.Mismatch +
                        ". To read its values as delimited text, give "
                        "--from text");
        return false;
    }
    if (read.OneMatrix && !allowOneMatrix) {
        Failure(io, path + ": holds the 64 values of one matrix; say which with --from "
                           "values-intra or --from values-inter");
        return false;
    }
    PrintNotes(io, path, read.Notes);
    return true;
}

namespace {

int CannotWrite(TCliIo& io, const std::string& path, const std::string& error) {
    return Failure(io, path + ": cannot write: " + error);
}

} // namespace

int WriteOutputPair(TCliIo& io, const std::string& command, const std::string& path,
                    std::optional<TMatrixFormat> to, const TMatrixPair& pair) {
    if (!to)
        to = FormatFromExtension(path);
    if (!to)
        return UsageError(io, command,
                          "the extension of '" + path +
                              "' names no format (.xcm, .qmatrix, .cqm binary; .cfg x264): "
                              "give --to FORMAT");
    const TWriteResult written = WritePairAs(path, pair, *to);
    if (!written.Ok)
        return CannotWrite(io, path, written.Error);
    return ExitOk;
}

bool CheckOutputWritable(TCliIo& io, const std::string& path) {
    // An empty refusal means writable. The message goes through CannotWrite, so it reads as a
    // failed write would.
    const std::string refusal = WriteRefusal(path);
    if (!refusal.empty())
        (void)CannotWrite(io, path, refusal);
    return refusal.empty();
}

void PrintMatrix(std::ostream& out, const char* title, const std::uint8_t* values) {
    out << title << "\n";
    for (int row = 0; row < 8; ++row) {
        // values is row-major: row 2, column 3 is values[19].
        for (int column = 0; column < 8; ++column)
            out << std::setw(4) << static_cast<int>(values[8 * row + column]);
        out << "\n";
    }
}

void PrintPair(std::ostream& out, const TMatrixPair& pair) {
    // Both matrices live in one array, at IntraOffset and InterOffset.
    PrintMatrix(out, "Intra matrix:", pair.data() + IntraOffset);
    PrintMatrix(out, "Inter matrix:", pair.data() + InterOffset);
}

} // namespace pellavo::cli

namespace pellavo::cli {

int EmitPair(TCliIo& io, const std::string& command, const TParsedArgs& parsed,
             std::optional<TMatrixFormat> to, const TMatrixPair& pair) {
    // With -o the exit code is WriteOutputPair's; printing always gives ExitOk.
    if (const std::optional<std::string> out = parsed.Value("-o"))
        return WriteOutputPair(io, command, *out, to, pair);
    PrintPair(io.Out, pair);
    return ExitOk;
}

std::vector<TMatrixEntry>::const_iterator FindIniEntry(const std::vector<TMatrixEntry>& entries,
                                                       const std::string& name) {
    const auto named = [&](bool exact) {
        return std::find_if(entries.begin(), entries.end(), [&](const TMatrixEntry& entry) {
            // Names are compared as displayed, after decoding, not as stored.
            const std::string shown = DecodeNameForDisplay(entry.Name);
            return exact ? shown == name : SameNameIgnoringCase(shown, name);
        });
    };
    // An exact match gets a full pass first. With entries "Flat" then "flat", the name "flat"
    // finds the second, not the earlier case-variant.
    const auto found = named(true);
    return found != entries.end() ? found : named(false);
}

std::string OneLine(std::string text) {
    std::string line;
    for (const char c : text) {
        // Each CR or LF becomes at most one blank, with none at the start or after a blank.
        // "a\r\nb" gives "a b" and "\nx" gives "x", while "a\n" keeps a trailing blank.
        const bool lineBreak = c == '\r' || c == '\n';
        if (!lineBreak)
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    return line;
}

} // namespace pellavo::cli
