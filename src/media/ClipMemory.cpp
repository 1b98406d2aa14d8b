/*
 * Estimates the memory a clip's measurement needs and the memory this process may still take, and
 * words a refusal when the need is larger. The need is the frames, held once, plus a fixed
 * allowance per worker. The room comes from /proc/meminfo or sysconf, bounded by what RLIMIT_AS
 * leaves beyond the process's current size read from /proc/self/statm.
 */
#include "media/ClipMemory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace pellavo::media {

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
// An encoder and a decoder hold a few pictures each (references, reordering, the one being
// coded) and their thread's stack; the figure errs on the generous side.
constexpr std::uint64_t WorkerPictures = 16;
constexpr std::uint64_t WorkerFixedBytes = 16 * MiB;

std::uint64_t PictureBytes(int width, int height) {
    const auto luma = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // 4:2:0 adds two chroma planes of a quarter each: 720 x 576 gives 414,720 luma bytes plus
    // 207,360, which is 622,080 in all.
    return luma + luma / 2; // 4:2:0
}

// MemAvailable of /proc/meminfo, in bytes.
std::optional<std::uint64_t> SystemAvailable() {
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);) {
        std::istringstream fields(line);
        std::string name;
        std::uint64_t kib = 0;
        // Each line reads "name value kB". Only the MemAvailable line is used, its kB turned into
        // bytes.
        if (fields >> name >> kib && name == "MemAvailable:")
            return kib * 1024;
    }
    // Without that line or that file, the count of available physical pages stands in.
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    return std::nullopt;
}

// What is left of the address-space limit, in bytes, when there is one.
std::optional<std::uint64_t> AddressSpaceLeft() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    if (!(statm >> pages))
        return std::nullopt;
    const std::uint64_t used = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    // A process already past its limit gets no room.
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

std::string Thousands(std::uint64_t value) {
    std::string digits = std::to_string(value);
    // A comma goes in every three digits from the right, so 1234567 becomes 1,234,567. Three
    // digits or fewer get none.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

} // namespace

std::uint64_t ClipMemoryNeed(int width, int height, std::uint64_t frames, unsigned workers) {
    const std::uint64_t picture = PictureBytes(width, height);
    // For 100 frames of 720 x 576 with 4 workers: 100·622,080 + 4·(16·622,080 + 16 MiB) =
    // 169,129,984 bytes, written "162 MB".
    return frames * picture + workers * (WorkerPictures * picture + WorkerFixedBytes);
}

std::optional<TMemoryRoom> MemoryRoom() {
    const std::optional<std::uint64_t> system = SystemAvailable();
    const std::optional<std::uint64_t> limit = AddressSpaceLeft();
    // The smaller bound wins, and its name goes with it.
    if (limit && (!system || *limit < *system))
        return TMemoryRoom{*limit, "left under the process's memory limit"};
    if (system)
        return TMemoryRoom{*system, "available on this machine"};
    return std::nullopt;
}

std::optional<std::string> ClipMemoryRefusal(int width, int height, std::uint64_t frames,
                                             std::uint64_t need, const TMemoryRoom& room) {
    if (need <= room.Bytes)
        return std::nullopt;
    return "The clip needs about " + MegabytesText(need) + " of memory (" + Thousands(frames) +
           " frames of " + std::to_string(width) + " x " + std::to_string(height) +
           " and the encoders' work), but only " + MegabytesText(room.Bytes) + " are " +
           room.Bound + "; take fewer frames";
}

std::string MegabytesText(std::uint64_t bytes) {
    // The count is rounded up, so a partial mebibyte counts as a whole one.
    return Thousands((bytes + MiB - 1) / MiB) + " MB";
}

std::string OutOfMemoryText(const std::string& step) {
    return "Out of memory while " + step;
}

} // namespace pellavo::media
