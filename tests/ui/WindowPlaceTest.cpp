// Where a top-level window opens.
#include "widgets/WindowPlace.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace pellavo {
namespace {

TEST(WindowPlaceTest, TheFrameIsCentredInTheAreaAndKeptInsideItsTopLeft) {
    const struct {
        QRect Area;
        QSize Outer;
        QPoint TopLeft;
    } cases[] = {
        {{0, 0, 1280, 1024}, {697, 735}, {291, 144}},
        {{0, 0, 1280, 1024}, {698, 736}, {291, 144}},     // an odd half pixel goes up and left
        {{0, 30, 1280, 994}, {697, 735}, {291, 159}},     // a panel along the top
        {{1920, 0, 1280, 1024}, {697, 735}, {2211, 144}}, // a second screen
        {{0, 0, 1280, 1024}, {1280, 1024}, {0, 0}},
        {{0, 0, 800, 600}, {697, 735}, {51, 0}}, // too low: the caption bar stays on screen
        {{100, 50, 600, 400}, {900, 700}, {100, 50}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CentredTopLeft(c.Area, c.Outer), c.TopLeft)
            << c.Area.x() << "," << c.Area.y() << " " << c.Outer.width() << "x" << c.Outer.height();
}

TEST(WindowPlaceTest, AWindowBesideItsOwnerStaysOnScreen) {
    const QRect screen(0, 0, 1600, 1024);
    const struct {
        QRect Owner;
        QSize Outer;
        QPoint TopLeft;
    } cases[] = {
        {{0, 0, 697, 735}, {600, 860}, {697, 0}},        // fits on the right
        {{200, 300, 697, 735}, {600, 860}, {897, 164}},  // on the right, moved up to fit
        {{800, 100, 697, 735}, {600, 860}, {200, 100}},  // no room on the right: on the left
        {{500, 100, 697, 735}, {600, 860}, {1000, 100}}, // room on neither side: kept inside
        {{0, 0, 697, 735}, {1700, 1100}, {0, 0}},        // larger than the screen
    };
    for (const auto& c : cases)
        EXPECT_EQ(BesideTopLeft(screen, c.Owner, c.Outer), c.TopLeft)
            << c.Owner.x() << "," << c.Owner.y();
}

TEST(WindowPlaceTest, AWindowIsMovedToTheMiddleOfItsScreenFrameIncluded) {
    QWidget window;
    window.resize(300, 200);
    const QMargins frame(2, 20, 2, 2);
    CentreOnScreen(window, frame);
    const QRect area = window.screen()->availableGeometry();
    const QRect outer = QRect(window.pos(), window.size().grownBy(frame));
    EXPECT_LE(std::abs(outer.center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(outer.center().y() - area.center().y()), 1);
}

} // namespace
} // namespace pellavo
