#pragma once
// Follows the matrices of one video stream as its bytes arrive and tells which pairs its
// pictures use: the header parsers over the start code splitter (or H.264's and HEVC's
// length-prefixed NAL units), and the bookkeeping of "every distinct pair, in order of first use".

#include "core/model/Matrix.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pellavo {

enum class TStreamKind { Mpeg12, Mpeg4Part2, H264, Hevc };

// One scaling list of an HEVC stream, named as x265's file names it ("INTRA16X16_LUMA").
struct TNamedList {
    std::string Name;
    std::size_t Side = 8;             // Side x Side values, row by row
    std::vector<std::uint8_t> Values; // an 8x8 list of 16x16 or 32x32 stands for 2x2 or 4x4
    int Dc = -1;                      // the DC value of 16x16 and 32x32 lists, else -1
};

struct TFoundPair {
    TMatrixPair Pair{};
    std::string Codec;     // "mpeg1video", "mpeg2video", "mpeg4", "h264", "hevc"
    bool Defaults = false; // the stream carries no matrices: the standard's defaults apply
    std::string Note;      // e.g. which matrix is a default, or what was not taken
    // What makes the header unusable, e.g. a 0 in an MPEG-2 matrix, which decoders refuse;
    // empty when the matrices are sound.
    std::string Damage{};
    // Where the first picture using the pair starts (its start code or length prefix), in
    // bytes of the stream fed so far: the file position for an elementary stream.
    std::uint64_t StreamOffset = 0;
    // HEVC: every scaling list in force, of which the 8x8 luma lists are the pair.
    std::vector<TNamedList> Lists{};
};

class TStreamMatrixParser {
public:
    // At most this many distinct pairs are kept; a stream with more is reported as cut short.
    static constexpr std::size_t MaxPairs = 10000;

    explicit TStreamMatrixParser(TStreamKind kind);
    ~TStreamMatrixParser();
    TStreamMatrixParser(const TStreamMatrixParser&) = delete;
    TStreamMatrixParser& operator=(const TStreamMatrixParser&) = delete;

    // The codec set-up bytes a container keeps apart from the packets: an AVC or HEVC decoder
    // configuration record (H.264 or HEVC in MP4 or Matroska), or headers in start code form.
    void FeedCodecConfig(const std::uint8_t* data, std::size_t size);
    // The next bytes of the stream, cut anywhere (H.264 and HEVC after a configuration record:
    // whole length-prefixed packets).
    void Feed(const std::uint8_t* data, std::size_t size);
    // The stream has ended.
    void Finish();

    // The pairs first used since the last call; none equals a pair returned before.
    [[nodiscard]] std::vector<TFoundPair> TakeNewPairs();
    // More than MaxPairs distinct pairs were seen.
    [[nodiscard]] bool CutShort() const;
    // Why the stream showed no pair so far, when a header said so; otherwise empty.
    [[nodiscard]] std::string Problem() const;

    class TCodecState;

private:
    std::unique_ptr<TCodecState> State;
};

} // namespace pellavo
