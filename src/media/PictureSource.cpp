#include "media/PictureSource.h"

#include "media/VideoPicture.h"

#include <filesystem>
#include <system_error>

namespace pellavo::media {

TPictureResult LoadImagePicture(const std::string& path, const TImageReader& read) {
    TPictureResult result;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        result.Error = "Not a regular file: " + path;
        return result;
    }
    const std::optional<TRgbImage> image = read(path);
    if (!image) {
        result.Error = "Cannot read the image file " + path;
        return result;
    }
    return PictureFromRgb(image->Rgb.data(), image->Width, image->Height, image->Width * 3);
}

TPictureResult LoadSourcePicture(const TPictureSource& source, const TImageReader& readImage) {
    switch (source.Kind) {
    case TPictureSourceKind::ImageFile:
        return LoadImagePicture(source.Path, readImage);
    case TPictureSourceKind::VideoFile:
        return ReadVideoPicture(source.Path, source.Seconds);
    case TPictureSourceKind::TestPicture:
        break;
    }
    TPictureResult result;
    result.Picture = MakeTestPicture();
    result.Ok = true;
    return result;
}

TRgbImage RgbImageOf(const TPicture& picture) {
    return {picture.Width, picture.Height, PictureToRgb(picture)};
}

} // namespace pellavo::media
