#include "media/MediaGate.h"

#include "core/io/ProgramModule.h"

#include <dlfcn.h>

#include <cstring>

namespace pellavo::media {

namespace {

std::string Unavailable(const std::string& reason) {
    return MediaUnavailableText + reason;
}

TMediaModule LoadProgramMediaModule() {
    const TFoundModule found =
        FindProgramModule(PELLAVO_MEDIA_MODULE_NAME, PELLAVO_MEDIA_MODULE_FROM_BIN);
    if (!found.Error.empty())
        return {nullptr, Unavailable(found.Error)};
    return LoadMediaModule(found.Path);
}

} // namespace

TMediaModule LoadMediaModule(const std::string& path) {
    const TOpenedModule opened = OpenModule(path);
    if (!opened.Handle)
        return {nullptr, Unavailable(opened.Error)};
    using TEntry = const TMediaTable* (*)();
    auto entry = reinterpret_cast<TEntry>(dlsym(opened.Handle, MediaTableEntry));
    const TMediaTable* table = entry ? entry() : nullptr;
    std::string error;
    if (!table)
        error = path + " has no table of media calls";
    else if (!table->Signature || std::strcmp(table->Signature, MediaCallsSignature) != 0)
        error = path + " was built with other media calls than this program";
    if (error.empty())
        return {table, {}}; // kept loaded for the program's life: its threads may still run
    dlclose(opened.Handle);
    return {nullptr, Unavailable(error)};
}

std::vector<std::string> MediaModuleCandidates(const std::string& executable) {
    return ModuleCandidates(executable, PELLAVO_MEDIA_MODULE_NAME, PELLAVO_MEDIA_MODULE_FROM_BIN);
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
        TVideoPictures PicturesAt(double, int) override {
            TVideoPictures result;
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
