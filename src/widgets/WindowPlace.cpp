#include "widgets/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace pellavo {

QPoint CentredTopLeft(const QRect& area, const QSize& outer) {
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
    return preferred;
}

QPoint CascadedTopLeft(const QRect& area, const QPoint& first, const QSize& outer, int step) {
    return first;
}

void CentreOnScreen(QWidget& window, const QMargins& frameEstimate) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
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
