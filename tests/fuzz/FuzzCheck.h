#pragma once
// What the fuzz targets share: a check that aborts with a message (so the fuzzer keeps the
// input as a crash), and a reader that takes choices from the front of the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property violated: %s\n", __FILE__, __LINE__,             \
                         #condition);                                                              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace pellavo::fuzz {

// Takes bytes for choices from the input; what is left is the text to parse.
class TInput {
public:
    TInput(const std::uint8_t* data, std::size_t size)
        : Rest(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t Byte() {
        if (Rest.empty())
            return 0;
        const auto byte = static_cast<std::uint8_t>(Rest.front());
        Rest.remove_prefix(1);
        return byte;
    }
    bool Bool() { return (Byte() & 1) != 0; }
    // A piece of at most `limit` bytes, its length taken from the input first.
    std::string Piece(std::size_t limit) {
        const std::size_t length = std::min<std::size_t>(Byte() % (limit + 1), Rest.size());
        std::string piece(Rest.substr(0, length));
        Rest.remove_prefix(length);
        return piece;
    }
    [[nodiscard]] std::string_view Remaining() const { return Rest; }

private:
    std::string_view Rest;
};

} // namespace pellavo::fuzz
