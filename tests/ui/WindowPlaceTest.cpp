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

TEST(WindowPlaceTest, WithoutRoomBesideAWindowCoversAsLittleAsItCanOfWhatMustStayInSight) {
    // The editor centred on the screen with its two grids in its lower half.
    const QRect owner(291, 144, 697, 735);
    const std::vector<QRect> grids = {{301, 564, 330, 320}, {645, 564, 330, 320}};
    const struct {
        const char* Name;
        QRect Area;
        QSize Outer;
        QPoint TopLeft;
    } cases[] = {
        {"room on the right: beside", {0, 0, 1600, 1024}, {600, 860}, {988, 144}},
        {"narrow: on the right, over less of a grid than on the left",
         {0, 0, 1280, 1024},
         {606, 890},
         {674, 134}},
        {"narrower: on the left, over less of a grid", {0, 0, 1270, 1024}, {606, 890}, {0, 134}},
        {"narrow but tall: below the grids", {0, 0, 1280, 1900}, {606, 890}, {674, 884}},
        {"narrow with a low window: above the grids", {0, 0, 1280, 1024}, {606, 500}, {674, 64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QPoint beside = BesideTopLeft(c.Area, owner, c.Outer);
        const QPoint place = LeastCoveringTopLeft(c.Area, c.Outer, grids, beside);
        EXPECT_EQ(place, c.TopLeft) << place.x() << "," << place.y();
        EXPECT_TRUE(c.Area.contains(QRect(place, c.Outer)));
    }
}

TEST(WindowPlaceTest, FurtherWindowsCascadeFromTheFirstAndStayOnScreen) {
    const QRect area(0, 0, 1280, 1024);
    const QPoint first(291, 144);
    const QSize outer(697, 735);
    // Four steps fit down and right, four up and left; then the cascade starts again.
    const struct {
        int Step;
        QPoint TopLeft;
    } cases[] = {{0, first},      {1, {323, 176}},  {2, {355, 208}},
                 {4, {419, 272}}, {5, {259, 112}},  {8, {163, 16}},
                 {9, first},      {10, {323, 176}}, {-1, first}};
    for (const auto& c : cases)
        EXPECT_EQ(CascadedTopLeft(area, first, outer, c.Step), c.TopLeft) << c.Step;
    // A window as large as its screen has nowhere else to go.
    EXPECT_EQ(CascadedTopLeft(QRect(0, 0, 800, 600), QPoint(0, 0), QSize(800, 600), 3),
              QPoint(0, 0));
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
