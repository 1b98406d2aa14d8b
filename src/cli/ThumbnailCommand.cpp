// thumbnail IN OUT SIZE: the file manager's picture of a matrix file (see the .thumbnailer file).
#include "cli/CliCommand.h"
#include "core/formats/AnyMatrixFile.h"
#include "paint/SurfacePairPicture.h"

#include <optional>
#include <string>

namespace pellavo::cli {

namespace {

// Accepts only one to four digits, so stoi can neither overflow nor see a sign or spaces. Leading
// zeros pass: "0064" gives 64. "99999" fails on its length before conversion.
std::optional<int> ParseSize(const std::string& text) {
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int size = std::stoi(text);
    if (size < MinPairPictureSize || size > MaxPairPictureSize)
        return std::nullopt;
    return size;
}

int RunThumbnail(const std::vector<std::string>& args, TCliIo& io) {
    // The arguments are positional and fixed in number, with no ParseArgs, so an option such as -o
    // counts toward the three.
    if (args.size() != 3)
        return UsageError(io, "thumbnail", "expects IN OUT SIZE");
    const std::optional<int> size = ParseSize(args[2]);
    if (!size)
        return UsageError(io, "thumbnail",
                          "SIZE must be a number of pixels from " +
                              std::to_string(MinPairPictureSize) + " to " +
                              std::to_string(MaxPairPictureSize) + ", not '" + args[2] + "'");
    // The format is found from the content alone, since this command has no --from.
    const TImportedPair imported = ReadPairFromAnyFile(args[0]);
    if (!imported.Ok)
        return Failure(io, args[0] + ": " + imported.Error);
    EnsureGuiApplication();
    // true turns AutoScale on for both surfaces, and the PNG is size pixels square.
    if (const std::string error =
            WritePngFile(RenderSurfacePair(imported.Pair, true, *size), args[1]);
        !error.empty())
        return Failure(io, args[1] + ": cannot write the PNG file: " + error);
    return ExitOk;
}

} // namespace

PELLAVO_CLI_COMMAND("thumbnail", "thumbnail IN OUT SIZE",
                    "draw both surfaces of a matrix file into a square PNG thumbnail",
                    "Usage: pellavo-cli thumbnail IN OUT SIZE\n\n"
                    "Draws the intra and the inter surface of the matrix file IN side by side,\n"
                    "with the editor's own painters and AutoScale on, into a transparent square\n"
                    "of SIZE x SIZE pixels (32 to 1024) and writes it to OUT as PNG. OUT is\n"
                    "written whole or left as it was. File managers call this through\n"
                    "pellavo.thumbnailer.\n\n"
                    "Exit status: 0 on success, 1 when IN cannot be read or OUT cannot be\n"
                    "written, 2 on a usage error (such as a SIZE out of range).\n",
                    RunThumbnail);

} // namespace pellavo::cli
