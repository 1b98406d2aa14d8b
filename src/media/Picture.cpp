/*
 * Converts frame pixels of any format libswscale accepts into a 4:2:0 picture whose sides are
 * multiples of 16, and converts pictures back to packed RGB. ConvertToPicture refuses sources
 * below MinPictureSide and shrinks ones above MaxPictureSide, keeping the aspect. It converts with
 * area averaging into tightly packed temporary planes, then copies a centred crop into a
 * BlankPicture, noting any scaling and cropping. PictureFromRgb wraps a single RGB24 plane for it,
 * and PictureToRgb runs the reverse conversion at the same size.
 */
#include "media/Picture.h"

#include "media/AvOwners.h"
#include "media/MediaError.h"
#include "media/PixelConvert.h"

#include <algorithm>

namespace pellavo::media {

TPictureResult ConvertToPicture(const std::uint8_t* const planes[], const int strides[],
                                AVPixelFormat format, int width, int height) {
    const TLibraryLog log;
    TPictureResult result;
    const std::string sourceSize = std::to_string(width) + " x " + std::to_string(height);
    if (width < MinPictureSide || height < MinPictureSide) {
        result.Error = "The picture is " + sourceSize + " pixels; the preview needs at least " +
                       std::to_string(MinPictureSide) + " x " + std::to_string(MinPictureSide);
        return result;
    }
    int scaledWidth = width;
    int scaledHeight = height;
    if (std::max(width, height) > MaxPictureSide) {
        // In whole numbers, so that the longer side comes out at exactly MaxPictureSide.
        const long long longer = std::max(width, height);
        // The 64-bit product avoids int overflow. For example, if MaxPictureSide were 1920, a 4000
        // x 3000 source would give 4000*1920/4000 = 1920 by 3000*1920/4000 = 1440.
        scaledWidth = static_cast<int>(width * static_cast<long long>(MaxPictureSide) / longer);
        scaledHeight = static_cast<int>(height * static_cast<long long>(MaxPictureSide) / longer);
        // A long, narrow source can shrink below the minimum on its short side, so it is refused
        // rather than scaled.
        if (scaledWidth < MinPictureSide || scaledHeight < MinPictureSide) {
            result.Error = "The picture is " + sourceSize + " pixels; scaled down to fit " +
                           std::to_string(MaxPictureSide) + " x " + std::to_string(MaxPictureSide) +
                           " it would be too thin";
            return result;
        }
        result.Note = "Scaled down from " + sourceSize + " to " + std::to_string(scaledWidth) +
                      " x " + std::to_string(scaledHeight);
    }
    // sws_getContext returns null when it cannot convert from `format`, and that case is reported
    // as an error.
    TSwsPtr scaler(sws_getContext(width, height, format, scaledWidth, scaledHeight,
                                  AV_PIX_FMT_YUV420P, SWS_AREA, nullptr, nullptr, nullptr));
    if (!scaler) {
        result.Error = "The picture's pixel format cannot be converted";
        return result;
    }
    // Chroma sides round up for odd sizes: a width of 101 gives 51 chroma columns.
    const int chromaWidth = (scaledWidth + 1) / 2;
    const int chromaHeight = (scaledHeight + 1) / 2;
    std::vector<std::uint8_t> y(static_cast<std::size_t>(scaledWidth) * scaledHeight);
    std::vector<std::uint8_t> u(static_cast<std::size_t>(chromaWidth) * chromaHeight);
    std::vector<std::uint8_t> v(u.size());
    std::uint8_t* const outPlanes[] = {y.data(), u.data(), v.data(), nullptr};
    const int outStrides[] = {scaledWidth, chromaWidth, chromaWidth, 0};
    // The whole source is converted as one slice, rows 0 to height. The output strides equal the
    // plane widths, so the copies below can index rows as row * width.
    sws_scale(scaler.get(), planes, strides, 0, height, outPlanes, outStrides);

    // Crop about the centre on even offsets, so the chroma stays aligned with the luma.
    TPicture& picture = result.Picture;
    // Both sides are rounded down to a multiple of 16: 1000 x 562 becomes 992 x 560.
    picture = BlankPicture(scaledWidth / 16 * 16, scaledHeight / 16 * 16);
    // The division binds tighter than &, so the halved margin is made even. For example, width
    // 1003 cropped to 992 gives 11 / 2 = 5, then 5 & ~1 = 4.
    const int left = (scaledWidth - picture.Width) / 2 & ~1;
    const int top = (scaledHeight - picture.Height) / 2 & ~1;
    for (int row = 0; row < picture.Height; ++row)
        std::copy_n(y.begin() + static_cast<std::ptrdiff_t>(row + top) * scaledWidth + left,
                    picture.Width,
                    picture.Y.begin() + static_cast<std::ptrdiff_t>(row) * picture.Width);
    // Because left and top are even, left / 2 and top / 2 land exactly on the chroma sample that
    // pairs with the first copied luma pixel.
    for (int row = 0; row < picture.ChromaHeight(); ++row) {
        const std::ptrdiff_t from =
            static_cast<std::ptrdiff_t>(row + top / 2) * chromaWidth + left / 2;
        const std::ptrdiff_t to = static_cast<std::ptrdiff_t>(row) * picture.ChromaWidth();
        std::copy_n(u.begin() + from, picture.ChromaWidth(), picture.U.begin() + to);
        std::copy_n(v.begin() + from, picture.ChromaWidth(), picture.V.begin() + to);
    }
    if (picture.Width != scaledWidth || picture.Height != scaledHeight) {
        const std::string cropped = "cropped to " + std::to_string(picture.Width) + " x " +
                                    std::to_string(picture.Height) + " (a multiple of 16)";
        // When cropping is the only change, "cropped" becomes "Cropped"; otherwise it is appended
        // to the scaling note.
        result.Note = result.Note.empty() ? "C" + cropped.substr(1) : result.Note + "; " + cropped;
    }
    result.Ok = true;
    return result;
}

// RGB24 is one packed plane. bytesPerLine lets source rows carry padding beyond width * 3 bytes.
TPictureResult PictureFromRgb(const std::uint8_t* rgb, int width, int height, int bytesPerLine) {
    const std::uint8_t* const planes[] = {rgb, nullptr, nullptr, nullptr};
    const int strides[] = {bytesPerLine, 0, 0, 0};
    return ConvertToPicture(planes, strides, AV_PIX_FMT_RGB24, width, height);
}

std::vector<std::uint8_t> PictureToRgb(const TPicture& picture) {
    const TLibraryLog log;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(picture.Width) * picture.Height * 3);
    TSwsPtr scaler(sws_getContext(picture.Width, picture.Height, AV_PIX_FMT_YUV420P, picture.Width,
                                  picture.Height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr,
                                  nullptr));
    // If the scaler cannot be made or the picture is empty, the buffer is returned as allocated,
    // all zero bytes.
    if (!scaler || picture.Empty())
        return rgb;
    const std::uint8_t* const planes[] = {picture.Y.data(), picture.U.data(), picture.V.data(),
                                          nullptr};
    const int strides[] = {picture.Width, picture.ChromaWidth(), picture.ChromaWidth(), 0};
    std::uint8_t* const outPlanes[] = {rgb.data(), nullptr, nullptr, nullptr};
    const int outStrides[] = {picture.Width * 3, 0, 0, 0};
    sws_scale(scaler.get(), planes, strides, 0, picture.Height, outPlanes, outStrides);
    return rgb;
}

} // namespace pellavo::media
