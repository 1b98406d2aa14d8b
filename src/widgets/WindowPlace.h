#pragma once
// Where a top-level window opens.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace pellavo {

// The top-left corner of the frame that centres a window of `outer` size, frame included, in
// `area`; a window larger than the area keeps its top-left corner inside it, so that its
// caption bar stays within reach.
[[nodiscard]] QPoint CentredTopLeft(const QRect& area, const QSize& outer);

// The top-left corner of a frame of `outer` size beside `owner`: to its right where it fits in
// `area`, else to its left, else as far right as the area allows; never above or below the area.
[[nodiscard]] QPoint BesideTopLeft(const QRect& area, const QRect& owner, const QSize& outer);

// The top-left corner of a frame of `outer` size inside `area` that covers the least of `keep`
// (what must stay in sight); of the places that cover equally little, the one nearest
// `preferred`.
[[nodiscard]] QPoint LeastCoveringTopLeft(const QRect& area, const QSize& outer,
                                          const std::vector<QRect>& keep, const QPoint& preferred);

// The top-left corner of the `step`th further window of a cascade that starts at `first`: each
// step down and right by a caption bar's height while the frame stays inside `area`, then up
// and left of `first`, then from `first` again.
[[nodiscard]] QPoint CascadedTopLeft(const QRect& area, const QPoint& first, const QSize& outer,
                                     int step);

// Moves a top-level window to the middle of its screen's available area (the screen without
// task bars and panels). Until the window manager has framed the window, `frameEstimate`
// stands in for the frame around it.
void CentreOnScreen(QWidget& window, const QMargins& frameEstimate);

} // namespace pellavo
