#pragma once
// A scratch folder for one test, removed with everything in it afterwards.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX // std::min and std::max stay usable in every test
#endif
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace pellavo::testing {

class TTempDir {
public:
    TTempDir() {
        std::random_device random;
        Path = std::filesystem::temp_directory_path() /
               ("pellavo-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(Path);
    }
    ~TTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    [[nodiscard]] std::string File(const std::string& name) const { return (Path / name).string(); }

    std::filesystem::path Path;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#ifndef _WIN32
// This program under another name, `copy`: a second name of the same file where the file system
// allows, else a copy. A program finds its own path (/proc/self/exe) as the name it was run by.
inline bool PlaceOwnProgramAt(const std::filesystem::path& copy) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::error_code error;
    std::filesystem::create_hard_link(self, copy, error);
    return !error || std::filesystem::copy_file(self, copy, error);
}

// A socket bound to `path`, so that a file of that kind is there; -1 when it cannot be made.
inline int BoundSocket(const std::string& path) {
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (sock >= 0 && ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(sock);
        return -1;
    }
    return sock;
}
#else
// A named pipe of this process that nobody writes to: reading it would wait for ever.
class TIdlePipe {
public:
    explicit TIdlePipe(const std::string& tag)
        : Path("\\\\.\\pipe\\pellavo-" + tag + "-" + std::to_string(GetCurrentProcessId())),
          Handle(CreateNamedPipeA(Path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0,
                                  nullptr)) {}
    ~TIdlePipe() {
        if (Valid())
            CloseHandle(Handle);
    }
    TIdlePipe(const TIdlePipe&) = delete;
    TIdlePipe& operator=(const TIdlePipe&) = delete;

    [[nodiscard]] bool Valid() const { return Handle != INVALID_HANDLE_VALUE; }

    const std::string Path; // plain ASCII
    const HANDLE Handle;
};
#endif

} // namespace pellavo::testing
