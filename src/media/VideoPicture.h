#pragma once
// A frame of a video file as a preview picture, and the file's length for choosing the time.

#include "core/picture/Picture.h"

#include <memory>
#include <string>
#include <vector>

namespace pellavo::media {

struct TVideoInfo {
    bool Ok = false;
    std::string Error;
    double DurationSeconds = 0; // 0 when the container does not say
    int Width = 0;
    int Height = 0;
    double FramesPerSecond = 0; // 0 when the container does not say
};

[[nodiscard]] TVideoInfo ProbeVideo(const std::string& path);

// `count` consecutive frames from the one shown at a time, converted as ReadVideoPicture
// converts them; fewer when the file ends first (Note says so), none is an error.
struct TVideoPictures {
    bool Ok = false;
    std::string Error;
    std::string Note;
    std::vector<TPicture> Pictures;
};

// A video file held open, so that its length is read once and each frame asked for is decoded
// without opening the file again where the stream can be seeked in.
class TVideoFile {
public:
    virtual ~TVideoFile() = default;
    // What ProbeVideo gives; not Ok, with the reason, when the file cannot be read as a video.
    [[nodiscard]] virtual const TVideoInfo& Info() const = 0;
    // As ReadVideoPicture gives it.
    [[nodiscard]] virtual TPictureResult PictureAt(double seconds) = 0;
    // As ReadVideoPictures gives them.
    [[nodiscard]] virtual TVideoPictures PicturesAt(double seconds, int count) = 0;
};

// Opens the file; never null. Where it cannot be read, Info() says why.
[[nodiscard]] std::unique_ptr<TVideoFile> OpenVideoFile(const std::string& path);

// The frame shown at `seconds` (the last one when the file ends earlier), converted as
// PictureFromRgb converts.
[[nodiscard]] TPictureResult ReadVideoPicture(const std::string& path, double seconds);

// `count` consecutive frames from the one shown at `seconds`, as TVideoPictures says.
[[nodiscard]] TVideoPictures ReadVideoPictures(const std::string& path, double seconds, int count);

} // namespace pellavo::media
