#pragma once
// Where the preview's picture comes from, and pictures as Qt images. Image files are read by
// Qt here; video files and the conversion to 4:2:0 are the media layer's.

#include "media/Picture.h"

#include <QImage>
#include <QString>

namespace pellavo {

enum class TPictureSourceKind { TestPicture, ImageFile, VideoFile };

struct TPictureSource {
    TPictureSourceKind Kind = TPictureSourceKind::TestPicture;
    QString Path;       // of an image or video file
    double Seconds = 0; // the time of a video frame
    bool operator==(const TPictureSource& other) const {
        return Kind == other.Kind && Path == other.Path && Seconds == other.Seconds;
    }
};

// Reads an image file with Qt and converts it as media::PictureFromRgb does.
[[nodiscard]] media::TPictureResult LoadImagePicture(const QString& path);

// The picture of a source: the built-in test picture, an image file, or a video frame.
[[nodiscard]] media::TPictureResult LoadSourcePicture(const TPictureSource& source);

// A picture in colour, and its luma alone as grey.
[[nodiscard]] QImage ColourImage(const media::TPicture& picture);
[[nodiscard]] QImage LumaImage(const media::TPicture& picture);

} // namespace pellavo
