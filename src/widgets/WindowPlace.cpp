/*
 * Computes where a top-level window's frame should start: centred in an area, beside an owner,
 * covering the least of rectangles to keep in sight, or along a cascade. The placing functions
 * work on plain rectangles; only CentreOnScreen touches a widget, measuring its frame and moving
 * it.
 */
#include "widgets/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace pellavo {

namespace {

// How far each further window of a cascade moves down and right: about a caption bar.
constexpr int CascadeStep = 32;

// Starts worth trying along one axis for a length inside [start, end): the preferred one, both
// ends, and each one just clear of a kept span; all moved inside where the length allows.
std::vector<int> AxisCandidates(int preferred, int start, int end, int length,
                                const std::vector<std::pair<int, int>>& keptSpans) {
    // last is the furthest start that keeps the length inside; a length longer than the span gives
    // start. Each kept span adds the start that ends just before it and the one just after it.
    const int last = std::max(start, end - length);
    std::vector<int> places = {preferred, start, last};
    for (const auto& [from, to] : keptSpans) {
        places.push_back(from - length);
        places.push_back(to);
    }
    // With start 0, end 1000, length 300 and a span 600..900, the candidates 300 and 900 become
    // 300 and 700.
    for (int& place : places)
        place = std::clamp(place, start, last);
    return places;
}

qint64 CoveredArea(const QRect& frame, const std::vector<QRect>& keep) {
    qint64 covered = 0;
    for (const QRect& rect : keep) {
        const QRect both = frame.intersected(rect);
        // An empty intersection adds nothing; kept rects that overlap each other count their
        // shared part twice.
        covered += qint64(both.width()) * both.height();
    }
    return covered;
}

} // namespace

QPoint CentredTopLeft(const QRect& area, const QSize& outer) {
    // A window larger than the area gets negative spare room, so left or top falls before the area
    // and the max pulls it back.
    const int left = area.left() + (area.width() - outer.width()) / 2;
    const int top = area.top() + (area.height() - outer.height()) / 2;
    return {std::max(area.left(), left), std::max(area.top(), top)};
}

QPoint BesideTopLeft(const QRect& area, const QRect& owner, const QSize& outer) {
    int left = owner.right() + 1;
    if (left + outer.width() > area.right() + 1)
        left = owner.left() - outer.width() >= area.left() ? owner.left() - outer.width()
                                                           : area.right() + 1 - outer.width();
    const int top = std::min(owner.top(), area.bottom() + 1 - outer.height());
    return {std::max(area.left(), left), std::max(area.top(), top)};
}

QPoint LeastCoveringTopLeft(const QRect& area, const QSize& outer, const std::vector<QRect>& keep,
                            const QPoint& preferred) {
    std::vector<std::pair<int, int>> columns;
    std::vector<std::pair<int, int>> rows;
    for (const QRect& rect : keep) {
        columns.emplace_back(rect.left(), rect.left() + rect.width());
        rows.emplace_back(rect.top(), rect.top() + rect.height());
    }
    QPoint best = preferred;
    qint64 leastCovered = std::numeric_limits<qint64>::max();
    int nearest = std::numeric_limits<int>::max();
    // Each x candidate is tried with each y candidate; the least covered wins, ties go to the
    // smaller Manhattan distance from preferred, and an exact tie keeps the first found.
    for (const int x : AxisCandidates(preferred.x(), area.left(), area.left() + area.width(),
                                      outer.width(), columns))
        for (const int y : AxisCandidates(preferred.y(), area.top(), area.top() + area.height(),
                                          outer.height(), rows)) {
            const qint64 covered = CoveredArea(QRect(QPoint(x, y), outer), keep);
            const int distance = std::abs(x - preferred.x()) + std::abs(y - preferred.y());
            if (covered < leastCovered || (covered == leastCovered && distance < nearest)) {
                best = {x, y};
                leastCovered = covered;
                nearest = distance;
            }
        }
    return best;
}

QPoint CascadedTopLeft(const QRect& area, const QPoint& first, const QSize& outer, int step) {
    // Room counts the tighter axis, since each step moves both. With 200 pixels after first and 70
    // before: forward is 6 and backward 2; steps 0 to 6 go down, 7 and 8 go 32 and 64 up-left, and
    // step 9 is back at first.
    const int roomAfter = std::min(area.left() + area.width() - outer.width() - first.x(),
                                   area.top() + area.height() - outer.height() - first.y());
    const int roomBefore = std::min(first.x() - area.left(), first.y() - area.top());
    const int forward = std::max(roomAfter, 0) / CascadeStep;
    const int backward = std::max(roomBefore, 0) / CascadeStep;
    const int place = std::max(step, 0) % (forward + backward + 1);
    const int offset = (place <= forward ? place : forward - place) * CascadeStep;
    return first + QPoint(offset, offset);
}

void CentreOnScreen(QWidget& window, const QMargins& frameEstimate) {
    // Without any screen the window stays where it is.
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The size is laid out before it is measured.
    window.adjustSize();
    // A framed window knows its frame; before that, the estimate stands in for it.
    const QMargins frame =
        window.frameGeometry() != window.geometry()
            ? QMargins(window.geometry().left() - window.frameGeometry().left(),
                       window.geometry().top() - window.frameGeometry().top(),
                       window.frameGeometry().right() - window.geometry().right(),
                       window.frameGeometry().bottom() - window.geometry().bottom())
            : frameEstimate;
    const QSize outer = window.size().grownBy(frame);
    // move() places the frame's top-left corner.
    window.move(CentredTopLeft(screen->availableGeometry(), outer));
}

} // namespace pellavo
