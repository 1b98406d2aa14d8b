#pragma once
// pellavo-cli's commands. Each command lives in its own file and registers itself with
// PELLAVO_CLI_COMMAND; main() finds it by name. A command parses its own arguments and calls
// the same core, media and store functions the windows call.

#include <iosfwd>
#include <string>
#include <vector>

class QImage;

namespace pellavo::cli {

enum TExitCode : int { ExitOk = 0, ExitError = 1, ExitUsage = 2 };

struct TCliIo {
    std::ostream& Out;
    std::ostream& Err;
};

// Runs the command with the arguments after its name; returns the process exit code.
using TCommandFunction = int (*)(const std::vector<std::string>& args, TCliIo& io);

struct TCliCommand {
    const char* Name;
    const char* Synopsis; // e.g. "show FILE"
    const char* Summary;  // one line for the command list
    const char* Help;     // the full text of "pellavo-cli help NAME" / "NAME --help"
    TCommandFunction Run;
};

// Every registered command, sorted by name.
[[nodiscard]] std::vector<TCliCommand> Commands();
[[nodiscard]] const TCliCommand* FindCommand(const std::string& name);

struct TCliRegistration {
    explicit TCliRegistration(const TCliCommand& command);
};

// A usage error: prints "pellavo-cli NAME: <text>" and a hint to --help; returns ExitUsage.
int UsageError(TCliIo& io, const std::string& command, const std::string& text);
// A failure: prints "pellavo-cli: <text>" on one line; returns ExitError.
int Failure(TCliIo& io, const std::string& text);

// Encodes the picture as a PNG in memory and writes it as every file of the program is written:
// whole or not at all, keeping what belongs to the file, and never over a device, a pipe or a
// file the user may not write. Empty when written, else why not.
[[nodiscard]] std::string WritePngFile(const QImage& image, const std::string& path);

// Makes sure a QGuiApplication exists for commands that draw with the editor's painters. Uses
// the offscreen platform unless QT_QPA_PLATFORM says otherwise, so no display is needed.
void EnsureGuiApplication();

} // namespace pellavo::cli

#define PELLAVO_CLI_CONCAT2(a, b) a##b
#define PELLAVO_CLI_CONCAT(a, b) PELLAVO_CLI_CONCAT2(a, b)
#define PELLAVO_CLI_COMMAND(...)                                                                   \
    static const ::pellavo::cli::TCliRegistration PELLAVO_CLI_CONCAT(cliRegistration, __LINE__)(   \
        ::pellavo::cli::TCliCommand{__VA_ARGS__})
