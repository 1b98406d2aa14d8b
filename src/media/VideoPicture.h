#pragma once
// A frame of a video file as a preview picture, and the file's length for choosing the time.

#include "media/Picture.h"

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

// The frame shown at `seconds` (the last one when the file ends earlier), converted as
// PictureFromRgb converts.
[[nodiscard]] TPictureResult ReadVideoPicture(const std::string& path, double seconds);

// `count` consecutive frames from the one shown at `seconds`, converted as ReadVideoPicture
// converts them; fewer when the file ends first (Note says so), none is an error.
struct TVideoPictures {
    bool Ok = false;
    std::string Error;
    std::string Note;
    std::vector<TPicture> Pictures;
};

[[nodiscard]] TVideoPictures ReadVideoPictures(const std::string& path, double seconds, int count);

} // namespace pellavo::media
