// The media module's entry: the table of the calls the editor's windows make (MediaCalls.h),
// filled with the media layer's own functions. This file, the media layer and FFmpeg's
// libraries form libpellavo-media.so, which the editor loads on its first media call.
#include "media/MediaCalls.h"
#include "media/MediaError.h"

namespace pellavo::media {
namespace {

#define PELLAVO_MEDIA_TABLE_ENTRY(Slot, Return, Name, Parameters, Arguments)                       \
    static_cast<Return(*) Parameters>(&Name),
const TMediaTable Table = {MediaCallsSignature, PELLAVO_MEDIA_CALLS(PELLAVO_MEDIA_TABLE_ENTRY)};
#undef PELLAVO_MEDIA_TABLE_ENTRY

} // namespace
} // namespace pellavo::media

extern "C" __attribute__((visibility("default"))) const pellavo::media::TMediaTable*
pellavo_media_table() {
    pellavo::media::QuietLibraryLog(); // the libraries' log never reaches the editor's stderr
    return &pellavo::media::Table;
}
