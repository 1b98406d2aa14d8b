// pellavo-cli ini: the encoder's INI store, listed, read and written as the import and export
// dialogs do.
#include "cli/CliArgs.h"
#include "core/io/AtomicFile.h"
#include "core/formats/IniDocument.h"
#include "core/stores/IniFileWrite.h"
#include "core/stores/IniMatrixStore.h"
#include "core/stores/RegistryPaths.h"

#include <algorithm>
#include <ostream>

namespace pellavo::cli {
namespace {

// The command name used in every usage error of the three actions.
constexpr const char* Command = "ini";

// The store's entries; false after reporting why the file cannot be read.
bool LoadEntries(TCliIo& io, const std::string& path, TIniDocument& document,
                 std::vector<TMatrixEntry>& entries) {
    TIniLoadResult loaded = LoadIniFile(path);
    if (!loaded.Ok) {
        Failure(io, path + ": " + loaded.Error);
        return false;
    }
    document = std::move(loaded.Document);
    // The document is kept even when reading its entries fails. The entries are moved out before
    // the error check, so the caller holds whatever was read along with the false.
    TIniEntriesResult read = ReadIniEntries(document);
    entries = std::move(read.Entries);
    if (read.Error) {
        Failure(io, path + ": " + *read.Error);
        return false;
    }
    return true;
}

// Entries are listed by their display name, with "  (read-only)" appended for program defaults.
int List(TCliIo& io, const TParsedArgs& parsed) {
    TIniDocument document;
    std::vector<TMatrixEntry> entries;
    if (!LoadEntries(io, parsed.Positional[1], document, entries))
        return ExitError;
    std::vector<std::string> lines;
    for (const TMatrixEntry& entry : entries)
        lines.push_back(DecodeNameForDisplay(entry.Name) + (entry.ReadOnly ? "  (read-only)" : ""));
    // The sort ignores letter case and is stable, so names that differ only in case keep their
    // order in the file. The read-only suffix is part of the sorted text.
    std::stable_sort(lines.begin(), lines.end(), LessIgnoringCase);
    for (const std::string& line : lines)
        io.Out << line << "\n";
    return ExitOk;
}

// Looks up NAME among the entries and hands its pair to EmitPair along with the parsed options and
// the --to format. A missing file or entry fails before anything is emitted.
int Read(TCliIo& io, const TParsedArgs& parsed) {
    std::optional<TMatrixFormat> from, to;
    if (const std::string error = FormatOptions(parsed, from, &to); !error.empty())
        return UsageError(io, Command, error);
    TIniDocument document;
    std::vector<TMatrixEntry> entries;
    // Positional[0] is the action word itself, so the file and the name start at index 1.
    const std::string& path = parsed.Positional[1];
    const std::string& name = parsed.Positional[2];
    if (!LoadEntries(io, path, document, entries))
        return ExitError;
    const auto found = FindIniEntry(entries, name);
    if (found == entries.end())
        return Failure(io, path + ": no entry named '" + name + "'");
    return EmitPair(io, Command, parsed, to, found->Pair);
}

int Write(TCliIo& io, const TParsedArgs& parsed) {
    std::optional<TMatrixFormat> from;
    if (const std::string error = FormatOptions(parsed, from); !error.empty())
        return UsageError(io, Command, error);
    const std::string& path = parsed.Positional[1];
    const std::string& name = parsed.Positional[2];
    // An empty name is refused before IN is read or the INI file is touched.
    if (name.empty())
        return UsageError(io, Command, "the entry's name is empty");
    TImportedPair read;
    if (!ReadInputPair(io, parsed.Positional[3], from, read))
        return ExitError;
    // The callback answers, from --overwrite-read-only, whether a read-only entry may be replaced.
    // FailedAt names the step that stopped the write.
    const TIniFileWriteResult written = WriteIniEntryToFile(
        path, name, read.Pair, [&] { return parsed.Has("--overwrite-read-only"); });
    using TStep = TIniFileWriteResult::TStep;
    // Each failing step gets its own message; TStep::None means the entry was stored.
    switch (written.FailedAt) {
    case TStep::None:
        break;
    case TStep::Read:
        return Failure(io, path + ": " + written.Error);
    case TStep::Plan:
        return Failure(io, path + ": " + written.Error + "; nothing was written");
    case TStep::Declined:
        return Failure(io, path + ": the entry '" + name +
                               "' is a program's default, and therefore read-only; give "
                               "--overwrite-read-only to overwrite it");
    case TStep::Write:
        return Failure(io, path + ": cannot write: " + written.Error);
    }
    return ExitOk;
}

// The first argument picks the action. Each row gives the action's name, its exact positional
// count and its runner; the count includes the action word itself, so list INIFILE is 2 and write
// INIFILE NAME IN is 4.
int RunIni(const std::vector<std::string>& args, TCliIo& io) {
    const std::string action = args.empty() ? std::string() : args.front();
    const struct {
        const char* Name;
        std::size_t Arguments;
        int (*Run)(TCliIo&, const TParsedArgs&);
    } actions[] = {{"list", 2, List}, {"read", 3, Read}, {"write", 4, Write}};
    for (const auto& a : actions) {
        if (action != a.Name)
            continue;
        // All three actions share one option set, so the parse accepts any of these options. Each
        // runner uses only the options that apply to it.
        const TParsedArgs parsed = ParseArgs(args, {"-o", "--to", "--from"},
                                             {"--overwrite-read-only"}, a.Arguments, a.Arguments);
        if (!parsed.Error.empty())
            return UsageError(io, Command, parsed.Error);
        return a.Run(io, parsed);
    }
    // An empty argument list and an unknown word get different messages, and both are usage
    // errors.
    return UsageError(io, Command,
                      action.empty() ? "say what to do: list, read or write"
                                     : "unknown action '" + action + "' (list, read, write)");
}

PELLAVO_CLI_COMMAND(
    "ini", "ini list|read|write INIFILE [NAME] [IN]",
    "list, read and write the named pairs of TMPGEnc's INI file",
    "Usage: pellavo-cli ini list INIFILE\n"
    "       pellavo-cli ini read INIFILE NAME [-o OUT [--to FORMAT]]\n"
    "       pellavo-cli ini write INIFILE NAME IN [--from FORMAT] [--overwrite-read-only]\n"
    "\n"
    "TMPGEnc (Plus) keeps its named matrix pairs in its INI file (TMPGEnc.ini), section\n"
    "[Tools.QuantizeMatrix]. These actions work on it as the editor's File > Import and\n"
    "File > Export dialogs do.\n"
    "\n"
    "  list   prints the names of the entries, sorted, one a line; a program default is\n"
    "         marked (read-only)\n"
    "  read   prints the pair of the entry NAME (letter case ignored when no name matches\n"
    "         exactly), or writes it to OUT (see 'pellavo-cli convert --help' for formats)\n"
    "  write  stores the pair read from IN (any file 'pellavo-cli show' reads) as the entry\n"
    "         NAME: an entry of that name, letter case ignored, is replaced, else one is\n"
    "         added. Every other entry, section and line of the file stays as it was; a file\n"
    "         that does not exist is created. The file is replaced whole or not at all.\n"
    "\n"
    "Options:\n"
    "  -o OUT                 read: write the pair to OUT instead of printing it\n"
    "  --to FORMAT            read: the format of OUT (else OUT's extension decides)\n"
    "  --from FORMAT          write: read IN as this format\n"
    "  --overwrite-read-only  write: replace an entry marked as a program default (it stays\n"
    "                         marked); without it such an entry is refused\n"
    "\n"
    "Exit status: 0 on success, 1 on an error, 2 on a usage error.\n",
    RunIni);

} // namespace
} // namespace pellavo::cli
