// pellavo-cli: the editor's formats, stores and pictures from the command line.
#include "cli/CliCommand.h"
#include "core/io/AtomicFile.h"
#include "media/MediaError.h"

#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace pellavo::cli;

// The synopsis and summary of each registered command, in the order Commands() gives them.
void PrintOverview(std::ostream& out) {
    out << "Usage: pellavo-cli COMMAND [ARGUMENTS...]\n"
           "       pellavo-cli COMMAND --help\n\n"
           "Reads, converts and draws the intra and inter quantization matrices of MPEG video\n"
           "encoders, without a display.\n\nCommands:\n";
    for (const TCliCommand& command : Commands())
        out << "  " << command.Synopsis << "\n      " << command.Summary << "\n";
    out << "\nOptions:\n  --help     show this text\n  --version  show the version\n\n"
           "Exit status: 0 on success, 1 on an error, 2 on a usage error.\n";
}

int RunCommand(const TCliCommand& command, const std::vector<std::string>& args) {
    TCliIo io{std::cout, std::cerr};
    // Looks for -h or --help only up to a "--", so a "--help" after it reaches the command as an
    // ordinary argument. Help goes to stdout with exit 0.
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h") {
            std::cout << command.Help;
            return ExitOk;
        }
    }
    // A failed allocation the command did not turn into its own error still ends in words.
    try {
        return command.Run(args, io);
    } catch (const std::bad_alloc&) {
        // Whatever the command printed to stdout comes out before the error is written to stderr.
        std::cout.flush();
        std::cerr << "pellavo-cli: " << command.Name << ": Out of memory\n";
        return ExitError;
    }
}

} // namespace

int main(int argc, char** argv) {
    // File notices are written to stderr with the program's prefix, so they stay out of output
    // that goes to stdout.
    pellavo::SetFileNoticeHandler(
        [](const std::string& notice) { std::cerr << "pellavo-cli: " << notice << "\n"; });
    std::vector<std::string> args(argv + 1, argv + argc);
    // Run with no arguments, the program prints its overview to stderr and exits with the usage
    // status.
    if (args.empty()) {
        PrintOverview(std::cerr);
        return ExitUsage;
    }
    const std::string& first = args.front();
    if (first == "--help" || first == "-h") {
        PrintOverview(std::cout);
        return ExitOk;
    }
    if (first == "--version") {
        std::cout << "pellavo-cli " << PELLAVO_VERSION << " (" << pellavo::media::LibraryVersions()
                  << ")\n";
        return ExitOk;
    }
    // "help COMMAND" is handled only with exactly two arguments and a known command. Anything else
    // falls through, and "help" is then looked up like any other command name.
    if (first == "help" && args.size() == 2) {
        if (const TCliCommand* command = FindCommand(args[1])) {
            std::cout << command->Help;
            return ExitOk;
        }
    }
    const TCliCommand* command = FindCommand(first);
    if (!command) {
        std::cerr << "pellavo-cli: unknown command '" << first << "'\n"
                  << "Try 'pellavo-cli --help'.\n";
        return ExitUsage;
    }
    // The command gets the arguments after its name, without the name itself.
    return RunCommand(*command, std::vector<std::string>(args.begin() + 1, args.end()));
}
