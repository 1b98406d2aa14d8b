#pragma once
// The pictures the preview and the clip measurements encode: 8-bit planar 4:2:0 (Y, then Cb and
// Cr at half width and height), with both dimensions a multiple of 16 so that every macroblock
// is whole; and what is computed on them without a codec.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pellavo {

struct TPicture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Y; // Width x Height, row by row
    std::vector<std::uint8_t> U; // Width/2 x Height/2
    std::vector<std::uint8_t> V;

    [[nodiscard]] bool Empty() const { return Width == 0 || Height == 0; }
    [[nodiscard]] int ChromaWidth() const { return Width / 2; }
    [[nodiscard]] int ChromaHeight() const { return Height / 2; }
};

// A picture of the given size (each a multiple of 16), mid grey.
[[nodiscard]] TPicture BlankPicture(int width, int height);

struct TPictureResult {
    bool Ok = false;
    TPicture Picture;
    std::string Error; // when !Ok: why there is no picture
    std::string Note;  // when Ok: what was done to the source, e.g. scaled down or cropped
    // A video frame's presentation time from the start of the file, in seconds; negative for
    // a picture that is no video frame.
    double FrameSeconds = -1;
};

constexpr int MinPictureSide = 16;
// The largest multiple of 16 that MPEG-2's 12-bit size fields hold: the encoder refuses a
// multiple of 4096.
constexpr int MaxPictureSide = 4080;

// The built-in test picture: a zone plate, fine text-like strokes, smooth colour gradients and a
// flat area, so that low, middle and high frequencies all show what the matrices do.
[[nodiscard]] TPicture MakeTestPicture(int width = 720, int height = 576);

// The picture moved right by dx and down by dy pixels, the uncovered edge repeating the border.
// The chroma moves by half as much, so even moves keep it in step with the luma.
[[nodiscard]] TPicture MovedPicture(const TPicture& picture, int dx, int dy);

// The luma difference decoded - original times `gain` about mid grey, as a grey picture.
[[nodiscard]] TPicture AmplifiedDifference(const TPicture& original, const TPicture& decoded,
                                           int gain);

// Frames held elsewhere, e.g. a part of a clip: every encode reads the same pictures.
struct TFrameRange {
    const TPicture* First = nullptr;
    std::size_t Count = 0;
    [[nodiscard]] const TPicture& operator[](std::size_t i) const { return First[i]; }
};

// All of the frames.
[[nodiscard]] inline TFrameRange AllFrames(const std::vector<TPicture>& frames) {
    return {frames.data(), frames.size()};
}

} // namespace pellavo
