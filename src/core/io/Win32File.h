#pragma once
// Small pieces shared by the Windows file code of the core: a handle that closes itself, and
// what kind of file an open handle is. Windows builds only.

#ifdef _WIN32

#include "core/io/FileAccess.h"

#include <string>

#include <windows.h>

namespace pellavo {

class THandle {
public:
    explicit THandle(HANDLE handle) : Handle(handle) {}
    ~THandle() {
        if (Valid())
            CloseHandle(Handle);
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;

    [[nodiscard]] HANDLE Get() const { return Handle; }
    [[nodiscard]] bool Valid() const { return Handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE Handle;
};

// Opens what the path names, a folder too (so that it can be told apart), sharing it with every
// other reader and writer. Opening neither reads nor waits on a pipe or device.
[[nodiscard]] THandle OpenShared(const std::wstring& path, DWORD access);
[[nodiscard]] TFileKind KindOfHandle(HANDLE file);

// Removes the temporary files that killed writes of `target` left beside it: those no write has
// touched for a minute. One a live write holds stays, as it is open unshared.
void RemoveKilledWritesTemps(const std::wstring& target);

} // namespace pellavo

#endif
