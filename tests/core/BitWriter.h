#pragma once
// Builds stream headers bit by bit for the parser tests, and wraps them as the encoders do.

#include <cstdint>
#include <vector>

namespace pellavo::testing {

class TBitWriter {
public:
    TBitWriter& Bits(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i)
            Bit(((value >> i) & 1U) != 0);
        return *this;
    }
    TBitWriter& Bit(bool bit) {
        if (Used % 8 == 0)
            Bytes.push_back(0);
        if (bit)
            Bytes.back() |= static_cast<std::uint8_t>(0x80U >> (Used % 8));
        ++Used;
        return *this;
    }
    TBitWriter& Ue(std::uint32_t value) {
        const std::uint64_t code = std::uint64_t{value} + 1;
        int length = 0;
        while ((code >> length) > 1)
            ++length;
        Bits(0, length);
        for (int i = length; i >= 0; --i)
            Bit(((code >> i) & 1U) != 0);
        return *this;
    }
    TBitWriter& Se(std::int32_t value) {
        return Ue(value > 0 ? 2U * static_cast<std::uint32_t>(value) - 1
                            : 2U * static_cast<std::uint32_t>(-value));
    }
    // H.264's rbsp_trailing_bits: a stop bit, then zeros to the byte boundary.
    TBitWriter& Trailing() {
        Bit(true);
        while (Used % 8)
            Bit(false);
        return *this;
    }
    [[nodiscard]] std::vector<std::uint8_t> Data() const { return Bytes; }

private:
    std::vector<std::uint8_t> Bytes;
    std::size_t Used = 0;
};

// A NAL unit: the header byte, then the payload with emulation prevention bytes inserted.
inline std::vector<std::uint8_t> Nal(std::uint8_t header, const std::vector<std::uint8_t>& rbsp) {
    std::vector<std::uint8_t> nal{header};
    int zeros = 0;
    for (std::uint8_t byte : rbsp) {
        if (zeros >= 2 && byte <= 3) {
            nal.push_back(3);
            zeros = 0;
        }
        nal.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return nal;
}

// The unit behind a start code prefix, as a byte stream carries it.
inline std::vector<std::uint8_t> WithStartCode(const std::vector<std::uint8_t>& unit) {
    std::vector<std::uint8_t> bytes{0, 0, 1};
    bytes.insert(bytes.end(), unit.begin(), unit.end());
    return bytes;
}

} // namespace pellavo::testing
