// The window tests reach the media layer as the editor does: through the gate, which loads the
// module beside the executable, not through a media layer linked into the tests.
#include "media/MediaLayer.h"

#ifdef PELLAVO_MEDIA_GATE_LINKED
#include "media/MediaGate.h"
#endif

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace pellavo::testing {
namespace {

#ifdef PELLAVO_MEDIA_GATE_LINKED
TEST(MediaGateUseTest, TheWindowsCallTheModuleTheGateLoaded) {
    const media::TMediaModule& module = media::ProgramMediaModule();
    ASSERT_NE(module.Layer, nullptr) << module.Error;
    EXPECT_EQ(&media::MediaLayer(), module.Layer);
    // The layer's code lies in the module, not in this program.
    Dl_info info{};
    ASSERT_NE(dladdr(*reinterpret_cast<void* const*>(module.Layer), &info), 0);
    EXPECT_NE(std::string(info.dli_fname).find("libpellavo-media.so"), std::string::npos)
        << info.dli_fname;
}
#endif

} // namespace
} // namespace pellavo::testing
