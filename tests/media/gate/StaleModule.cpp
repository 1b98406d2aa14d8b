// A module of another build for the gate's tests: it has the entry, but its table was made from
// another list of calls, so the gate must refuse it before calling anything in it.
#include "media/MediaCalls.h"

namespace {
pellavo::media::TMediaTable StaleTable() {
    pellavo::media::TMediaTable table{};
    table.Signature = "ReadPairFromAnyFileOrVideo: int ReadPairFromAnyFileOrVideo();\n";
    return table;
}
} // namespace

extern "C" __attribute__((visibility("default"))) const pellavo::media::TMediaTable*
pellavo_media_table() {
    static const pellavo::media::TMediaTable table = StaleTable();
    return &table;
}
