// The canvas view turns Qt's own events into the dispatcher's.
#include "editor/EditorWindowFixture.h"

#include "document/CropTool.h"
#include "editor/Handlers.h"
#include "editor/Painter.h"

#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QWheelEvent>

namespace {

// Hands Qt wheel, gesture, mouse and drop events to the view and reads the result from the
// framer's zoom and offsets, the mouse mode or the telemetry. The large image leaves room to pan.
class ShotViewTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        load(3000, 2000);
        // Tests count from zoom 1, where a pan by one image unit also shifts the offset by one.
        session().frameHandlers.zoomTo100();
    }
    // The event sits at the view's centre. `pixel` is the fine delta of a touchpad and `angle` the
    // wheel's rotation; the phase tells the two devices apart, as a plain mouse wheel has none.
    void wheel(QPoint pixel, QPoint angle, Qt::ScrollPhase phase, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QPointF p(view->width() / 2.0, view->height() / 2.0);
        QWheelEvent e(p, view->mapToGlobal(p), pixel, angle, Qt::NoButton, mods, phase, false);
        QApplication::sendEvent(view, &e);
    }
};

} // namespace

TEST_F(ShotViewTest, MouseWheelZoomsTouchpadScrollPans) {
    Framer& f = framer();
    // Qt reports one notch of a common wheel as 120; a notch forward doubles the zoom and one back
    // halves it.
    wheel(QPoint(), QPoint(0, 120), Qt::NoScrollPhase);
    EXPECT_DOUBLE_EQ(f.zoom.get(), 2);
    wheel(QPoint(), QPoint(0, -120), Qt::NoScrollPhase);
    EXPECT_DOUBLE_EQ(f.zoom.get(), 1);
    const double bx = f.bx.get();
    wheel(QPoint(-5, 0), QPoint(-40, 0), Qt::ScrollUpdate);
    EXPECT_DOUBLE_EQ(f.zoom.get(), 1);
    // The pan follows the pixel delta, doubled, so -5 gives -10; the angle of -40 plays no part.
    EXPECT_DOUBLE_EQ(f.bx.get(), bx - 10);
    // Ctrl (Command) alone on the touchpad zooms finely.
    wheel(QPoint(0, 12), QPoint(0, 96), Qt::ScrollUpdate, Qt::ControlModifier);
    EXPECT_GT(f.zoom.get(), 1);
    EXPECT_LT(f.zoom.get(), 2);
}

TEST_F(ShotViewTest, AFineWheelStepsOncePerWholeNotch) {
    Framer& f = framer();
    // Eighths of a notch, as fine-resolution wheels send them.
    for (int i = 0; i < 7; ++i)
        wheel(QPoint(), QPoint(0, 15), Qt::NoScrollPhase);
    // 7 × 15 = 105 falls short of 120, so nothing happens until the eighth event completes the
    // notch.
    EXPECT_DOUBLE_EQ(f.zoom.get(), 1);
    wheel(QPoint(), QPoint(0, 15), Qt::NoScrollPhase);
    EXPECT_DOUBLE_EQ(f.zoom.get(), 2);
    // A part-notch left over does not eat into a turn the other way.
    for (int i = 0; i < 4; ++i)
        wheel(QPoint(), QPoint(0, 15), Qt::NoScrollPhase);
    // The 60 left over would turn these -120 into -60, short of a step; zoom 1 shows that the
    // change of direction dropped it.
    for (int i = 0; i < 8; ++i)
        wheel(QPoint(), QPoint(0, -15), Qt::NoScrollPhase);
    EXPECT_DOUBLE_EQ(f.zoom.get(), 1);
}

TEST_F(ShotViewTest, PinchZoomsAroundThePointer) {
    const QPointF p(view->width() / 2.0, view->height() / 2.0);
    // Two fingers, with 0.3 as the relative change of scale; the position is the view's centre.
    QNativeGestureEvent e(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, p, p,
                          view->mapToGlobal(p), 0.3, QPointF());
    QApplication::sendEvent(view, &e);
    EXPECT_GT(framer().zoom.get(), 1);
    EXPECT_EQ(lastEvent("zoom")->value("method"), "pinch");
}

TEST_F(ShotViewTest, RightAndMiddleDragsPanAndTheModeComesBack) {
    Framer& f = framer();
    const double bx = f.bx.get(), by = f.by.get();
    drag({1500, 1000}, {1450, 1020}, Qt::NoModifier, Qt::RightButton);
    // The image follows the pointer: 1500 to 1450 is -50 and 1000 to 1020 is +20.
    EXPECT_DOUBLE_EQ(f.bx.get(), bx - 50);
    EXPECT_DOUBLE_EQ(f.by.get(), by + 20);
    // The mode must return to Default after the release, or the next press would still be handled
    // as a pan.
    EXPECT_EQ(session().handlers.mmode, Handlers::MouseMode::Default);
    drag({1500, 1000}, {1520, 1000}, Qt::NoModifier, Qt::MiddleButton);
    EXPECT_DOUBLE_EQ(f.bx.get(), bx - 50 + 20);
    // The number is the one ShotView::buttonNumber gives the middle button.
    EXPECT_EQ(lastEvent("pan")->value("method"), "mouse:2");
}

TEST_F(ShotViewTest, ALeftDragOnFreeCanvasSelects) {
    // No object lies under the press, so the default tool starts a selection.
    drag({1000, 1000}, {1200, 1100});
    EXPECT_EQ(session().handlers.mmode, Handlers::MouseMode::Default);
    EXPECT_TRUE(doc.selection.on);
    EXPECT_EQ(doc.selection.selection, Rect(1000, 1000, 200, 100));
}

TEST(ShotViewFiles, OnlyImagesAreAcceptedAtEntry) {
    // Upper case .PNG passes, so case does not matter; /tmp/png fails, since the name must have an
    // extension and not just end in the letters.
    for (const char* ok : {"/tmp/a.PNG", "/tmp/b.jpg", "/tmp/c.jpeg", "/tmp/d.gif"})
        EXPECT_TRUE(ShotView::acceptsFile(ok)) << ok;
    for (const char* no : {"/tmp/a.txt", "/tmp/b.tiff", "/tmp/png"})
        EXPECT_FALSE(ShotView::acceptsFile(no)) << no;
    EXPECT_EQ(ShotView::buttonNumber(Qt::RightButton), 1);
    EXPECT_EQ(ShotView::buttonNumber(Qt::MiddleButton), 2);
    // Right and middle have numbers of their own; the back button gets 3.
    EXPECT_EQ(ShotView::buttonNumber(Qt::BackButton), 3);
}

// What the hub does with the dropped file is AppendedCaptureTest's; here: the view takes images only.
TEST_F(ShotViewTest, DropsTakeImageFilesOnly) {
    // The events only point to the data, so it is declared first and outlives them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/one.png"), QUrl::fromLocalFile("/tmp/two.png")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The drop leaves its method for the next openImage event, which the test sends itself to see
    // the value attached.
    Telemetry::shared().event("openImage");
    EXPECT_EQ(lastEvent("openImage")->value("method"), "DragNDrop");
    // setUrls replaces the list, so this drag holds the text file alone.
    data.setUrls({QUrl::fromLocalFile("/tmp/notes.txt")});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(ShotViewTest, CheckerboardAndBackgroundFollowTheDesktopAppearance) {
    // The palette belongs to the whole application, so it is kept to be put back. The checks in
    // between are EXPECTs, which do not end the test, so later tests get the light palette even
    // after a failure.
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    // Lets the window handle the palette change before the layers are read.
    QApplication::processEvents();
    EXPECT_EQ(session().painter.lcheckers->backgroundPattern(), Painter::checkerTile(true));
    // Qt sets this attribute when a widget is given its own palette, and colours set that way no
    // longer follow the application's.
    EXPECT_FALSE(win->testAttribute(Qt::WA_SetPalette));
    // Putting the palette back also tests the way from dark to light.
    QApplication::setPalette(light);
    QApplication::processEvents();
    EXPECT_EQ(session().painter.lcheckers->backgroundPattern(), Painter::checkerTile(false));
    EXPECT_EQ(win->palette().color(QPalette::Window), QColor::fromRgbF(0.97f, 0.97f, 0.97f));
}
