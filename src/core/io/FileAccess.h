#pragma once
// Opening the files the editor is given to read. Only a regular file is read: a named pipe, a
// device or a folder is refused before anything waits on it, and no reader takes in more bytes
// than it can use. The identity of a file lets a store notice that another program changed it.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pellavo {

// Which file a path named when it was looked at, and what it held then.
struct TFileIdentity {
    bool Exists = false;
    unsigned long long Device = 0;
    unsigned long long Inode = 0;
    unsigned long long Size = 0;
    long long ModifiedSeconds = 0;
    long long ModifiedNanoseconds = 0;

    bool operator==(const TFileIdentity& other) const;
    bool operator!=(const TFileIdentity& other) const { return !(*this == other); }
};

struct TFileReadResult {
    bool Ok = false;
    bool Missing = false;    // the file does not exist (Error says so too)
    bool NotRegular = false; // a folder, pipe, device or socket, refused unread
    bool Truncated = false;  // the file goes on beyond the bytes read
    std::string Data;
    std::string Error;      // the system's description of the failure, when !Ok
    TFileIdentity Identity; // of the file that was read
};

// What to do with a file longer than the reader's cap.
enum class TOverCap {
    Refuse, // fail with the message given
    Stop,   // keep the first `cap` bytes and say Truncated
};

// Reads a whole regular file of at most `cap` bytes. A longer file fails with `overCapMessage`
// when `overCap` is Refuse.
[[nodiscard]] TFileReadResult ReadRegularFile(const std::string& path, std::size_t cap,
                                              TOverCap overCap,
                                              const std::string& overCapMessage = {});

// Reads a regular file piece by piece, handing each piece to `take` until it returns false or
// the file ends; Data stays empty. For readers that stop as soon as they have what they need.
[[nodiscard]] TFileReadResult
ReadRegularFileInPieces(const std::string& path, const std::function<bool(std::string_view)>& take);

// Why the path is no file to read: the system's reason ("No such file or directory", "Permission
// denied"), or NotRegularFileMessage's for a folder, pipe, device or socket; empty for a regular
// file that opens for reading. The one check of every reader that hands a path on to a library.
[[nodiscard]] std::string RegularFileError(const std::string& path);

// The identity of the file a path names now, links followed; Exists is false when there is
// none or it cannot be looked at.
[[nodiscard]] TFileIdentity IdentityOf(const std::string& path);

// Why a file of the given kind is not read or replaced: "Is a directory", "Not a regular file: a
// named pipe", ...
enum class TFileKind { Regular, Directory, Pipe, Device, Socket, Other };
[[nodiscard]] std::string NotRegularFileMessage(TFileKind kind);

} // namespace pellavo
