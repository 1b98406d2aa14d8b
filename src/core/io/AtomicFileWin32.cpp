// The atomic writer on Windows: the new content goes to a temporary file beside the target and
// is flushed to the disk; ReplaceFileW then puts it in the target's place, keeping the target's
// attributes and security, or MoveFileExW does when there is no target yet.

#include "core/io/AtomicFile.h"
#include "core/io/AtomicFileSteps.h"
#include "core/io/Win32File.h"
#include "core/text/Win32Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string_view>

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

// A temporary file's name: "." + the target's name + ".tmp-" + a tag of TempTagLength letters
// and digits.
constexpr const wchar_t* TempTagCharacters = L"0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t TempTagLength = 8;

std::size_t NameBeginOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/:");
    return slash == std::wstring::npos ? 0 : slash + 1;
}

std::wstring TempPrefixFor(const std::wstring& target) {
    const std::size_t nameBegin = NameBeginOf(target);
    return target.substr(0, nameBegin) + L"." + target.substr(nameBegin) + L".tmp-";
}

std::wstring TempPathFor(const std::wstring& target) {
    static std::mt19937_64 random{std::random_device{}() ^ GetTickCount64() ^
                                  GetCurrentProcessId()};
    std::wstring tag;
    for (std::size_t i = 0; i < TempTagLength; ++i)
        tag += TempTagCharacters[random() % 36];
    return TempPrefixFor(target) + tag;
}

bool IsTempTag(std::wstring_view tag) {
    return tag.size() == TempTagLength &&
           tag.find_first_not_of(TempTagCharacters) == std::wstring_view::npos;
}

// A live write keeps its temporary file written to, or puts it in place within moments of its
// last write; a minute without a write is a killed one's.
bool UnwrittenForAMinute(const WIN32_FIND_DATAW& found) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    constexpr std::uint64_t MinuteTicks = 60ull * 10'000'000; // FILETIME counts 100 ns
    return ticks(now) >= ticks(found.ftLastWriteTime) + MinuteTicks;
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

void RemoveKilledWritesTemps(const std::wstring& target) {
    const std::wstring prefix = TempPrefixFor(target);
    const std::wstring folder = prefix.substr(0, NameBeginOf(prefix));
    const std::wstring namePrefix = prefix.substr(folder.size());
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW((prefix + L"*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring_view name(found.cFileName);
        // The search also matches short names: the long name itself must be a temporary one.
        if (name.size() > namePrefix.size() &&
            CompareStringOrdinal(name.data(), static_cast<int>(namePrefix.size()),
                                 namePrefix.data(), static_cast<int>(namePrefix.size()),
                                 TRUE) == CSTR_EQUAL &&
            IsTempTag(name.substr(namePrefix.size())) &&
            !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && UnwrittenForAMinute(found))
            DeleteFileW((folder + found.cFileName).c_str()); // one held open by a write stays
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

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
    RemoveKilledWritesTemps(*target);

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
