// A window placed from a settings file (Fieldbook's "User Data", whose
// file may be another operator's) lies whole on a screen.
#include "WindowPlacement.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(PlaceOnScreen, PutsTheStoredRectangleWholeOnOneScreen)
{
    const QRect primary(0, 0, 1920, 1050);    // a task bar below
    const QRect second(1920, 0, 1280, 1024);  // to its right
    const QList<QRect> screens = {primary, second};
    const QSize minimum(200, 150);
    struct Case {
        const char *name;
        StoredPlace stored;
        QRect placed;
    };
    const Case cases[] = {
        {"on the primary screen: kept", {100, 120, 400, 300}, QRect(100, 120, 400, 300)},
        {"on the second screen: kept", {2000, 100, 400, 300}, QRect(2000, 100, 400, 300)},
        {"far off every screen", {-30000, -30000, 400, 300}, QRect(0, 0, 400, 300)},
        {"far off and huge", {-30000, -30000, 20000, 20000}, QRect(0, 0, 1920, 1050)},
        {"huge from a corner", {10, 10, 20000, 20000}, QRect(0, 0, 1920, 1050)},
        {"mostly on the second: moved into it", {3000, 900, 400, 300}, QRect(2800, 724, 400, 300)},
        {"across both: the larger share wins", {1800, 0, 400, 300}, QRect(1920, 0, 400, 300)},
        {"below its bottom", {100, 1040, 400, 300}, QRect(100, 750, 400, 300)},
        {"too small: the window's minimum", {100, 100, 1, -5}, QRect(100, 100, 200, 150)},
        {"the ends of an int", {INT_MAX, INT_MIN, INT_MAX, INT_MAX}, QRect(0, 0, 1920, 1050)},
        {"the other ends", {INT_MIN, INT_MAX, INT_MIN, INT_MIN}, QRect(0, 900, 200, 150)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = PlaceOnScreen(c.stored, screens, minimum);
        EXPECT_EQ(placed, c.placed);
        EXPECT_TRUE(primary.contains(placed) || second.contains(placed)) << placed.x() << "," << placed.y();
    }
}

TEST(PlaceOnScreen, AScreenSmallerThanTheMinimumStillHoldsTheWindow)
{
    const QRect small(0, 0, 640, 480);
    EXPECT_EQ(PlaceOnScreen({50, 50, 400, 300}, {small}, QSize(800, 600)), small);
    // Without screens (no window system) nothing is there to place it on.
    EXPECT_EQ(PlaceOnScreen({-5, -5, 10, 10}, {}), QRect(-5, -5, 10, 10));
}

}  // namespace
