#include "media/MediaGate.h"

#include "core/io/ProgramModule.h"

#include <dlfcn.h>

#include <cstring>

namespace pellavo::media {

namespace {

// Every load error starts with MediaUnavailableText, so a reason "x" becomes "The video layer
// could not be loaded: x".
std::string Unavailable(const std::string& reason) {
    return MediaUnavailableText + reason;
}

TMediaModule LoadProgramMediaModule() {
    const TFoundModule found =
        FindProgramModule(PELLAVO_MEDIA_MODULE_NAME, PELLAVO_MEDIA_MODULE_FROM_BIN);
    // A module that cannot be found is never opened; the finder's reason goes out with the common
    // beginning.
    if (!found.Error.empty())
        return {nullptr, Unavailable(found.Error)};
    return LoadMediaModule(found.Path);
}

} // namespace

TMediaModule LoadMediaModule(const std::string& path) {
    const TOpenedModule opened = OpenModule(path);
    if (!opened.Handle)
        return {nullptr, Unavailable(opened.Error)};
    // A module of another version of the interface has another entry: none of its members is
    // ever called through this version's.
    const auto entry = reinterpret_cast<TMediaLayerEntry>(dlsym(opened.Handle, MediaLayerEntry));
    // A missing symbol and an entry that answers null both end in the refusal below.
    const TMediaLayerV1* layer = entry ? entry() : nullptr;
    if (layer)
        return {layer, {}}; // kept loaded for the program's life: its threads may still run
    // The handle is closed only here, where no layer was taken from the module.
    dlclose(opened.Handle);
    return {nullptr, Unavailable(path + " has no table of media calls of this program's version " +
                                 "(no " + MediaLayerEntry +
                                 "): it is no media module, or one built for another version")};
}

std::vector<std::string> MediaModuleCandidates(const std::string& executable) {
    return ModuleCandidates(executable, PELLAVO_MEDIA_MODULE_NAME, PELLAVO_MEDIA_MODULE_FROM_BIN);
}

const TMediaModule& ProgramMediaModule() {
    // A function-local static is initialised once, even when several threads make the first call
    // together; a failed load is kept as well, so the module is tried only once per program.
    static const TMediaModule module = LoadProgramMediaModule(); // thread-safe, once
    return module;
}

const TMediaLayerV1& MediaLayer() {
    static const TMediaModule& module = ProgramMediaModule();
    if (module.Layer)
        return *module.Layer;
    static const TMediaStandIn standIn(module.Error);
    return standIn;
}

TStreamScanResult TMediaStandIn::ExtractStreamMatrices(const std::string&, bool, int) const {
    return Failed<TStreamScanResult>();
}

TVideoInfo TMediaStandIn::ProbeVideo(const std::string&) const {
    return Failed<TVideoInfo>();
}

std::unique_ptr<TVideoFile> TMediaStandIn::OpenVideoFile(const std::string&) const {
    // A video file that cannot be read: its Info() carries the error, as a file that does not
    // open.
    class TUnavailable final : public TVideoFile {
    public:
        explicit TUnavailable(TVideoInfo failure) : Failure(std::move(failure)) {}
        const TVideoInfo& Info() const override { return Failure; }
        TPictureResult PictureAt(double) override {
            TPictureResult result;
            result.Error = Failure.Error;
            return result;
        }
        TVideoPictures PicturesAt(double, int) override {
            TVideoPictures result;
            result.Error = Failure.Error;
            return result;
        }

    private:
        TVideoInfo Failure;
    };
    // The failed TVideoInfo's Error becomes the text that Info(), PictureAt and PicturesAt all
    // give back.
    return std::make_unique<TUnavailable>(Failed<TVideoInfo>());
}

TPictureResult TMediaStandIn::LoadSourcePicture(const TPictureSource&, const TImageReader&) const {
    return Failed<TPictureResult>();
}

TRgbImage TMediaStandIn::RgbImageOf(const TPicture&) const {
    return {};
}

TPreviewEncoding TMediaStandIn::EncodePreview(const TPicture&, const TPicture&, const TMatrixPair&,
                                              int, const TEncoderSetup&) const {
    return Failed<TPreviewEncoding>();
}

TPreviewEncoding TMediaStandIn::EncodeAtEqualBits(const TPicture&, const TPicture&,
                                                  const TMatrixPair&, std::int64_t,
                                                  TEqualBitsReach*, const TEncoderSetup&) const {
    return Failed<TPreviewEncoding>();
}

TRdCurve TMediaStandIn::IntraCurve(const TPicture&, const TMatrixPair&, const std::vector<int>&,
                                   const TEncoderSetup&) const {
    return {};
}

TClip TMediaStandIn::ReadClip(const std::string&, std::optional<double>, int) const {
    return Failed<TClip>();
}

TClipMeasurement TMediaStandIn::MeasureFrames(TFrameRange, const std::vector<TMatrixPair>&,
                                              const TClipSettings&,
                                              const TProgressFunction&) const {
    return Failed<TClipMeasurement>();
}

TEncodeCheck TMediaStandIn::CheckEncode(const TClipSettings&) const {
    return Failed<TEncodeCheck>();
}

} // namespace pellavo::media
