// The atomic writer on Windows: the new content goes to a temporary file beside the target and
// is flushed to the disk; ReplaceFileW then puts it in the target's place, keeping the target's
// attributes and security, or MoveFileExW does when there is no target yet.

#include "core/io/AtomicFile.h"
#include "core/io/AtomicFileSteps.h"
#include "core/io/Win32File.h"
#include "core/text/Win32Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>

#include <windows.h>

namespace pellavo {

namespace {

constexpr DWORD NoError = ERROR_SUCCESS;

// The folder part of a path, with the separator kept for a root ("C:\", "\").
std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : L".";
    std::wstring folder = path.substr(0, slash);
    if (folder.empty() || folder.back() == L':')
        folder += path[slash];
    return folder;
}

std::wstring TempPathFor(const std::wstring& target) {
    static std::mt19937_64 random{std::random_device{}() ^ GetTickCount64() ^
                                  GetCurrentProcessId()};
    const wchar_t* digits = L"0123456789abcdefghijklmnopqrstuvwxyz";
    std::wstring suffix;
    for (int i = 0; i < 8; ++i)
        suffix += digits[random() % 36];
    const std::size_t slash = target.find_last_of(L"\\/:");
    const std::size_t nameBegin = slash == std::wstring::npos ? 0 : slash + 1;
    return target.substr(0, nameBegin) + L"." + target.substr(nameBegin) + L".tmp-" + suffix;
}

// Why the target cannot be written at all, before anything is created; empty when it can.
// `attributes` are the target's, INVALID_FILE_ATTRIBUTES when there is none.
std::string RefusedTarget(const std::wstring& target, DWORD& attributes) {
    if (const THandle file = OpenShared(target, FILE_READ_ATTRIBUTES); file.Valid()) {
        if (const TFileKind kind = KindOfHandle(file.Get()); kind != TFileKind::Regular)
            return NotRegularFileMessage(kind);
    } else if (GetLastError() == ERROR_PIPE_BUSY) { // a named pipe taken by another client
        return NotRegularFileMessage(TFileKind::Pipe);
    }
    attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return std::strerror(EACCES);
    const DWORD folder = GetFileAttributesW(FolderOf(target).c_str());
    if (folder == INVALID_FILE_ATTRIBUTES)
        return Win32ErrorText(GetLastError());
    if (!(folder & FILE_ATTRIBUTE_DIRECTORY))
        return std::strerror(ENOTDIR);
    return {};
}

DWORD WriteAll(HANDLE file, std::string_view data) {
    while (!data.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, data.data(), chunk, &written, nullptr))
            return GetLastError();
        data.remove_prefix(written);
    }
    return NoError;
}

// The attributes a replaced file passes on to its successor. ReplaceFileW keeps them on Windows
// itself; setting them on the new file first keeps them where it does not (Wine).
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD PutInPlace(const std::wstring& temp, const std::wstring& target, DWORD targetAttributes) {
    if (targetAttributes != INVALID_FILE_ATTRIBUTES) {
        if (targetAttributes & KeptAttributes)
            SetFileAttributesW(temp.c_str(), targetAttributes & KeptAttributes);
        if (ReplaceFileW(target.c_str(), temp.c_str(), nullptr, 0, nullptr, nullptr))
            return NoError;
        const DWORD error = GetLastError();
        // The target went away meanwhile, or was removed without the new file taking its name:
        // moving the new file into place still completes the write.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_UNABLE_TO_MOVE_REPLACEMENT)
            return error;
    }
    return MoveFileExW(temp.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? NoError
               : GetLastError();
}

// Closes (when open) and removes the temporary file; gives the failure to report.
TWriteResult Abandon(HANDLE file, const std::wstring& temp, std::string error) {
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    DeleteFileW(temp.c_str());
    return {false, std::move(error)};
}

} // namespace

std::string WriteRefusal(const std::string& path) {
    const std::optional<std::wstring> target = Utf8ToWide(path);
    if (!target || target->empty())
        return std::strerror(target ? ENOENT : EILSEQ);
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    return RefusedTarget(*target, attributes);
}

TWriteResult WriteFileAtomically(const std::string& path, std::string_view data,
                                 const TWriteOptions& options) {
    const std::optional<std::wstring> target = Utf8ToWide(path);
    if (!target || target->empty())
        return {false, std::strerror(target ? ENOENT : EILSEQ)};
    DWORD targetAttributes = INVALID_FILE_ATTRIBUTES;
    if (std::string refused = RefusedTarget(*target, targetAttributes); !refused.empty())
        return {false, refused};

    if (auto injected = InjectedFailure(TAtomicWriteStep::CreateTemp); !injected.empty())
        return {false, injected};
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = TempPathFor(*target);
        file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return {false, Win32ErrorText(GetLastError())};
    }
    if (file == INVALID_HANDLE_VALUE)
        return {false, std::strerror(EEXIST)};

    if (auto injected = InjectedFailure(TAtomicWriteStep::Write); !injected.empty())
        return Abandon(file, temp, injected);
    if (const DWORD error = WriteAll(file, data); error != NoError)
        return Abandon(file, temp, Win32ErrorText(error));
    if (auto injected = InjectedFailure(TAtomicWriteStep::Flush); !injected.empty())
        return Abandon(file, temp, injected);
    if (!FlushFileBuffers(file))
        return Abandon(file, temp, Win32ErrorText(GetLastError()));
    if (!CloseHandle(file))
        return Abandon(INVALID_HANDLE_VALUE, temp, Win32ErrorText(GetLastError()));
    if (options.Expected && IdentityOf(path) != *options.Expected) {
        TWriteResult changed = Abandon(INVALID_HANDLE_VALUE, temp, FileChangedMeanwhile);
        changed.TargetChanged = true;
        return changed;
    }
    if (auto injected = InjectedFailure(TAtomicWriteStep::Rename); !injected.empty())
        return Abandon(INVALID_HANDLE_VALUE, temp, injected);
    if (const DWORD error = PutInPlace(temp, *target, targetAttributes); error != NoError)
        return Abandon(INVALID_HANDLE_VALUE, temp, Win32ErrorText(error));
    return {true, {}};
}

} // namespace pellavo
