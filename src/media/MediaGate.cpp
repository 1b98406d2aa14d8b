#include "media/MediaGate.h"

#include "core/io/FileAccess.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace pellavo::media {

namespace {

std::string Unavailable(const std::string& reason) {
    return MediaUnavailableText + reason;
}

// dlerror's text for the last failure, which names the file itself.
std::string LoaderError() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}

// The running program's own file, never the current folder or a search path.
std::string ExecutablePath(std::string& error) {
    std::error_code failure;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", failure);
    if (failure)
        error = Unavailable(
            "the running program's file is unknown (/proc/self/exe: " + failure.message() + ")");
    return path.string();
}

TMediaModule LoadProgramMediaModule() {
    std::string error;
    const std::string executable = ExecutablePath(error);
    if (!error.empty())
        return {nullptr, error};
    const std::vector<std::string> candidates = MediaModuleCandidates(executable);
    for (const std::string& candidate : candidates) {
        std::error_code failure;
        if (std::filesystem::exists(candidate, failure))
            return LoadMediaModule(candidate);
    }
    return {nullptr, Unavailable(PELLAVO_MEDIA_MODULE_NAME " is neither at " + candidates.front() +
                                 " nor at " + candidates.back())};
}

} // namespace

TMediaModule LoadMediaModule(const std::string& path) {
    // The loader opens what the path names and waits on a named pipe for ever; a file that
    // is no regular file is refused first, looked at without blocking.
    if (const std::string reason = RegularFileError(path); !reason.empty())
        return {nullptr, Unavailable(path + ": " + reason)};
    // RTLD_LOCAL: the module's symbols serve the module alone; it also binds its own calls to
    // itself (linked -Bsymbolic), never to a function of the same name in the editor.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return {nullptr, Unavailable(LoaderError())};
    using TEntry = const TMediaTable* (*)();
    auto entry = reinterpret_cast<TEntry>(dlsym(handle, MediaTableEntry));
    const TMediaTable* table = entry ? entry() : nullptr;
    std::string error;
    if (!table)
        error = path + " has no table of media calls";
    else if (!table->Signature || std::strcmp(table->Signature, MediaCallsSignature) != 0)
        error = path + " was built with other media calls than this program";
    if (error.empty())
        return {table, {}}; // kept loaded for the program's life: its threads may still run
    dlclose(handle);
    return {nullptr, Unavailable(error)};
}

std::vector<std::string> MediaModuleCandidates(const std::string& executable) {
    const std::filesystem::path folder = std::filesystem::path(executable).parent_path();
    return {(folder / PELLAVO_MEDIA_MODULE_NAME).string(),
            (folder / PELLAVO_MEDIA_MODULE_FROM_BIN / PELLAVO_MEDIA_MODULE_NAME)
                .lexically_normal()
                .string()};
}

std::unique_ptr<TVideoFile> UnavailableVideoFile(const std::string& error) {
    class TUnavailable final : public TVideoFile {
    public:
        explicit TUnavailable(const std::string& error) { Failure.Error = error; }
        const TVideoInfo& Info() const override { return Failure; }
        TPictureResult PictureAt(double) override {
            TPictureResult result;
            result.Error = Failure.Error;
            return result;
        }

    private:
        TVideoInfo Failure;
    };
    return std::make_unique<TUnavailable>(error);
}

const TMediaModule& ProgramMediaModule() {
    static const TMediaModule module = LoadProgramMediaModule(); // thread-safe, once
    return module;
}

// The forwarders: each media call the windows make, through the program's module.
#define PELLAVO_MEDIA_FORWARDER(Slot, Return, Name, Parameters, Arguments)                         \
    Return Name Parameters {                                                                       \
        return MediaCallOf(ProgramMediaModule(), &TMediaTable::Slot) Arguments;                    \
    }
PELLAVO_MEDIA_CALLS(PELLAVO_MEDIA_FORWARDER)
#undef PELLAVO_MEDIA_FORWARDER

} // namespace pellavo::media
