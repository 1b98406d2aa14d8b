// pellavo-cli registry: the encoder's matrix lists in the registry of the current user (a Wine
// prefix's user.reg outside Windows), listed, read and written as the dialogs do.
#include "cli/CliArgs.h"
#include "core/formats/IniDocument.h"
#include "core/stores/RegistryStore.h"
#include "registry/UserRegistry.h"

#include <algorithm>
#include <ostream>

namespace pellavo::cli {
namespace {

// The command's name, as usage errors put it.
constexpr const char* Command = "registry";

// An EDITION argument. Retail and Premiere are the two flags the store takes to pick the edition's
// registry key.
struct TEdition {
    const char* Name;
    bool Retail;
    bool Premiere;
};
// The four editions accepted. Their names are the only spellings FindEdition matches.
constexpr TEdition Editions[] = {{"trial", false, false},
                                 {"trial-premiere", false, true},
                                 {"retail", true, false},
                                 {"retail-premiere", true, true}};

// An exact, case-sensitive match against each edition's name. It returns a pointer into the static
// table, or nullptr for an unknown name.
const TEdition* FindEdition(const std::string& name) {
    for (const TEdition& edition : Editions)
        if (name == edition.Name)
            return &edition;
    return nullptr;
}

// Prints why the store failed; the exit status of the command.
int StoreFailure(TCliIo& io, const TRegistryStoreResult& result) {
    return Failure(io, OneLine(result.Error));
}

// Nobody is there to answer the warning about large values: --allow-large answers it.
bool AllowLargeValues(TCliIo& io, bool allowed) {
    // Prints the refusal only when --allow-large is absent. The returned value is the answer the
    // store gets through the callback given to Write.
    if (!allowed)
        Failure(io, OneLine(LargeValueWarning) +
                        " Nothing was written; give --allow-large to write anyway.");
    return allowed;
}

int Run(TCliIo& io, const TParsedArgs& parsed, const TEdition& edition) {
    // RunRegistry has already checked the count: Positional holds the action, the edition, then
    // NAME for read and write, and IN for write.
    const std::string& action = parsed.Positional[0];
    // The store keeps a reference to the backend. The backend is declared first, so it is
    // destroyed after the store.
    const std::unique_ptr<TRegistryBackend> registry = MakeUserRegistry();
    TRegistryStore store(*registry);
    std::optional<TMatrixFormat> from, to;
    // FormatOptions fills from and, because &to is passed, to as well. An error in either is a
    // usage error before the registry is touched.
    if (const std::string error = FormatOptions(parsed, from, &to); !error.empty())
        return UsageError(io, Command, error);
    if (action == "write") {
        TImportedPair read;
        // IN is read in full before the store writes anything, so an unreadable input leaves the
        // registry as it was.
        if (!ReadInputPair(io, parsed.Positional[3], from, read))
            return ExitError;
        // A name that is not UTF-8 is read in the encoder's code page, as its INI names are.
        const bool allowLarge = parsed.Has("--allow-large");
        const TRegistryStoreResult written =
            store.Write(edition.Retail, edition.Premiere, DecodeNameForDisplay(parsed.Positional[2]), read.Pair,
                        [&] { return AllowLargeValues(io, allowLarge); });
        // Declined means AllowLargeValues refused and has already printed why, so no second
        // message follows.
        if (written.FailedAt == TRegistryStoreResult::TStep::Declined)
            return ExitError; // the reason is printed already
        return written.Ok() ? ExitOk : StoreFailure(io, written);
    }
    // Both list and read start by listing the edition's whole list. A failure there ends the
    // command through StoreFailure.
    const TRegistryListResult listed = store.List(edition.Retail, edition.Premiere);
    if (!listed.Ok())
        return StoreFailure(io, listed);
    const std::vector<TMatrixEntry>& entries = listed.Entries;
    if (action == "list") {
        for (const TMatrixEntry& entry : entries)
            io.Out << entry.Name << "\n";
        return ExitOk;
    }
    const std::string& name = parsed.Positional[2];
    // The name is compared as given, byte for byte, with each listed name. If two names were
    // equal, the first in the list would be taken.
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const TMatrixEntry& entry) { return entry.Name == name; });
    if (found == entries.end())
        return Failure(io, "no entry named '" + name + "' in the " +
                               EditionLabel(edition.Retail, edition.Premiere) + " list");
    // EmitPair prints the pair, or writes it to -o in the --to format or the format OUT's
    // extension gives.
    return EmitPair(io, Command, parsed, to, found->Pair);
}

int RunRegistry(const std::vector<std::string>& args, TCliIo& io) {
    // -o, --to and --from take values, and --allow-large is a flag. Two to four positionals are
    // allowed, and the action then narrows that to an exact count.
    const TParsedArgs parsed = ParseArgs(args, {"-o", "--to", "--from"}, {"--allow-large"}, 2, 4);
    if (!parsed.Error.empty())
        return UsageError(io, Command, parsed.Error);
    const std::string& action = parsed.Positional[0];
    // The count includes the action and the edition. For example, write needs action, EDITION,
    // NAME and IN, which is 4. Any other action maps to 0.
    const std::size_t wanted = action == "list"    ? 2
                               : action == "read"  ? 3
                               : action == "write" ? 4
                                                   : 0;
    if (wanted == 0)
        return UsageError(io, Command, "unknown action '" + action + "' (list, read, write)");
    // The message leaves out the action itself, so for write it reads "takes 3 arguments".
    if (parsed.Positional.size() != wanted)
        return UsageError(io, Command,
                          "'" + action + "' takes " + std::to_string(wanted - 1) + " arguments");
    const TEdition* edition = FindEdition(parsed.Positional[1]);
    if (!edition)
        return UsageError(io, Command,
                          "unknown edition '" + parsed.Positional[1] +
                              "' (trial, trial-premiere, retail, retail-premiere)");
    return Run(io, parsed, *edition);
}

// Registers the command under "registry" with its synopsis, summary, help text and runner.
PELLAVO_CLI_COMMAND(
    "registry", "registry list|read|write EDITION [NAME] [IN]",
    "list, read and write Cinema Craft Encoder SP's matrix lists in the registry",
    "Usage: pellavo-cli registry list EDITION\n"
    "       pellavo-cli registry read EDITION NAME [-o OUT [--to FORMAT]]\n"
    "       pellavo-cli registry write EDITION NAME IN [--from FORMAT] [--allow-large]\n"
    "\n"
    "Cinema Craft Encoder SP keeps its named matrix pairs in the registry of the current\n"
    "user, one 128-byte value per pair in the key \"qmat\" of the edition's key. Outside\n"
    "Windows that registry is the Wine prefix's user.reg ($WINEPREFIX, else ~/.wine).\n"
    "These actions work on it as the editor's File > Import and File > Export dialogs do.\n"
    "\n"
    "EDITION is one of:\n"
    "  trial            CCE SP Trial 2.62+\n"
    "  trial-premiere   CCE SP Trial for Premiere\n"
    "  retail           CCE SP Retail 2.62+\n"
    "  retail-premiere  CCE SP Retail for Premiere (the same key as retail)\n"
    "\n"
    "  list   prints the names of the edition's pairs, sorted, one a line\n"
    "  read   prints the pair named NAME, or writes it to OUT (see 'pellavo-cli convert\n"
    "         --help' for the formats)\n"
    "  write  stores the pair read from IN (any file 'pellavo-cli show' reads) under NAME,\n"
    "         replacing a pair of that name\n"
    "The edition's key must exist (the encoder makes it); its \"qmat\" key is created when\n"
    "missing. Nothing is written while Wine runs for the prefix: Wine would overwrite the\n"
    "change when it ends.\n"
    "\n"
    "Options:\n"
    "  -o OUT         read: write the pair to OUT instead of printing it\n"
    "  --to FORMAT    read: the format of OUT (else OUT's extension decides)\n"
    "  --from FORMAT  write: read IN as this format\n"
    "  --allow-large  write: write a pair with values above 127, which the encoder may not\n"
    "                 handle; without it such a pair is refused\n"
    "\n"
    "Exit status: 0 on success, 1 on an error, 2 on a usage error.\n",
    RunRegistry);

} // namespace
} // namespace pellavo::cli
