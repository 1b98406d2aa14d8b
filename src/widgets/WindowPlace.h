#pragma once
// Where a top-level window opens.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace pellavo {

// The top-left corner of the frame that centres a window of `outer` size, frame included, in
// `area`; a window larger than the area keeps its top-left corner inside it, so that its
// caption bar stays within reach.
[[nodiscard]] QPoint CentredTopLeft(const QRect& area, const QSize& outer);

// The top-left corner of a frame of `outer` size beside `owner`: to its right where it fits in
// `area`, else to its left, else as far right as the area allows; never above or below the area.
[[nodiscard]] QPoint BesideTopLeft(const QRect& area, const QRect& owner, const QSize& outer);

// Moves a top-level window to the middle of its screen's available area (the screen without
// task bars and panels). Until the window manager has framed the window, `frameEstimate`
// stands in for the frame around it.
void CentreOnScreen(QWidget& window, const QMargins& frameEstimate);

} // namespace pellavo
