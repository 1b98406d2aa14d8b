#pragma once
// Splits a byte stream into the units that follow the start code prefix 00 00 01 (MPEG-1, -2
// and -4 part 2 start codes, H.264 NAL units in byte stream form). The stream may arrive in
// pieces cut anywhere, and only the first bytes of a unit that the listener asks for are kept.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellavo {

class TUnitListener {
public:
    virtual ~TUnitListener() = default;
    // A unit starts with this byte (the start code value, or the NAL unit header). Returns how
    // many of its bytes, this one included, to collect and pass to UnitEnded; 0 for none.
    virtual std::size_t UnitBegins(std::uint8_t code) = 0;
    // The collected bytes of the unit, as soon as all that was asked for is there, else at the
    // next start code or Flush. They may end with zero bytes of stuffing or of the next
    // start code's prefix: parsers stop at their last field.
    virtual void UnitEnded(const std::vector<std::uint8_t>& unit) = 0;
};

class TStartCodeSplitter {
public:
    explicit TStartCodeSplitter(TUnitListener& listener) : Listener(listener) {}

    void Feed(const std::uint8_t* data, std::size_t size);
    // The stream (or a complete block of units such as codec set-up data) has ended.
    void Flush();
    // Counts bytes from 0 again: the next Feed is the start of the stream proper.
    void RestartCount() { Fed = 0; }
    // Where the current (or the last) unit's start code begins, in bytes fed since the start.
    [[nodiscard]] std::uint64_t UnitStart() const { return CurrentUnitStart; }

private:
    void Collect(const std::uint8_t* data, std::size_t size);
    void CountTrailingZeros(const std::uint8_t* data, std::size_t size);
    void EndUnit();

    TUnitListener& Listener;
    std::vector<std::uint8_t> Unit;
    std::size_t CollectLimit = 0;
    std::size_t TrailingZeros = 0;
    bool AwaitingCode = false;
    std::uint64_t Fed = 0;
    std::uint64_t CurrentUnitStart = 0;
};

} // namespace pellavo
