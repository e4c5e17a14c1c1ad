// The hub's editor window with images added to its screenshot (Add Capture, a dropped file) and what the
// user then gets: the canvas grows to hold them, export writes them, the editor shows them, a drop on the
// screenshot never replaces it; the first fit shows the whole image; undo and redo from the keyboard; a
// hide asked for in full screen.
#include "HubFixture.h"

#include "app/AppMenu.h"
#include "app/CaptureCommands.h"
#include "document/ObjImage.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "export/Exporter.h"

#include "support/SpinUntil.h"
#include "ui/CtrlHelper.h"

#include <QAction>
#include <QDropEvent>
#include <QFile>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

const QColor kShot(20, 60, 200), kAdded(30, 190, 40), kEdge(220, 30, 30);

QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// A screenshot whose bottom-left pixel is clear: the canvas ring around it stays clear, so its colour
// shows only where the screenshot is.
QImage clearCorner(QImage img) {
    img.setPixelColor(0, img.height() - 1, Qt::transparent);
    return img;
}

// The bounding box of the pixels of exactly this opaque colour, and how many there are.
struct Found {
    QRect box;
    qint64 count = 0;
};
Found find(const QImage& image, QColor c) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb want = c.rgb();
    Found f;
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (row[x] == want) {
                f.box |= QRect(x, y, 1, 1);
                ++f.count;
            }
    }
    return f;
}

// The capture tool replaced by a script that "captures" the given image into the path it is handed last.
class CapturingTool {
public:
    explicit CapturingTool(const QImage& capture) {
        const QString png = dir_.filePath("capture.png"), path = dir_.filePath("tool.sh");
        capture.save(png);
        QFile script(path);
        script.open(QIODevice::WriteOnly);
        script.write(("#!/bin/sh\nfor last in \"$@\"; do :; done\ncp '" + png + "' \"$last\"\n").toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        previous_ = qgetenv("GLIMRA_SCREENCAPTURE");
        qputenv("GLIMRA_SCREENCAPTURE", QFile::encodeName(path));
    }
    ~CapturingTool() { qputenv("GLIMRA_SCREENCAPTURE", previous_); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

class AppendedCapture : public hubtest::HubTest {
protected:
    Document& document() { return appl->document(); }
    ShotView* view() { return window->viewController->shotView; }
    QImage compiled() {
        const std::optional<QImage> img = Exporter::compileImage(document(), false);
        return img ? *img : QImage();
    }
    QImage shown() {
        QApplication::processEvents();
        return view()->grab().toImage();
    }
    void loadShown(const QImage& image) {
        ASSERT_TRUE(app->capture().loadImage(image, false));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QApplication::processEvents();
    }
    // The widget position of an image point on the canvas.
    QPointF widgetAt(QPointF image) {
        const Framer& f = session->framer;
        const QPointF c = f.imageToView(image);
        const double d = f.dpr.get();
        return QPointF((c.x() + 1) / d, view()->height() - c.y() / d);
    }
    void dropFiles(const QStringList& files, QPointF widget) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& f : files)
            urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        QDragEnterEvent enter(widget.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(widget, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view(), &drop);
        QApplication::processEvents();
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, view()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view(), &e);
    }
};

TEST_F(AppendedCapture, AddCaptureGrowsTheCanvasThatExportWritesAndTheEditorShows) {
    loadShown(clearCorner(solid(400, 300, kShot)));
    CapturingTool tool(solid(100, 50, kAdded));
    app->capture().addCapture();
    ObjectHandlers& h = document().objects;
    ASSERT_TRUE(spinUntil([&] { return h.objects.size() == 1 && window->isVisible(); }, 10000));
    ASSERT_EQ(h.objects[0]->typeName(), "ObjImage");

    // Export: the screenshot whole, the capture beside it, right of the screenshot's right edge.
    const QImage out = compiled();
    const Found shot = find(out, kShot), added = find(out, kAdded);
    EXPECT_EQ(shot.count, 400 * 300 - 1);
    EXPECT_EQ(added.count, 100 * 50);
    EXPECT_GT(added.box.left(), shot.box.right());
    EXPECT_EQ(added.box.top(), shot.box.top()) << "tops aligned";
    EXPECT_GE(out.width(), added.box.right() + 1);

    // The editor: both in view, the capture right of the screenshot, nothing cut at the view's edges.
    const QImage screen = shown();
    const Found onShot = find(screen, kShot), onAdded = find(screen, kAdded);
    ASSERT_GT(onShot.count, 0);
    ASSERT_GT(onAdded.count, 0);
    EXPECT_GT(onAdded.box.left(), onShot.box.right());
    const QRect inner = screen.rect().adjusted(1, 1, -1, -1);
    EXPECT_TRUE(inner.contains(onShot.box) && inner.contains(onAdded.box))
        << "the fit takes the grown canvas in";
    const double z = session->framer.zoom.get() / session->framer.dpr.get();
    EXPECT_NEAR(onAdded.box.width(), 100 * z * screen.devicePixelRatio(), 4);

    // Clicked, the capture is selected and brings up no blank panel over the canvas.
    const QPointF onIt = QPointF(onAdded.box.center()) / screen.devicePixelRatio();
    mouse(QEvent::MouseButtonPress, onIt, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, onIt, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(spinUntil([&] { return session->status.currentMode() == "ObjImage"; }, 2000));
    spinFor(300);
    for (const CtrlHelper* panel : window->findChildren<CtrlHelper*>()) {
        if (panel->isVisible()) {
            // Something shows on it besides its own backing.
            int shown = 0;
            for (const QWidget* w : panel->findChildren<QWidget*>())
                shown += w != panel->vEffect && w != panel->vCurtain && w->isVisible();
            EXPECT_GT(shown, 0) << "an empty panel is shown";
        }
    }

    // Undone, the canvas is the screenshot again; redone, it holds the capture.
    document().undo.undo();
    EXPECT_TRUE(h.objects.empty());
    EXPECT_EQ(compiled().size(), QSize(400, 300));
    document().undo.redo();
    EXPECT_EQ(find(compiled(), kAdded).count, 100 * 50);
}

TEST_F(AppendedCapture, DropOnAZoomedPannedScreenshotAddsTheImageAndKeepsTheWork) {
    QTemporaryDir dir;
    const QString file = dir.filePath("dropped.png"), other = dir.filePath("other.png");
    ASSERT_TRUE(solid(60, 40, kAdded).save(file));
    ASSERT_TRUE(solid(30, 30, kEdge).save(other));
    loadShown(clearCorner(solid(200, 100, kShot)));
    Undo& undo = document().undo;
    ObjectHandlers& h = document().objects;
    // Earlier work: an appended image, recorded.
    app->capture().insertCaptureObject(solid(50, 50, kEdge));
    undo.record("");
    ASSERT_EQ(undo.states.size(), 2u);

    // Zoomed in around the middle and panned up with the middle button, as the user does, so that the
    // screenshot lies in the upper part of the view.
    session->frameHandlers.zoomStep(true);
    const QPointF from(view()->width() / 2.0, view()->height() / 2.0), to = from + QPointF(-150, -150);
    mouse(QEvent::MouseButtonPress, from, Qt::MiddleButton, Qt::MiddleButton);
    for (int i = 1; i <= 4; ++i)
        mouse(QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, Qt::MiddleButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::MiddleButton, Qt::NoButton);
    const Framer& f = session->framer;
    ASSERT_GT(f.zoom.get(), 1.0);
    // A point near the screenshot's top; read top-down it would lie below the canvas, off the picture.
    const QPointF at = widgetAt(QPointF(150, 95));
    ASSERT_TRUE(QRectF(view()->rect()).contains(at)) << "the drop point is on screen";
    const double d = f.dpr.get();
    const QPointF mirrored = f.viewToImage(QPointF(at.x() * d, at.y() * d));
    const Rect canvas = document().canvasFrameWithBackdrop();
    ASSERT_FALSE(QRectF(canvas.x1, canvas.y1, canvas.width, canvas.height).contains(mirrored))
        << "the pan makes a top-down reading miss the screenshot";

    dropFiles({file, other}, at);
    ASSERT_TRUE(spinUntil([&] { return h.objects.size() == 2u; })) << "not added as an image object";
    auto* dropped = dynamic_cast<ObjImage*>(h.objects[1].get());
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->image().size(), QSize(60, 40)) << "the first of the files";
    EXPECT_EQ(document().imgSource->size(), QSize(200, 100)) << "the screenshot stays";
    EXPECT_GE(undo.states.size(), 2u) << "the history stays";
    const QImage out = compiled();
    EXPECT_EQ(find(out, kShot).count, 200 * 100 - 1);
    EXPECT_EQ(find(out, kAdded).count, 60 * 40);

    // Undo still reaches the state before the earlier work.
    undo.undo();
    EXPECT_TRUE(h.objects.empty());
}

TEST_F(AppendedCapture, TheFirstFitShowsTheWholeLargeCapture) {
    // A 3000 × 2000 capture with a red frame: every side of the frame is in the canvas after the load.
    QImage big = solid(3000, 2000, kShot);
    {
        QPainter p(&big);
        p.setPen(Qt::NoPen);
        p.setBrush(kEdge);
        for (const QRect& r : {QRect(0, 0, 3000, 60), QRect(0, 1940, 3000, 60), QRect(0, 0, 60, 2000),
                               QRect(2940, 0, 60, 2000)})
            p.drawRect(r);
    }
    loadShown(big);
    const QImage screen = shown();
    const Found edge = find(screen, kEdge);
    ASSERT_GT(edge.count, 0);
    EXPECT_TRUE(screen.rect().adjusted(1, 1, -1, -1).contains(edge.box))
        << "frame " << edge.box.top() << ".." << edge.box.bottom() << " in a view " << screen.height()
        << " high";
    const double z = session->framer.zoom.get() / session->framer.dpr.get() * screen.devicePixelRatio();
    EXPECT_NEAR(edge.box.height(), 2000 * z, 4); // blended edge pixels are not the exact colour
    EXPECT_NEAR(edge.box.width(), 3000 * z, 4);
}

TEST_F(AppendedCapture, UndoAndRedoFromTheKeyboardFollowTheHistory) {
    QMenuBar* bar = app->menu().attach(window);
    QAction* undoItem = bar->findChild<QAction*>("menuUndo:");
    QAction* redoItem = bar->findChild<QAction*>("menuRedo:");
    ASSERT_TRUE(undoItem && redoItem);
    loadShown(solid(400, 300, kShot));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_FALSE(undoItem->isEnabled());
    EXPECT_FALSE(redoItem->isEnabled());
    EXPECT_EQ(undoItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));

    app->capture().insertCaptureObject(solid(100, 50, kAdded));
    document().undo.record("");
    EXPECT_TRUE(undoItem->isEnabled());
    ObjectHandlers& h = document().objects;

    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(h.objects.empty());
    EXPECT_EQ(find(shown(), kAdded).count, 0);
    EXPECT_FALSE(undoItem->isEnabled());
    EXPECT_TRUE(redoItem->isEnabled());
    // Nothing more to undo: the key changes nothing.
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(h.objects.empty());

    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(h.objects.size(), 1u);
    EXPECT_GT(find(shown(), kAdded).count, 0);
    EXPECT_TRUE(undoItem->isEnabled());
    EXPECT_FALSE(redoItem->isEnabled());

    window->layout()->setMenuBar(nullptr);
    delete bar;
}

TEST_F(AppendedCapture, AHideAskedForInFullScreenHidesTheWindow) {
    loadShown(solid(400, 300, kShot));
    window->showFullScreen();
    ASSERT_TRUE(spinUntil([&] { return window->isFullScreen(); }, 3000));
    appl->hideApp();
    EXPECT_TRUE(spinUntil([&] { return !window->isVisible(); }, 3000));
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_FALSE(appl->hidesWhenLeavingFullScreen());
    // Shown again, it stays shown: the hide was used up.
    window->show();
    spinFor(100);
    EXPECT_TRUE(window->isVisible());
}

} // namespace
