// The HEVC parameter set parsers and the stream follower on any bytes, with or without a
// decoder configuration record in front. However a stream without one is cut into pieces, the
// follower reports the same pairs at the same offsets, each pair once, with every list of the
// lists in force; a parameter set that reads gives lists whose 8x8 luma lists are the pair.

#include "FollowStream.h"
#include "FuzzCheck.h"
#include "core/streams/HevcParameterSets.h"
#include "core/streams/StreamMatrixParser.h"

#include <set>
#include <vector>

namespace {
using namespace pellavo;

using fuzz::Follow;
using fuzz::TRun;

// The parsers on the bytes as one unit, for the cases the follower rarely reaches.
void ParseAsOneUnit(std::string_view bytes) {
    const TUnit unit(bytes.begin(), bytes.end());
    const auto sps = hevc::ParseSps(unit);
    const auto pps = hevc::ParsePps(unit);
    (void)hevc::SlicePpsId(unit);
    if (!sps || !pps)
        return;
    FUZZ_CHECK(sps->Id <= hevc::MaxSpsId && pps->Id <= hevc::MaxPpsId);
    const hevc::TEffectiveLists effective = hevc::EffectiveLists(*sps, *pps);
    FUZZ_CHECK((effective.Source == hevc::TListSource::Off) == !sps->ScalingEnabled);
    if (effective.Source == hevc::TListSource::Defaults)
        FUZZ_CHECK(effective.Lists == hevc::DefaultLists());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pellavo::fuzz::TInput input(data, size);
    const std::uint8_t choice = input.Byte();
    std::size_t piece = 1 + input.Byte() % 64;
    const std::string config = (choice & 1) ? input.Piece(255) : std::string();
    const std::string_view stream = input.Remaining();
    if (!config.empty())
        piece = std::max<std::size_t>(stream.size(), 1); // packets after a record come whole

    ParseAsOneUnit(stream);
    const TRun whole =
        Follow(TStreamKind::Hevc, config, stream, std::max<std::size_t>(stream.size(), 1));
    const TRun cut = Follow(TStreamKind::Hevc, config, stream, piece);
    FUZZ_CHECK(whole.Pairs.size() == cut.Pairs.size());
    FUZZ_CHECK(whole.CutShort == cut.CutShort);
    std::set<TMatrixPair> seen;
    std::uint64_t lastOffset = 0;
    for (std::size_t i = 0; i < whole.Pairs.size(); ++i) {
        const TFoundPair& found = whole.Pairs[i];
        FUZZ_CHECK(found.Pair == cut.Pairs[i].Pair);
        FUZZ_CHECK(found.StreamOffset == cut.Pairs[i].StreamOffset);
        FUZZ_CHECK(found.Codec == "hevc");
        FUZZ_CHECK(seen.insert(found.Pair).second);
        FUZZ_CHECK(found.StreamOffset >= lastOffset);
        lastOffset = found.StreamOffset;
        FUZZ_CHECK(found.Lists.size() == 20);
        for (const TNamedList& list : found.Lists) {
            FUZZ_CHECK(list.Values.size() == list.Side * list.Side);
            const bool intra8x8 = list.Name == "INTRA8X8_LUMA";
            if (intra8x8 || list.Name == "INTER8X8_LUMA")
                FUZZ_CHECK(std::equal(list.Values.begin(), list.Values.end(),
                                      found.Pair.begin() + (intra8x8 ? 0 : 64)));
        }
    }
    return 0;
}
