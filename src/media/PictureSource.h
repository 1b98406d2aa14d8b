#pragma once
// Where the preview's picture comes from: the built-in test picture, an image file or a frame of
// a video file. Video files are the media layer's; image files are read by the reader given,
// which in the programs is Qt's (paint/PictureImages.h).

#include "core/model/RgbImage.h"
#include "core/picture/Picture.h"

#include <functional>
#include <optional>
#include <string>

namespace pellavo::media {

enum class TPictureSourceKind { TestPicture, ImageFile, VideoFile };

struct TPictureSource {
    TPictureSourceKind Kind = TPictureSourceKind::TestPicture;
    std::string Path;   // of an image or video file
    double Seconds = 0; // the time of a video frame
    bool operator==(const TPictureSource& other) const {
        return Kind == other.Kind && Path == other.Path && Seconds == other.Seconds;
    }
};

// Reads an image file; nothing when it cannot.
using TImageReader =
    std::function<std::optional<TRgbImage>(const std::string& path, std::string& why)>;

// Reads an image file with `read` and converts it as PictureFromRgb does.
[[nodiscard]] TPictureResult LoadImagePicture(const std::string& path, const TImageReader& read);

// The picture of a source; image files are read with `readImage`.
[[nodiscard]] TPictureResult LoadSourcePicture(const TPictureSource& source,
                                               const TImageReader& readImage);

// A picture in colour.
[[nodiscard]] TRgbImage RgbImageOf(const TPicture& picture);

} // namespace pellavo::media
