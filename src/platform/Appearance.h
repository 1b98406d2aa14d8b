#pragma once
// The look every window shares: a small sans-serif font of 11 pixels, the size the fixed
// control layouts were made for.

namespace pellavo {

// Sets the application's font; windows made afterwards take it.
void ApplyApplicationFont();

} // namespace pellavo
