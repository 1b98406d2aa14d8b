#pragma once
// The stream follower fed a stream in pieces of one size, as the fuzz targets compare it cut
// and whole.

#include "core/streams/StreamMatrixParser.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace pellavo::fuzz {

struct TRun {
    std::vector<TFoundPair> Pairs;
    bool CutShort = false;
};

inline TRun Follow(TStreamKind kind, const std::string& config, std::string_view stream,
                   std::size_t piece) {
    TStreamMatrixParser parser(kind);
    TRun run;
    if (!config.empty())
        parser.FeedCodecConfig(reinterpret_cast<const std::uint8_t*>(config.data()), config.size());
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        parser.Feed(reinterpret_cast<const std::uint8_t*>(stream.data() + at),
                    std::min(piece, stream.size() - at));
        for (TFoundPair& pair : parser.TakeNewPairs())
            run.Pairs.push_back(std::move(pair));
    }
    parser.Finish();
    for (TFoundPair& pair : parser.TakeNewPairs())
        run.Pairs.push_back(std::move(pair));
    run.CutShort = parser.CutShort();
    return run;
}

} // namespace pellavo::fuzz
