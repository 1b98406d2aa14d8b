#pragma once
// Reads a video stream header bit by bit, most significant bit first. Reading past the end
// gives zeros and marks the reader overrun, so a parser checks once at the end of a header
// instead of before every field.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellavo {

class TBitReader {
public:
    TBitReader(const std::uint8_t* data, std::size_t size) : Data(data), SizeInBits(size * 8) {}
    explicit TBitReader(const std::vector<std::uint8_t>& bytes)
        : TBitReader(bytes.data(), bytes.size()) {}

    // `count` bits (0..32) as an unsigned number.
    std::uint32_t Bits(int count);
    bool Bit() { return Bits(1) != 0; }
    void Skip(std::size_t count);
    // Exp-Golomb codes of H.264. A code longer than 32 bits marks the reader overrun.
    std::uint32_t Ue();
    std::int32_t Se();

    [[nodiscard]] bool Overrun() const { return IsOverrun; }
    [[nodiscard]] std::size_t Position() const { return PositionInBits; }
    [[nodiscard]] std::size_t BitsLeft() const {
        return PositionInBits < SizeInBits ? SizeInBits - PositionInBits : 0;
    }
    // H.264's more_rbsp_data(): is there anything before the final stop bit?
    [[nodiscard]] bool MoreRbspData() const;

private:
    const std::uint8_t* Data;
    std::size_t SizeInBits;
    std::size_t PositionInBits = 0;
    bool IsOverrun = false;
};

// The payload of a NAL unit (H.264, HEVC): its bytes after the header, without the emulation
// prevention bytes (a 3 after two zero bytes).
[[nodiscard]] std::vector<std::uint8_t> RbspAfterHeader(const std::vector<std::uint8_t>& nal,
                                                        std::size_t headerBytes);

} // namespace pellavo
