// The thumbnail's picture: the open hand over it, the arrow over the top-left 15 × 15 square only when it is
// wider than 100 points, the closed hand while pressed; a click without a move is its owner's.
#include "ui/CtrlDragOutView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(CtrlDragOutView, TheCursorIsTheOpenHandExceptOverTheCornerOfAWideView) {
    struct Case {
        int width;
        QPoint at;
        Qt::CursorShape cursor;
    };
    const Case cases[] = {
        {100, {5, 5}, Qt::OpenHandCursor}, // 100 points or narrower: the hand everywhere
        {101, {5, 5}, Qt::ArrowCursor},
        {101, {14, 14}, Qt::ArrowCursor},
        {101, {15, 5}, Qt::OpenHandCursor},
        {101, {5, 15}, Qt::OpenHandCursor},
        {240, {120, 60}, Qt::OpenHandCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " at " << c.at.x() << "," << c.at.y());
        CtrlDragOutView view;
        view.resize(c.width, 80);
        send(&view, QEvent::MouseMove, c.at, Qt::NoButton);
        EXPECT_EQ(view.cursor().shape(), c.cursor);
    }
}

TEST(CtrlDragOutView, APressShowsTheClosedHandAndAClickWithoutAMoveIsTheOwners) {
    CtrlDragOutView view;
    view.resize(200, 120);
    QImage img(40, 30, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    view.setImage(img);
    QSignalSpy clicked(&view, &CtrlDragOutView::clicked);
    send(&view, QEvent::MouseButtonPress, {100, 60}, Qt::LeftButton);
    EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
    send(&view, QEvent::MouseButtonRelease, {100, 60}, Qt::NoButton);
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(clicked.count(), 1);

    // The picture is scaled to fit, keeping its proportions: 160 × 120 centred in 200 × 120.
    const QImage shown = view.grab().toImage();
    EXPECT_EQ(shown.pixelColor(100, 60), QColor(Qt::red));
    EXPECT_NE(shown.pixelColor(10, 60), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(25, 60), QColor(Qt::red));
}
