#include "media/MediaGate.h"

#include "core/io/FileAccess.h"
#include "core/io/PosixFile.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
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

// The ELF header at the start of the open file; nothing for a file that has none.
std::optional<ElfW(Ehdr)> ElfHeaderOf(int fd) {
    std::string bytes(sizeof(ElfW(Ehdr)), '\0');
    if (!ReadExactlyAt(fd, bytes, 0) || bytes.compare(0, SELFMAG, ELFMAG) != 0)
        return std::nullopt;
    ElfW(Ehdr) header;
    std::memcpy(&header, bytes.data(), sizeof header);
    return header;
}

// The running program's ELF header: a module must be of its class, byte order and machine.
const std::optional<ElfW(Ehdr)>& ProgramElfHeader() {
    static const std::optional<ElfW(Ehdr)> header = [] {
        const TFd fd(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
        return fd.Valid() ? ElfHeaderOf(fd.Get()) : std::nullopt;
    }();
    return header;
}

bool SameMachine(const ElfW(Ehdr) & module, const ElfW(Ehdr) & program) {
    return module.e_ident[EI_CLASS] == program.e_ident[EI_CLASS] &&
           module.e_ident[EI_DATA] == program.e_ident[EI_DATA] &&
           module.e_machine == program.e_machine;
}

// Why a part of `length` bytes at `offset` is no part of a file of `size` bytes; empty when it is.
// `part` names it and says where it ends: "a segment to load ends".
std::string OutsideFile(const char* part, std::uint64_t offset, std::uint64_t length,
                        std::uint64_t size) {
    if (offset <= size && length <= size - offset)
        return {};
    const std::uint64_t end = offset + length < offset ? UINT64_MAX : offset + length;
    return std::string("the file is damaged or cut short: ") + part + " at byte " +
           std::to_string(end) + ", the file has " + std::to_string(size) + " bytes";
}

// Why a segment the loader maps from the file lies past its end; empty when none does.
std::string SegmentOutsideFile(int fd, const ElfW(Ehdr) & header, std::uint64_t size) {
    if (header.e_phentsize != sizeof(ElfW(Phdr)))
        return "the file is damaged: its program headers are not of this system's size";
    const std::uint64_t length = std::uint64_t(header.e_phnum) * sizeof(ElfW(Phdr));
    if (std::string outside = OutsideFile("its program headers end", header.e_phoff, length, size);
        !outside.empty())
        return outside;
    std::string bytes(length, '\0');
    errno = 0;
    if (!ReadExactlyAt(fd, bytes, static_cast<off_t>(header.e_phoff)))
        return std::string("its program headers cannot be read: ") +
               std::strerror(errno ? errno : EIO);
    for (std::size_t at = 0; at < bytes.size(); at += sizeof(ElfW(Phdr))) {
        ElfW(Phdr) segment;
        std::memcpy(&segment, bytes.data() + at, sizeof segment);
        if (segment.p_type != PT_LOAD)
            continue;
        if (std::string outside =
                OutsideFile("a segment to load ends", segment.p_offset, segment.p_filesz, size);
            !outside.empty())
            return outside;
    }
    return {};
}

// Why the file at `path` cannot be a module of this program, looked at through its own headers
// before the loader maps it: a page mapped past the end of the file kills the program with
// SIGBUS when touched, so a module cut short must never reach the loader. Empty when it may be.
std::string ModuleFileError(const std::string& path) {
    const TFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0)
        return std::strerror(errno);
    const std::optional<ElfW(Ehdr)> header = ElfHeaderOf(fd.Get());
    if (!header)
        return "not a shared library (no ELF header)";
    const std::optional<ElfW(Ehdr)>& program = ProgramElfHeader();
    if (!program)
        return "the running program's own ELF header cannot be read (/proc/self/exe)";
    if (!SameMachine(*header, *program))
        return "built for another kind of machine than this program";
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (std::string outside = SegmentOutsideFile(fd.Get(), *header, size); !outside.empty())
        return outside;
    // The count of a large table is kept elsewhere when e_shnum is 0: its first entry, at least.
    const std::uint64_t sections = header->e_shoff == 0   ? 0
                                   : header->e_shnum == 0 ? 1
                                                          : header->e_shnum;
    if (sections != 0 && header->e_shentsize != sizeof(ElfW(Shdr)))
        return "the file is damaged: its section headers are not of this system's size";
    return OutsideFile("its section headers end", header->e_shoff, sections * sizeof(ElfW(Shdr)),
                       size);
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
    if (const std::string reason = ModuleFileError(path); !reason.empty())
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
