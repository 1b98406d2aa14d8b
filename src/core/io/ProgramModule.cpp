// The POSIX side of the program's modules: ELF files checked by hand, then dlopen.
#ifndef _WIN32

#include "core/io/ProgramModule.h"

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

namespace pellavo {

namespace {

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
        error = "the running program's file is unknown (/proc/self/exe: " + failure.message() + ")";
    return path.string();
}

} // namespace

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

TOpenedModule OpenModule(const std::string& path) {
    // The loader opens what the path names and waits on a named pipe for ever; a file that
    // is no regular file is refused first, looked at without blocking.
    if (const std::string reason = RegularFileError(path); !reason.empty())
        return {nullptr, path + ": " + reason};
    if (const std::string reason = ModuleFileError(path); !reason.empty())
        return {nullptr, path + ": " + reason};
    // RTLD_LOCAL: the module's symbols serve the module alone; modules also bind their own
    // calls to themselves (linked -Bsymbolic), never to a function of the same name in the
    // program.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return {nullptr, LoaderError()};
    return {handle, {}};
}

std::vector<std::string> ModuleCandidates(const std::string& executable, const std::string& name,
                                          const std::string& fromBin) {
    const std::filesystem::path folder = std::filesystem::path(executable).parent_path();
    return {(folder / name).string(), (folder / fromBin / name).lexically_normal().string()};
}

TFoundModule FindProgramModule(const std::string& name, const std::string& fromBin) {
    std::string error;
    const std::string executable = ExecutablePath(error);
    if (!error.empty())
        return {{}, error};
    const std::vector<std::string> candidates = ModuleCandidates(executable, name, fromBin);
    for (const std::string& candidate : candidates) {
        std::error_code failure;
        if (std::filesystem::exists(candidate, failure))
            return {candidate, {}};
    }
    return {{}, name + " is neither at " + candidates.front() + " nor at " + candidates.back()};
}

} // namespace pellavo

#endif
