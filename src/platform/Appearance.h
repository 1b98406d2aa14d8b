#pragma once
// The look every window shares: a small sans-serif font of 11 pixels, the size the fixed
// control layouts were made for, and the program's icon.

#include <QIcon>

namespace pellavo {

// Sets the application's font; windows made afterwards take it.
void ApplyApplicationFont();

// The program's icon in the sizes of its pictures, 16, 32 and 48 pixels, from the program's
// resources (:/icons).
[[nodiscard]] QIcon ProgramIcon();

} // namespace pellavo
