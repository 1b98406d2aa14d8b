#pragma once
// The memory a clip's measurement takes, said before the work starts: the frames are held once
// and shared by every encode; each worker adds an encoder and a decoder of its own. A clip the
// machine cannot hold is refused with the figures, instead of failing an allocation midway.

#include <cstdint>
#include <optional>
#include <string>

namespace pellavo::media {

// The bytes a measurement of `frames` frames of width x height needs with `workers` encodes at
// once: the frames themselves and each worker's encoder, decoder and picture in hand.
[[nodiscard]] std::uint64_t ClipMemoryNeed(int width, int height, std::uint64_t frames,
                                           unsigned workers);

// The memory this process may still take: the system's available memory (MemAvailable), and
// under an address-space limit (RLIMIT_AS) what is left of it, whichever is smaller; with the
// name of the bound. Nothing when neither can be read.
struct TMemoryRoom {
    std::uint64_t Bytes = 0;
    std::string Bound; // "available on this machine", "left under the process's memory limit"
};
[[nodiscard]] std::optional<TMemoryRoom> MemoryRoom();

// Why a clip that needs `need` bytes cannot be measured in `room`, or nothing when it fits.
[[nodiscard]] std::optional<std::string> ClipMemoryRefusal(int width, int height,
                                                           std::uint64_t frames, std::uint64_t need,
                                                           const TMemoryRoom& room);

// A byte count as the refusal writes it: "1,234 MB".
[[nodiscard]] std::string MegabytesText(std::uint64_t bytes);

// The refusal of an allocation that failed while `step` ran.
[[nodiscard]] std::string OutOfMemoryText(const std::string& step);

} // namespace pellavo::media
