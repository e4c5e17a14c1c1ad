// The clickable view's per-corner outline, its highlight and its release action.
#include "ui/NSViewClickable.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The window lives in the struct and owns the view as its Qt child, so the view needs no delete.
// active holds what the wait for activation returned.
struct Host {
    Host() {
        window.resize(200, 100);
        view = new NSViewClickable(&window);
        view->setGeometry(20, 20, 100, 40);
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
    }
    // Delivers a synthetic enter event straight to the view, so the real pointer can be anywhere.
    // The point (5, 5) lies inside the 100 x 40 view.
    void enter() {
        QEnterEvent ev(QPointF(5, 5), QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(view, &ev);
    }
    QWidget window;
    NSViewClickable* view = nullptr;
    bool active = false;
};

} // namespace

TEST(NSViewClickableTest, RadiiShapeOnlyTheirCorners) {
    Host h;
    h.view->setCornerTL(10);
    h.view->setCornerTR(0);
    h.view->setCornerBR(0);
    h.view->setCornerBL(10);
    QCoreApplication::processEvents(); // the next layout pass
    const QPainterPath path = h.view->maskPath();
    EXPECT_FALSE(path.contains(QPointF(1, 1)));     // rounded top-left
    EXPECT_FALSE(path.contains(QPointF(1, 39)));    // rounded bottom-left
    EXPECT_TRUE(path.contains(QPointF(99.5, 0.5))); // square right side
    EXPECT_TRUE(path.contains(QPointF(99.5, 39.5)));
    EXPECT_FALSE(h.view->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(h.view->mask().contains(QPoint(99, 0)));

    // Past x = 100 the old outline has nothing, so finding 159.5 inside shows that the path was
    // rebuilt for the new width without another event pass.
    h.view->resize(160, 40);
    EXPECT_TRUE(h.view->maskPath().contains(QPointF(159.5, 0.5)));
}

TEST(NSViewClickableTest, HighlightFollowsTheOutlineAndPressActsOnRelease) {
    Host h;
    ASSERT_TRUE(h.active);
    h.view->setCornerTL(12);
    QCoreApplication::processEvents();
    h.enter();
    EXPECT_NEAR(h.view->highlight().alphaF(), 0.18, 0.01);
    const QImage img = h.window.grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    // The view sits at (20, 20), so window point (21, 21) is its own (1, 1), and (70, 40) is its
    // centre. The grabbed image is in device pixels, hence the scaling.
    const QColor corner = img.pixelColor(int(21 * dpr), int(21 * dpr));
    const QColor inside = img.pixelColor(int(70 * dpr), int(40 * dpr));
    EXPECT_NE(corner, inside); // the rounded corner is not lit

    int clicks = 0;
    QObject::connect(h.view, &NSViewClickable::clicked, [&] { ++clicks; });
    QTest::mousePress(h.view, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_NEAR(h.view->highlight().alphaF(), 0.28, 0.01);
    EXPECT_EQ(clicks, 0);
    // The view is only 100 x 40, yet a release at (300, 300) still counts as a click and clears
    // the highlight.
    QTest::mouseRelease(h.view, Qt::LeftButton, {}, QPoint(300, 300)); // released outside
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(h.view->highlight().alpha(), 0);
}

TEST(NSViewClickableTest, NoHighlightInAnInactiveWindow) {
    Host h;
    QWidget other;
    other.show();
    other.activateWindow();
    // The other window must really hold the activation first, or the zero alpha below would prove
    // nothing about inactive windows.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    h.enter();
    EXPECT_EQ(h.view->highlight().alpha(), 0);
}
