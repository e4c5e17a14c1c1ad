// A pin window driven by the events a user's keys, wheel and pointer send it: placement, the keyboard map,
// wheel steps by the accumulation rule, the context menu's fixed sizes, resizing by the edge, transparency
// and closing, with their telemetry.
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "export/PinCommands.h"
#include "export/PinHost.h"
#include "export/PinViewController.h"
#include "export/PinWindowController.h"
#include "support/SpinUntil.h"
#include "ui/CtrlButton.h"
#include "ui/CtrlDragOut.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Events of the running test only: those counted after the marker.
class Events {
public:
    // The counter is read before the marker is sent, so anything this test sends has a higher
    // "lec" than since_, while events left in the shared queue by earlier tests do not.
    Events() {
        since_ = Settings::shared().getInt("localEventCounter", 0);
        Telemetry::shared().event("pinTestStart");
    }
    // Keeps the order of the snapshot, so first() and last() are the oldest and newest match. An
    // unknown type gives an empty list, hence the size checks before first().
    QList<QVariantMap> of(const QString& type) const {
        QList<QVariantMap> out;
        for (const QVariant& v : Telemetry::shared().queueSnapshot()) {
            const QVariantMap e = v.toMap();
            if (e.value("lec").toLongLong() > since_ && e.value("type").toString() == type) out << e;
        }
        return out;
    }

private:
    qint64 since_ = 0;
};

// Opaque red with a blue top-left quarter. In a 120 x 80 image the quarter is 60 x 40, so blue at
// (10, 10) shows that the picture arrived and was not turned or flipped.
QImage shot(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(200, 30, 30));
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, QColor(20, 40, 220));
    return img;
}

// The application around the pins: no editor or thumbnail to centre on; hides and edits are counted.
class FakePinHost : public PinHost {
public:
    Document& document() override { return document_; }
    QWidget* anchorWindow() const override { return nullptr; }
    void hideApp() override { ++hides; }
    bool editImage(const QImage& image) override {
        // Stored before the answer is given, so a refused image is in the list as well.
        edited << image;
        return acceptEdit;
    }

    int hides = 0;
    QList<QImage> edited;
    bool acceptEdit = true;

private:
    Document document_;
};

// Gives each test a registry with its own host. The host is declared before the registry that
// points to it, so it is built first and destroyed last.
class PinWindow : public ::testing::Test {
protected:
    // Runs while host and registry still exist. Closing alone may leave widgets waiting for
    // deleteLater, and no event loop runs between tests, so those deletions are delivered here.
    // The zoom direction is a shared setting and would otherwise leak into later tests.
    void TearDown() override {
        for (PinWindowController* pin : pins.pins())
            pin->closePin();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Settings::shared().setAltZoomDirection(altZoom_);
    }
    // mid is the centre in screen coordinates, not the corner. Events are processed once so that
    // the window has been shown before a test measures it or sends input.
    PinWindowController* pin(QSize pixels = {300, 200}, QPointF mid = {400, 300}) {
        PinWindowController* p = pins.pinImage(shot(pixels.width(), pixels.height()), mid);
        QApplication::processEvents();
        return p;
    }
    static void key(PinWindowController* p, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(p, k, m);
    }
    // Sent straight to the view, at its middle. A touchpad is imitated with a pixel delta, a mouse
    // wheel by leaving that empty and giving only the angle delta.
    static void wheel(PinWindowController* p, QPoint pixelDelta, QPoint angleDelta,
                      Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        QWidget* view = p->controller();
        const QPointF at(view->width() / 2.0, view->height() / 2.0);
        QWheelEvent e(at, view->mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier, phase,
                      false);
        QApplication::sendEvent(view, &e);
    }
    // at is in the view's coordinates and is mapped to the screen when the event is sent, so the
    // same point lands elsewhere once the window has moved. buttons is the state after the event:
    // none for a release.
    static void mouse(QWidget* view, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
    // Compares the whole text, so "200%" has to match exactly; null when no item does.
    QAction* menuItem(PinWindowController* p, const QString& text) {
        for (QAction* a : p->controller()->menuContextual->actions())
            if (a->text() == text) return a;
        return nullptr;
    }

    FakePinHost host;
    PinCommands pins{&host};
    Events events;
    bool altZoom_ = Settings::shared().altZoomDirection();
};

TEST_F(PinWindow, OpensCentredAtItsNaturalSizeAndRegisters) {
    PinWindowController* p = pin();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->isVisible());
    EXPECT_TRUE(p->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(p->windowFlags() & Qt::FramelessWindowHint);
    // Half of 300 x 200 taken from the centre (400, 300) gives the corner (250, 200).
    EXPECT_EQ(p->geometry(), QRect(250, 200, 300, 200));
    EXPECT_EQ(p->currentZoom(), 100);
    EXPECT_EQ(p->controller()->textZoom->text(), "100%");
    EXPECT_EQ(pins.count(), 1);
    EXPECT_EQ(host.hides, 1) << "the application stayed up over the pin";
    ASSERT_EQ(events.of("pin").size(), 1);
    EXPECT_EQ(events.of("pin").first().value("count").toInt(), 1);
}

TEST_F(PinWindow, KeysMoveZoomAndClose) {
    PinWindowController* p = pin();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QPoint move; // of the top-left corner, or of the centre when the size changes
        QSize size;
    };
    // Each from the frame the one before left; zoom steps keep the centre (to the rounding of a point).
    const std::vector<Case> cases{
        {Qt::Key_Right, Qt::NoModifier, {1, 0}, {300, 200}},
        {Qt::Key_Right, Qt::ShiftModifier, {10, 0}, {300, 200}},
        {Qt::Key_Down, Qt::NoModifier, {0, 1}, {300, 200}},
        {Qt::Key_Up, Qt::ShiftModifier, {0, -10}, {300, 200}},
        {Qt::Key_Left, Qt::NoModifier, {-1, 0}, {300, 200}},
        {Qt::Key_Equal, Qt::NoModifier, {0, 0}, {375, 250}}, // 125 %
        {Qt::Key_Minus, Qt::NoModifier, {0, 0}, {300, 200}}, // and back
        {Qt::Key_Plus, Qt::KeypadModifier, {0, 0}, {375, 250}},
        {Qt::Key_Minus, Qt::KeypadModifier, {0, 0}, {300, 200}},
        {Qt::Key_W, Qt::NoModifier, {0, 0}, {300, 200}}, // W without Ctrl does nothing
        {Qt::Key_Escape, Qt::NoModifier, {0, 0}, {300, 200}},
    };
    for (const Case& c : cases) {
        const QRect before = p->geometry();
        key(p, c.key, c.mods);
        const QString name = QKeySequence(c.key | c.mods).toString();
        EXPECT_EQ(p->size(), c.size) << name.toStdString();
        // A pure move is compared exactly by its corner. A zoom step moves the corner by design,
        // so there the centre is compared instead.
        if (c.size == before.size()) {
            EXPECT_EQ(p->pos(), before.topLeft() + c.move) << name.toStdString();
        } else {
            // QRectF keeps the half points that QRect::center() would drop. From 300 to 375 wide
            // each side should grow by 37.5, which whole coordinates can't hold, so the centre may
            // shift by half a point.
            const QPointF drift = QRectF(p->geometry()).center() - QRectF(before).center();
            EXPECT_LE(std::abs(drift.x()) + std::abs(drift.y()), 1.0) << name.toStdString();
        }
    }
    EXPECT_EQ(p->currentZoom(), 100);
    // Repeats in a row collapse into one event; these alternate.
    ASSERT_EQ(events.of("pin:zoomIn").size(), 2);
    // The scale sent is the zoom reached, not the one left: 125 after a step in, 100 after the
    // step back.
    EXPECT_EQ(events.of("pin:zoomIn").last().value("scale").toInt(), 125);
    EXPECT_EQ(events.of("pin:zoomOut").last().value("scale").toInt(), 100);
    EXPECT_TRUE(p->isVisible());

    key(p, Qt::Key_W, Qt::ControlModifier);
    // p is still read after closing, here and in later tests, so the window object has to outlive
    // its close until deferred deletions are delivered.
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(pins.count(), 0);
    ASSERT_EQ(events.of("pin:close").size(), 1);
    // The pin is open only for moments, so its duration reads as 0.
    EXPECT_EQ(events.of("pin:close").first().value("duration").toInt(), 0);
}

TEST_F(PinWindow, WheelStepsByTheAccumulationRule) {
    PinWindowController* p = pin();
    // Pixel deltas (a touchpad) gather: 8 and 8 do nothing, the third passes 20 and leaves 4.
    wheel(p, {0, 8}, {0, 64});
    wheel(p, {0, 8}, {0, 64});
    EXPECT_EQ(p->currentZoom(), 100);
    wheel(p, {0, 8}, {0, 64});
    EXPECT_EQ(p->currentZoom(), 125);
    // 8 + 8 + 8 = 24, and the step uses up 20. The rest is kept for the next delta rather than
    // cleared.
    EXPECT_DOUBLE_EQ(p->controller()->totalScrollDelta(), 4);
    // A wheel's click is one step at once; down zooms out; the momentum after a swipe is ignored.
    wheel(p, {}, {0, 120});
    // One notch is an angle delta of 120. It makes exactly one step, although 4 are still left
    // over from the touchpad.
    EXPECT_EQ(p->currentZoom(), 150);
    wheel(p, {}, {0, -120});
    EXPECT_EQ(p->currentZoom(), 125);
    // A pixel delta of 30 would be enough for a step by itself, so only the phase can hold the
    // zoom at 125.
    wheel(p, {0, 30}, {0, 240}, Qt::ScrollMomentum);
    EXPECT_EQ(p->currentZoom(), 125);
    // The reversed direction setting.
    Settings::shared().setAltZoomDirection(true);
    // The setting changes while the pin is open and takes effect on the next event. The same
    // upward notch that zoomed in before now goes from 125 down to 100.
    wheel(p, {}, {0, 120});
    EXPECT_EQ(p->currentZoom(), 100);
    EXPECT_EQ(p->width(), 300);
}

TEST_F(PinWindow, ContextMenuSetsFixedSizesAboutTheCentre) {
    PinWindowController* p = pin({600, 400});
    const QPoint centre = p->geometry().center();
    ASSERT_TRUE(menuItem(p, "200%"));
    menuItem(p, "200%")->trigger();
    EXPECT_EQ(p->size(), QSize(1200, 800));
    // QRect::center() rounds to whole points, so a difference of one is allowed.
    EXPECT_LE((p->geometry().center() - centre).manhattanLength(), 1);
    EXPECT_EQ(p->controller()->textZoom->text(), "200%");
    ASSERT_EQ(events.of("pin:zoomTo200").size(), 1);
    EXPECT_EQ(events.of("pin:zoomTo200").first().value("method").toString(), "pin:context");
    // The sizes refer to the image, not to the current window: 50 % chosen at 200 % gives 300 x
    // 200, half of 600 x 400, and not half of 1200 x 800.
    menuItem(p, "50%")->trigger();
    EXPECT_EQ(p->size(), QSize(300, 200));
    menuItem(p, "100%")->trigger();
    EXPECT_EQ(p->size(), QSize(600, 400));
    EXPECT_EQ(p->currentZoom(), 100);
}

TEST_F(PinWindow, DraggingAnEdgeSnapsAndKeepsTheOppositeEdge) {
    PinWindowController* p = pin();
    QWidget* view = p->controller();
    const QRect start = p->geometry();
    struct Case {
        int toWidth;
        QSize size;
    };
    // 52 % snaps to exactly 50 %, 150 % stays, 98 % snaps to 100 %.
    for (const Case& c : std::vector<Case>{{156, {150, 100}}, {450, {450, 300}}, {294, {300, 200}}}) {
        const QRect from = p->geometry();
        // Two points inside the right edge, and halfway down to stay clear of the corners. Only
        // the width is dragged; the height has to follow from the image's proportions.
        const QPoint edge(from.width() - 2, from.height() / 2);
        mouse(view, QEvent::MouseButtonPress, edge, Qt::LeftButton);
        // Moves by the difference from the present width. In the first case the pointer goes from
        // 298 to 154, which asks for 156 of 300 points, or 52 %. The next case starts from the 150
        // that this left.
        mouse(view, QEvent::MouseMove, edge + QPoint(c.toWidth - from.width(), 0), Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, edge + QPoint(c.toWidth - from.width(), 0), Qt::NoButton);
        EXPECT_EQ(p->size(), c.size) << c.toWidth;
        // The right edge is the one held, so the top-left corner must not move, even when snapping
        // changes the width that was asked for.
        EXPECT_EQ(p->geometry().topLeft(), start.topLeft()) << c.toWidth;
    }
    EXPECT_FALSE(events.of("pin:resize").isEmpty());
    // A drag inside the image moves the window.
    mouse(view, QEvent::MouseButtonPress, {150, 100}, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, {170, 90}, Qt::LeftButton);
    // The window has already moved by (20, -10), so this same local point now lies that much
    // further on the screen. The expected frame is moved only once, so the release must not move
    // it again.
    mouse(view, QEvent::MouseButtonRelease, {170, 90}, Qt::NoButton);
    EXPECT_EQ(p->geometry(), start.translated(20, -10));
}

TEST_F(PinWindow, TransparencyFromKeysAndMenu) {
    PinWindowController* p = pin();
    PinViewController* view = p->controller();
    // The image is opaque at this point, so the alpha of the grabbed picture comes from the pin's
    // transparency alone: 50 % of 255 is 127.5, hence 128 with a margin of 2.
    const auto alphaAtCentre = [&] { return p->grab().toImage().pixelColor(150, 150).alpha(); };
    EXPECT_EQ(alphaAtCentre(), 255);
    key(p, Qt::Key_5);
    // Pressing 5 again keeps 50 rather than switching back, and it sends a second event all the
    // same.
    key(p, Qt::Key_5);
    EXPECT_EQ(view->transparency(), 50);
    EXPECT_TRUE(view->miTransparency->isChecked());
    EXPECT_NEAR(alphaAtCentre(), 128, 2);
    const QList<QVariantMap> sent = events.of("pin:transparency");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].value("method").toString(), "pin:shortcut");
    EXPECT_EQ(sent[1].value("method").toString(), "pin:shortcut");
    EXPECT_EQ(sent[1].value("transparency").toInt(), 50);

    // The menu item toggles back and forth.
    view->miTransparency->trigger();
    EXPECT_EQ(view->transparency(), 100);
    EXPECT_FALSE(view->miTransparency->isChecked());
    view->miTransparency->trigger();
    EXPECT_EQ(view->transparency(), 50);
    EXPECT_EQ(events.of("pin:transparency").last().value("method").toString(), "pin:context");
    // 0 stands for fully opaque, that is 100, not for an invisible pin.
    key(p, Qt::Key_0);
    EXPECT_EQ(view->transparency(), 100);
    EXPECT_EQ(alphaAtCentre(), 255);
}

TEST_F(PinWindow, ToolbarShowsWhileThePointerIsOverThePin) {
    PinWindowController* p = pin();
    PinViewController* view = p->controller();
    // The badge of the first size shows for a moment only.
    EXPECT_TRUE(spinUntil([&] { return !view->toolbarVisible(); }, 2000));
    const auto enter = [&] {
        // The real pointer stays where it is, so entering and leaving are sent to the view by
        // hand.
        QEnterEvent e(QPointF(150, 100), QPointF(150, 100), view->mapToGlobal(QPointF(150, 100)));
        QApplication::sendEvent(view, &e);
    };
    const auto leave = [&] {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(view, &e);
    };
    enter();
    EXPECT_TRUE(view->toolbarVisible());
    EXPECT_TRUE(view->btnDragger->isVisible());
    // Out and in again within 0.4 s (here with no event between): the pending hide is cancelled. No
    // timer is to fire after that; the look is just past the 0.4 s the hide would have taken.
    leave();
    enter();
    spinFor(500);
    EXPECT_TRUE(view->toolbarVisible());
    // Out: still there at once, gone 0.4 s later.
    leave();
    // Leaving only starts the delay. Hiding at once would fail here, and never hiding would fail
    // in the wait below.
    EXPECT_TRUE(view->toolbarVisible());
    EXPECT_TRUE(spinUntil([&] { return !view->toolbarVisible(); }, 1000));
}

TEST_F(PinWindow, TwoPinsOfOneImageAreIndependent) {
    PinWindowController* a = pin();
    PinWindowController* b = pin();
    // The count sent is the number of pins open, including the new one.
    EXPECT_EQ(events.of("pin").last().value("count").toInt(), 2);
    QTest::mouseClick(a->controller()->btnClose, Qt::LeftButton);
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(pins.pins(), QList<PinWindowController*>{b});
    // The window manager's close goes through the same path.
    b->close();
    // close() doesn't go through the button, yet it must also take the pin off the registry and
    // send the closing event.
    EXPECT_EQ(pins.count(), 0);
    EXPECT_EQ(events.of("pin:close").size(), 2);
}

TEST_F(PinWindow, EditHandsTheImageToTheApplicationAndEndsThePinEitherWay) {
    PinWindowController* p = pin({120, 80});
    QTest::mouseClick(p->controller()->btnEdit, Qt::LeftButton);
    ASSERT_EQ(host.edited.size(), 1);
    // Lies in the blue quarter, so the host got the pin's own picture.
    EXPECT_EQ(host.edited.first().pixelColor(10, 10), QColor(20, 40, 220));
    EXPECT_EQ(pins.count(), 0);
    EXPECT_EQ(events.of("pin:edit").size(), 1);

    // An editor that cannot take the image: the pin still ends, and no edit is counted.
    host.acceptEdit = false;
    p = pin({120, 80});
    QTest::mouseClick(p->controller()->btnEdit, Qt::LeftButton);
    // The refused image did reach the host; the refusal shows only in the edit event that is not
    // sent.
    EXPECT_EQ(host.edited.size(), 2);
    EXPECT_EQ(pins.count(), 0);
    EXPECT_EQ(events.of("pin:edit").size(), 1);
}

TEST_F(PinWindow, EachRegistryEndsOnlyItsOwnPins) {
    // A registry works with a null host: it pins as usual and simply has no application to hide.
    PinCommands other(nullptr);
    PinWindowController* mine = pin();
    PinWindowController* theirs = other.pinImage(shot(100, 100), {200, 200});
    ASSERT_TRUE(theirs);
    EXPECT_EQ(pins.pins(), QList<PinWindowController*>{mine});
    EXPECT_EQ(other.pins(), QList<PinWindowController*>{theirs});
    EXPECT_EQ(host.hides, 1) << "a registry without a host reached another's";
    // Closed here because TearDown ends only the fixture's pins, and the local registry is gone by
    // then.
    theirs->closePin();
    EXPECT_EQ(other.count(), 0);
    EXPECT_EQ(pins.pins(), QList<PinWindowController*>{mine});
}

TEST_F(PinWindow, PinningAFile) {
    QTemporaryDir dir;
    const QString png = dir.filePath("shot.png");
    ASSERT_TRUE(shot(120, 80).save(png));
    ASSERT_TRUE(pins.pinImage(png));
    // The call above answers before the pin is there, so events have to run until it appears. The
    // temporary directory stays in place meanwhile.
    ASSERT_TRUE(spinUntil([&] { return pins.count() == 1; })) << "the file was never pinned";
    const PinWindowController* p = pins.pins().first();
    EXPECT_EQ(p->size(), QSize(120, 80));
    // For even sizes QRect::center() lies one point before the true middle: 120 wide starts 60
    // left of the centre, and its centre is counted as 59 from there.
    EXPECT_EQ(p->geometry().center(), PinCommands::mainScreenCentre().toPoint() - QPoint(1, 1));
    EXPECT_EQ(p->image().pixelColor(10, 10), QColor(20, 40, 220));

    // The name says PNG but the content is text, so judging by the extension would accept it.
    const QString text = dir.filePath("notes.png");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    // Closing flushes the buffered text to disk; before that the pin could be given an empty file.
    f.close();
    // A bad file is refused in the call itself, so the count and the message can be checked
    // without waiting.
    EXPECT_FALSE(pins.pinImage(text));
    EXPECT_EQ(pins.count(), 1);
    const Notifier& n = Notifier::shared();
    ASSERT_TRUE(n.view());
    EXPECT_EQ(n.view()->header()->text(), "Can't pin image");
    EXPECT_EQ(n.view()->message()->text(), "Something went wrong. Is the image file okay?");
    // The notifier is shared, so its message would otherwise stay up into later tests.
    Notifier::shared().hideNow();
}

} // namespace
