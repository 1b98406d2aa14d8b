#pragma once
// What the commands share: their argument parser, the reading of an input pair from any file
// (a video file included) and the printing of a matrix.

#include "cli/CliCommand.h"
#include "core/formats/EncoderFormats.h"
#include "core/model/MatrixEntry.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pellavo::cli {

struct TParsedArgs {
    std::vector<std::string> Positional;
    std::map<std::string, std::string> Values; // options with a value: "--to" -> "x264"
    std::set<std::string> Flags;               // options without one: "--all"
    std::string Error;                         // a usage error, when not empty

    [[nodiscard]] std::optional<std::string> Value(const std::string& option) const;
    [[nodiscard]] bool Has(const std::string& flag) const { return Flags.count(flag) > 0; }
};

// Splits the arguments into positional ones, options that take the next argument as their
// value and flags; "--" ends the options. Anything else starting with "-" is a usage error, as
// is a positional count outside [least, most].
[[nodiscard]] TParsedArgs ParseArgs(const std::vector<std::string>& args,
                                    const std::set<std::string>& valueOptions,
                                    const std::set<std::string>& flags, std::size_t least,
                                    std::size_t most);

// The usage error of the arguments, or of their --from and --to formats (`to` only where the
// command has one); empty when there is none.
[[nodiscard]] std::string FormatOptions(const TParsedArgs& parsed,
                                        std::optional<TMatrixFormat>& from,
                                        std::optional<TMatrixFormat>* to = nullptr);

// Reads a pair from any file the editor reads: the matrix formats by content (or as `from`
// says), else the first pair of a video file's stream. Notes go to stderr. A file of one
// matrix is refused unless `allowOneMatrix`, and one that looks like an encoder's file the
// encoder would not read unless `from` says how to read it. Gives false after reporting the
// failure.
[[nodiscard]] bool ReadInputPair(TCliIo& io, const std::string& path,
                                 std::optional<TMatrixFormat> from, TImportedPair& read,
                                 bool allowOneMatrix = false);

// Writes the pair in the format: `to`, else the one OUT's extension names.
[[nodiscard]] int WriteOutputPair(TCliIo& io, const std::string& command, const std::string& path,
                                  std::optional<TMatrixFormat> to, const TMatrixPair& pair);

// Whether the pair could be written to `path` now, for a command that works long before it
// writes; false after reporting the refusal in the words WriteOutputPair would use.
[[nodiscard]] bool CheckOutputWritable(TCliIo& io, const std::string& path);

// Eight rows of eight values, each right-aligned in four characters, under a title line.
void PrintMatrix(std::ostream& out, const char* title, const std::uint8_t* values);
void PrintPair(std::ostream& out, const TMatrixPair& pair);

} // namespace pellavo::cli

namespace pellavo::cli {

// A store entry's pair: written to the file -o names (in the format --to or its extension
// names), else printed.
[[nodiscard]] int EmitPair(TCliIo& io, const std::string& command, const TParsedArgs& parsed,
                           std::optional<TMatrixFormat> to, const TMatrixPair& pair);

// The INI store's entry shown as `name`, else one whose name differs only in case.
[[nodiscard]] std::vector<TMatrixEntry>::const_iterator
FindIniEntry(const std::vector<TMatrixEntry>& entries, const std::string& name);

// A message for one line on stderr: its line breaks become blanks.
[[nodiscard]] std::string OneLine(std::string text);

} // namespace pellavo::cli
