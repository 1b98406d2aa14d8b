#pragma once
// Start-up measurement: the program ends as soon as its main window has been painted once, so
// that a benchmark can time the way to the first picture on the screen (bench/startup.sh).

class QWidget;

namespace pellavo {

// The environment variable that asks for it; any non-empty value does.
constexpr const char* QuitAfterFirstPaintVariable = "PELLAVO_QUIT_AFTER_FIRST_PAINT";

// When the variable is set, quits the application's event loop right after `window`'s first
// paint event has been handled.
void QuitAfterFirstPaintIfAsked(QWidget& window);

} // namespace pellavo
