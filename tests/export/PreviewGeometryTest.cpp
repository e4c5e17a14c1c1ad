// The thumbnail's size rules and its corner rule, on worked values.
#include "export/PreviewWindowController.h"

#include <gtest/gtest.h>

namespace {

struct SizeCase {
    QSize image;
    bool autoClosing;
    QSize box;
    QSize window;
};

TEST(PreviewGeometry, BoxAndWindowSizes) {
    const SizeCase cases[] = {
        {{3000, 1000}, true, {186, 62}, {204, 116}},
        {{3000, 1000}, false, {186, 62}, {204, 132}},
        // Capped at 190 high; round(9.5) = 10.
        {{100, 2000}, true, {10, 190}, {204, 244}},
        // A strip: the window keeps at least 20 points for the box.
        {{4000, 50}, true, {160, 2}, {204, 74}},
        {{500, 500}, false, {186, 186}, {204, 256}},
    };
    for (const SizeCase& c : cases) {
        const auto s = PreviewWindowController::sizeFor(c.image, c.autoClosing);
        EXPECT_EQ(s.box, c.box) << c.image.width() << "x" << c.image.height();
        EXPECT_EQ(s.window, c.window) << c.image.width() << "x" << c.image.height();
    }
}

struct PlaceCase {
    const char* what;
    QRectF area;
    QPointF pointer;
    QPoint origin;
};

TEST(PreviewGeometry, CornerAtThePointerKeptOnItsScreen) {
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QSize window(204, 116);
    const PlaceCase cases[] = {
        // Dragged from top left to bottom right: the window's bottom-right corner at the pointer.
        {"down-right drag", QRectF(100, 100, 400, 300), QPointF(500, 400), QPoint(296, 284)},
        // Dragged the other way: its top-left corner.
        {"up-left drag", QRectF(100, 100, 400, 300), QPointF(100, 100), QPoint(100, 100)},
        {"tie in the middle", QRectF(100, 100, 200, 200), QPointF(200, 200), QPoint(200, 84)},
        {"pushed left at the right edge", QRectF(1850, 500, 60, 60), QPointF(1851, 501), QPoint(1716, 501)},
        {"second screen's bottom", QRectF(1925, 1015, 100, 50), QPointF(1930, 1016), QPoint(1930, 908)},
        {"off every screen", QRectF(-100, -100, 60, 60), QPointF(-50, -50), QPoint(-254, -166)},
    };
    for (const PlaceCase& c : cases)
        EXPECT_EQ(PreviewWindowController::placement(c.area, c.pointer, window, screens), c.origin) << c.what;
}

} // namespace
