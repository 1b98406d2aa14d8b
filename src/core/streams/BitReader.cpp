/*
 * Reads bits most significant first, decodes H.264's Exp-Golomb codes and strips emulation
 * prevention bytes. Once the end is reached, every read yields zeros, the position stays at the
 * end and the overrun flag stays set.
 */
#include "core/streams/BitReader.h"

namespace pellavo {

std::uint32_t TBitReader::Bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        // The shift comes before the end check, so a read past the end still yields `count` bits,
        // with zeros in the missing low ones.
        value <<= 1;
        if (PositionInBits >= SizeInBits) {
            IsOverrun = true;
            continue;
        }
        const std::uint8_t byte = Data[PositionInBits / 8];
        value |= (byte >> (7 - PositionInBits % 8)) & 1U;
        ++PositionInBits;
    }
    return value;
}

void TBitReader::Skip(std::size_t count) {
    if (count > BitsLeft()) {
        IsOverrun = true;
        // Clamped to the end so that every later read also overruns.
        PositionInBits = SizeInBits;
        return;
    }
    PositionInBits += count;
}

std::uint32_t TBitReader::Ue() {
    int leadingZeros = 0;
    while (!Bit()) {
        if (IsOverrun || ++leadingZeros > 31) {
            IsOverrun = true;
            return 0;
        }
    }
    if (leadingZeros == 0)
        return 0;
    // E.g. bits 00101: two leading zeros, then Bits(2) gives 1, so 3 + 1 = 4.
    const std::uint64_t value = (std::uint64_t{1} << leadingZeros) - 1 + Bits(leadingZeros);
    if (value > 0xFFFFFFFFULL) {
        IsOverrun = true;
        return 0;
    }
    return static_cast<std::uint32_t>(value);
}

std::int32_t TBitReader::Se() {
    const std::uint32_t code = Ue();
    // Odd codes become positive and even ones negative: codes 1, 2, 3, 4 give 1, -1, 2, -2.
    const auto magnitude = static_cast<std::int64_t>((code + std::uint64_t{1}) / 2);
    return static_cast<std::int32_t>(code % 2 ? magnitude : -magnitude);
}

bool TBitReader::MoreRbspData() const {
    std::size_t last = SizeInBits; // the position of the last 1 bit: the stop bit
    while (last > PositionInBits) {
        --last;
        if ((Data[last / 8] >> (7 - last % 8)) & 1U)
            return last > PositionInBits;
    }
    return false;
}

std::vector<std::uint8_t> RbspAfterHeader(const std::vector<std::uint8_t>& nal,
                                          std::size_t headerBytes) {
    std::vector<std::uint8_t> rbsp;
    rbsp.reserve(nal.size());
    int zeros = 0;
    for (std::size_t i = headerBytes; i < nal.size(); ++i) {
        const std::uint8_t byte = nal[i];
        // A dropped 3 resets the count, so in 00 00 03 03 the second 3 is kept, and 00 00 03 01
        // becomes 00 00 01.
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        rbsp.push_back(byte);
    }
    return rbsp;
}

} // namespace pellavo
