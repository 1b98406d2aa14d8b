// The Windows side of reading files: open by the wide form of the UTF-8 name without waiting,
// look at what was opened (a folder, pipe or device is refused unread), then read.

#include "core/io/FileAccess.h"
#include "core/io/Win32File.h"
#include "core/text/Win32Text.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <windows.h>

namespace pellavo {

namespace {

std::uint64_t Combine(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

TFileIdentity IdentityOfHandle(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return {};
    // A FILETIME counts 100 ns from 1601; the identity counts from 1970 as elsewhere.
    constexpr std::uint64_t TicksPerSecond = 10'000'000;
    constexpr std::uint64_t SecondsFrom1601To1970 = 11'644'473'600;
    const std::uint64_t ticks =
        Combine(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    TFileIdentity identity;
    identity.Exists = true;
    identity.Device = info.dwVolumeSerialNumber;
    identity.Inode = Combine(info.nFileIndexHigh, info.nFileIndexLow);
    identity.Size = Combine(info.nFileSizeHigh, info.nFileSizeLow);
    identity.ModifiedSeconds = static_cast<long long>(ticks / TicksPerSecond) -
                               static_cast<long long>(SecondsFrom1601To1970);
    identity.ModifiedNanoseconds = static_cast<long long>(ticks % TicksPerSecond * 100);
    return identity;
}

} // namespace

THandle OpenShared(const std::wstring& path, DWORD access) {
    return THandle(CreateFileW(path.c_str(), access,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

TFileKind KindOfHandle(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    switch (GetFileType(file)) {
    case FILE_TYPE_DISK:
        if (GetFileInformationByHandle(file, &info) &&
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return TFileKind::Directory;
        return TFileKind::Regular;
    case FILE_TYPE_PIPE:
        return TFileKind::Pipe;
    case FILE_TYPE_CHAR:
        return TFileKind::Device;
    default:
        return TFileKind::Other;
    }
}

TFileIdentity IdentityOf(const std::string& path) {
    const auto wide = Utf8ToWide(path);
    if (!wide || wide->empty())
        return {};
    const THandle file = OpenShared(*wide, FILE_READ_ATTRIBUTES);
    return file.Valid() ? IdentityOfHandle(file.Get()) : TFileIdentity{};
}

TFileReadResult ReadRegularFileInPieces(const std::string& path,
                                        const std::function<bool(std::string_view)>& take) {
    TFileReadResult result;
    const auto wide = Utf8ToWide(path);
    if (!wide || wide->empty()) {
        result.Missing = wide.has_value();
        result.Error = std::strerror(wide ? ENOENT : EILSEQ);
        return result;
    }
    RemoveKilledWritesTemps(*wide);
    const THandle file = OpenShared(*wide, GENERIC_READ);
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_PIPE_BUSY) { // a named pipe taken by another client
            result.NotRegular = true;
            result.Error = NotRegularFileMessage(TFileKind::Pipe);
            return result;
        }
        result.Missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        result.Error = Win32ErrorText(error);
        return result;
    }
    if (const TFileKind kind = KindOfHandle(file.Get()); kind != TFileKind::Regular) {
        result.NotRegular = true;
        result.Error = NotRegularFileMessage(kind);
        return result;
    }
    result.Identity = IdentityOfHandle(file.Get());
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                      nullptr)) {
            result.Error = Win32ErrorText(GetLastError());
            return result;
        }
        if (got == 0 || !take(std::string_view(buffer.data(), got)))
            break;
    }
    result.Ok = true;
    return result;
}

} // namespace pellavo
