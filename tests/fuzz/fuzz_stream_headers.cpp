// The stream header parsers on any bytes: MPEG-1/2, MPEG-4 part 2 and H.264 streams, with or
// without codec set-up bytes (such as an H.264 decoder configuration record) in front.
// However a stream without them is cut into pieces, the follower reports the same pairs at
// the same offsets; it never reports one pair twice, nor more than it may keep.

#include "FollowStream.h"
#include "FuzzCheck.h"
#include "core/streams/H264ParameterSets.h"
#include "core/streams/Mpeg12Headers.h"
#include "core/streams/Mpeg4Vol.h"
#include "core/streams/StreamMatrixParser.h"

#include <set>
#include <vector>

namespace {
using namespace pellavo;

using fuzz::Follow;
using fuzz::TRun;

// Each parser on the bytes as one unit, for the cases the follower rarely reaches.
void ParseAsOneUnit(std::string_view bytes) {
    const TUnit unit(bytes.begin(), bytes.end());
    if (unit.empty())
        return;
    if (auto matrices = mpeg12::ParseSequenceHeader(unit))
        (void)mpeg12::ApplyQuantMatrixExtension(unit, *matrices);
    (void)mpeg4::ParseVol(unit);
    const auto sps = h264::ParseSps(unit);
    const auto pps = h264::ParsePps(unit);
    if (sps && pps)
        (void)h264::EffectivePair(*sps, *pps);
    (void)h264::SlicePpsId(unit);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pellavo::fuzz::TInput input(data, size);
    const std::uint8_t choice = input.Byte();
    const auto kind = static_cast<TStreamKind>(choice % 3);
    std::size_t piece = 1 + input.Byte() % 64;
    const std::string config = (choice & 4) ? input.Piece(255) : std::string();
    const std::string_view stream = input.Remaining();
    if (!config.empty())
        piece = std::max<std::size_t>(stream.size(), 1); // packets after a record come whole

    ParseAsOneUnit(stream);
    const TRun whole = Follow(kind, config, stream, std::max<std::size_t>(stream.size(), 1));
    const TRun cut = Follow(kind, config, stream, piece);
    FUZZ_CHECK(whole.Pairs.size() == cut.Pairs.size());
    FUZZ_CHECK(whole.CutShort == cut.CutShort);
    FUZZ_CHECK(whole.Pairs.size() <= TStreamMatrixParser::MaxPairs);
    std::set<TMatrixPair> seen;
    std::uint64_t lastOffset = 0;
    for (std::size_t i = 0; i < whole.Pairs.size(); ++i) {
        FUZZ_CHECK(whole.Pairs[i].Pair == cut.Pairs[i].Pair);
        FUZZ_CHECK(whole.Pairs[i].StreamOffset == cut.Pairs[i].StreamOffset);
        FUZZ_CHECK(whole.Pairs[i].Codec == cut.Pairs[i].Codec);
        FUZZ_CHECK(seen.insert(whole.Pairs[i].Pair).second);
        FUZZ_CHECK(whole.Pairs[i].StreamOffset >= lastOffset);
        FUZZ_CHECK(whole.Pairs[i].StreamOffset < std::max<std::size_t>(stream.size(), 1));
        lastOffset = whole.Pairs[i].StreamOffset;
    }
    return 0;
}
