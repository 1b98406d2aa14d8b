// A module of other versions for the gate's tests: it has the entries of an older build (its
// table of calls) and of a newer interface, but not this program's, so the gate must refuse it
// without calling anything in it.
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) const void* pellavo_media_table() {
    std::abort();
}

extern "C" __attribute__((visibility("default"))) const void* pellavo_media_layer_v2() {
    std::abort();
}
