#pragma once
// The editor's way to the media layer: the media calls (MediaCalls.h) are defined in the gate
// as forwarders, and the module with FFmpeg behind them is loaded on the first one, so that
// the editor starts without FFmpeg's libraries. No FFmpeg here, and nothing of Qt.

#include "media/MediaCalls.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace pellavo::media {

// A loaded module's table, or why there is none.
struct TMediaModule {
    const TMediaTable* Table = nullptr;
    std::string Error; // "The video layer could not be loaded: ..." when Table is null
};

// The beginning of every error of a module that did not load.
inline constexpr const char* MediaUnavailableText = "The video layer could not be loaded: ";

// Loads the module at `path` (absolute) and takes its table. A module that is not found, is no
// regular file (a named pipe would block the loader), is damaged or cut short (a part the loader
// would map lies past the file's end, which kills the program when touched) or of another
// machine, does not load, lacks the entry or was built from another list of calls gives an Error.
[[nodiscard]] TMediaModule LoadMediaModule(const std::string& path);

// Where the module of `executable` (an absolute path) may lie, in the order tried: beside it,
// as in a build folder, then in the installed program's private library folder.
[[nodiscard]] std::vector<std::string> MediaModuleCandidates(const std::string& executable);

// The module of the running program: the first of its candidates that exists, loaded on the
// first call (from any thread, once) and kept for the program's life.
[[nodiscard]] const TMediaModule& ProgramMediaModule();

// What a call gives when the module did not load. A result with an Error field says why (its
// Ok stays false), so the windows show it where they show any failure of that call. The calls
// without one give an empty value: notes, figures and colour images are asked for only about
// a picture or an encoding that a call with an Error gave, which failed first and said so; the
// scale lists go into a measurement that fails with the module's Error in turn.
template <typename TResult> [[nodiscard]] TResult MediaUnavailable(const std::string& error);

// The call in `slot` of the module's table, or MediaUnavailable when the module has none.
template <typename TResult, typename... TParameters>
[[nodiscard]] auto MediaCallOf(const TMediaModule& module,
                               TResult (*TMediaTable::*slot)(TParameters...)) {
    return [&module, slot](TParameters... arguments) -> TResult {
        if (!module.Table)
            return MediaUnavailable<TResult>(module.Error);
        return (module.Table->*slot)(std::forward<TParameters>(arguments)...);
    };
}

namespace detail {
template <typename T, typename = void> struct THasError : std::false_type {};
template <typename T>
struct THasError<T, std::void_t<decltype(std::declval<T&>().Error = std::string())>>
    : std::true_type {};
} // namespace detail

// A video file that cannot be read: its Info() carries the error, as a file that does not open.
[[nodiscard]] std::unique_ptr<TVideoFile> UnavailableVideoFile(const std::string& error);

template <typename TResult> TResult MediaUnavailable(const std::string& error) {
    if constexpr (std::is_same_v<TResult, std::unique_ptr<TVideoFile>>) {
        return UnavailableVideoFile(error); // never null, as OpenVideoFile promises
    } else if constexpr (std::is_reference_v<TResult>) {
        static const std::remove_cv_t<std::remove_reference_t<TResult>> empty{};
        return empty;
    } else {
        TResult result{};
        if constexpr (detail::THasError<TResult>::value)
            result.Error = error;
        return result;
    }
}

} // namespace pellavo::media
