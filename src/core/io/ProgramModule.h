#pragma once
// The program's own modules, shared libraries it loads when first needed (the media layer, the
// plot): where they lie, and each file looked at through its own headers before the system's
// loader maps it, so that a damaged one is refused with a reason instead of killing the program.
#ifndef _WIN32

#include <string>
#include <vector>

namespace pellavo {

// Why the file at `path` cannot be a module of this program, empty when it may be: no ELF
// header, another class, byte order or machine than the running program's, or a part the loader
// would map lying past the file's end (which kills the program when touched).
[[nodiscard]] std::string ModuleFileError(const std::string& path);

// A module opened for its entries, or why not. The handle is never closed by this code.
struct TOpenedModule {
    void* Handle = nullptr;
    std::string Error; // "PATH: reason", or the loader's own text, which names the file
};

// Opens the module at `path` with all its symbols bound now and kept to itself. A file that is
// no regular file (a named pipe would block the loader) or fails ModuleFileError is refused
// before the loader sees it.
[[nodiscard]] TOpenedModule OpenModule(const std::string& path);

// Where the module `name` of `executable` (an absolute path) may lie, in the order tried: beside
// it, as in a build folder, then in `fromBin`, the installed program's private library folder
// relative to the folder of its executable.
[[nodiscard]] std::vector<std::string> ModuleCandidates(const std::string& executable,
                                                        const std::string& name,
                                                        const std::string& fromBin);

// The running program's module `name`: the first of its candidates that exists, or why none.
struct TFoundModule {
    std::string Path;
    std::string Error; // "NAME is neither at A nor at B", or why the program's file is unknown
};
[[nodiscard]] TFoundModule FindProgramModule(const std::string& name, const std::string& fromBin);

} // namespace pellavo

#endif
