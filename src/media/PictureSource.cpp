/*
 * Turns a picture source into a preview picture. Image files go through the caller's reader and
 * then PictureFromRgb, video files through ReadVideoPicture at the source's time, and the
 * test-picture kind yields MakeTestPicture. RgbImageOf converts a picture back to RGB.
 */
#include "media/PictureSource.h"

#include "core/io/FileAccess.h"
#include "media/Picture.h"
#include "media/VideoPicture.h"

namespace pellavo::media {

TPictureResult LoadImagePicture(const std::string& path, const TImageReader& read) {
    TPictureResult result;
    // The path is checked before the reader runs, so a missing or irregular file is reported with
    // its path.
    if (const std::string why = RegularFileError(path); !why.empty()) {
        result.Error = path + ": " + why;
        return result;
    }
    std::string why;
    const std::optional<TRgbImage> image = read(path, why);
    if (!image) {
        // The reader's reason is appended only when it gives one.
        result.Error = "Cannot read the image file " + path + (why.empty() ? "" : ": " + why);
        return result;
    }
    // Rows are taken as packed with no padding, Width * 3 bytes each.
    return PictureFromRgb(image->Rgb.data(), image->Width, image->Height, image->Width * 3);
}

TPictureResult LoadSourcePicture(const TPictureSource& source, const TImageReader& readImage) {
    switch (source.Kind) {
    case TPictureSourceKind::ImageFile:
        return LoadImagePicture(source.Path, readImage);
    case TPictureSourceKind::VideoFile:
        return ReadVideoPicture(source.Path, source.Seconds);
    case TPictureSourceKind::TestPicture:
        // The test picture is the result for TestPicture and for any kind not handled above.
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
