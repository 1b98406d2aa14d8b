/*
 * Finds 00 00 01 prefixes in a stream fed in arbitrary pieces. TrailingZeros carries the run of
 * zeros across piece boundaries, and a 01 byte after at least two zeros ends the current unit. The
 * next byte opens a new unit, and the listener's answer to UnitBegins caps what Collect keeps.
 * EndUnit hands each unit over at most once.
 */
#include "core/streams/StartCodeSplitter.h"

#include <algorithm>
#include <cstring>

namespace pellavo {

void TStartCodeSplitter::Feed(const std::uint8_t* data, std::size_t size) {
    const std::uint64_t pieceStart = Fed;
    Fed += size;
    std::size_t at = 0;
    while (at < size) {
        if (AwaitingCode) {
            AwaitingCode = false;
            Unit.clear();
            // The prefix starts three bytes before the value byte (value byte at offset 10 gives
            // 7), clamped to 0 near the start of the count.
            CurrentUnitStart = pieceStart + at >= 3 ? pieceStart + at - 3 : 0;
            CollectLimit = Listener.UnitBegins(data[at]);
            Collect(data + at, 1);
            // A zero value byte can already be the first zero of the next prefix.
            TrailingZeros = data[at] == 0 ? 1 : 0;
            ++at;
            continue;
        }
        // memchr finds the candidates fast; almost every 01 byte in coded data is no start code.
        const void* one = std::memchr(data + at, 1, size - at);
        const std::size_t end =
            one ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(one) - data) : size;
        Collect(data + at, end - at);
        CountTrailingZeros(data + at, end - at);
        if (!one)
            return;
        if (TrailingZeros >= 2) {
            EndUnit();
            AwaitingCode = true;
        } else {
            // A 01 after fewer than two zeros is ordinary data.
            Collect(data + end, 1);
        }
        TrailingZeros = 0;
        at = end + 1;
    }
}

void TStartCodeSplitter::Flush() {
    EndUnit();
    AwaitingCode = false;
    TrailingZeros = 0;
}

void TStartCodeSplitter::Collect(const std::uint8_t* data, std::size_t size) {
    if (Unit.size() >= CollectLimit)
        return;
    const std::size_t taken = std::min(size, CollectLimit - Unit.size());
    Unit.insert(Unit.end(), data, data + taken);
    if (Unit.size() == CollectLimit)
        EndUnit(); // all that was asked for: the listener need not wait for the next unit
}

void TStartCodeSplitter::CountTrailingZeros(const std::uint8_t* data, std::size_t size) {
    std::size_t zeros = 0;
    while (zeros < size && data[size - 1 - zeros] == 0)
        ++zeros;
    // A span of only zeros extends the carried run, capped at 3. For example, a piece ending 00
    // and a next piece starting 00 01 give 1, then 2, so the start code is found.
    TrailingZeros = zeros == size ? std::min<std::size_t>(TrailingZeros + zeros, 3) : zeros;
}

void TStartCodeSplitter::EndUnit() {
    // A limit of 0 means the unit was unwanted or is already delivered.
    if (CollectLimit == 0 || Unit.empty())
        return;
    CollectLimit = 0;
    Listener.UnitEnded(Unit);
    Unit.clear();
}

} // namespace pellavo
