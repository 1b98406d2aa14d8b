// The encoders' text formats on content of any kind: recognition never fails to decide, a pair
// read from an encoder's format holds values 1..255, and writing it in that format again reads
// back as its encoder is given it.

#include "FuzzCheck.h"
#include "core/formats/AnyMatrixFile.h"

#include <algorithm>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pellavo;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (TImportedPair (*parse)(std::string_view) :
         {ParseFfmpegOptions, ParseMpeg2encFile, ParseX264Cqm, ParseX265ScalingList,
          ParseMatrixValues}) {
        const TImportedPair read = parse(bytes);
        FUZZ_CHECK(!read.Ok || read.Recognised);
        FUZZ_CHECK(read.Ok == read.Error.empty());
    }
    const TImportedPair read = RecognisePairContent(bytes);
    FUZZ_CHECK(read.Ok == read.Error.empty());
    FUZZ_CHECK(!read.Ok || read.Recognised);
    if (!read.Ok)
        return 0;
    const std::optional<TMatrixFormat> format = FormatFromName(read.Format);
    if (read.Format == "values" || !format || *format == TMatrixFormat::Binary ||
        *format == TMatrixFormat::Text)
        return 0;
    FUZZ_CHECK(std::find(read.Pair.begin(), read.Pair.end(), 0) == read.Pair.end());
    const TImportedPair again = RecognisePairContent(FormatPairAs(read.Pair, *format));
    FUZZ_CHECK(again.Ok && again.Format == read.Format);
    FUZZ_CHECK(again.Pair == EncoderPair(read.Pair, *format));
    return 0;
}
