#pragma once
// A second opinion from outside libavcodec: pairs encoded by the real mpeg2enc program
// (mjpegtools), given each pair as its matrix file (-K file=) and the frames as YUV4MPEG2 on its
// standard input, at its own fixed quantisation (-q) or bitrate (-b); its streams decoded by
// libavcodec and measured as the clip measurements measure libavcodec's own.

#include "core/model/Matrix.h"
#include "media/ClipRateDistortion.h"

#include <cstddef>
#include <string>
#include <vector>

namespace pellavo::media {

constexpr const char* Mpeg2encProgram = "mpeg2enc";
// The largest number of B-frames mpeg2enc puts between reference frames (-R).
constexpr int Mpeg2encMostBFrames = 2;
// The peak bitrate (kbit/s) and buffer (KB) that let -q hold its scale: far above what any
// scale spends, beyond the level's limits (--no-constraints).
constexpr int Mpeg2encPeakKbit = 100000;
constexpr int Mpeg2encPeakBufferKB = 4000;

// Why mpeg2enc cannot judge an encode of these settings (not MPEG-2, more B-frames than it
// codes); empty when it can. The encoder options are libavcodec's and do not reach it.
[[nodiscard]] std::string Mpeg2encRefusal(const TClipSettings& settings);

// The arguments of mpeg2enc (the program first) for the settings' point `point`: generic
// MPEG-2, progressive, closed groups of the settings' size and B-frames, the matrix file, and
// -q SCALE (with a peak and buffer far above) or -b KBIT.
[[nodiscard]] std::vector<std::string>
Mpeg2encArguments(const TClipSettings& settings, std::size_t point, const std::string& matrixFile,
                  const std::string& output, const std::string& program);

// The frames as a YUV4MPEG2 stream's header ("YUV4MPEG2 W720 H576 F25:1 Ip A1:1 C420jpeg").
[[nodiscard]] std::string Y4mHeader(const TPicture& first);

// The settings in words: "mpeg2enc -f 3 (generic MPEG-2), closed groups of 12 frames with 2
// B-frames, fixed quantisation -q 2 4 8".
[[nodiscard]] std::string Mpeg2encDescription(const TClipSettings& settings);

// Every pair's curve by mpeg2enc on the frames, each point one run of `program` in a temporary
// folder that is removed after; Error names the program's failure in its own last words, or a
// program not found. Runs one encode at a time; `progress` may cancel between and during runs.
[[nodiscard]] TClipMeasurement MeasureWithMpeg2enc(TFrameRange frames,
                                                   const std::vector<TMatrixPair>& pairs,
                                                   const TClipSettings& settings,
                                                   const TProgressFunction& progress = {},
                                                   const std::string& program = Mpeg2encProgram);

} // namespace pellavo::media
