// Areas and windows chosen on screen: the capture tool driven by real pointer and key events (xdotool),
// the program's own selector, the repeat of the last area, and the tool's refusals and failures.
#include "capture/RegionSelector.h"
#include "core/TempFolder.h"
#include "support/FullDisk.h"
#include "ui/NotificationView.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "CaptureX11Fixture.h"

#include <X11/Xlib.h>

using namespace capturex11;

TEST_F(CaptureX11, AreaCaptureThroughTheToolAndRepeat) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    const QRect client = w->globalRect();
    const QPoint from = client.topLeft() + QPoint(50, 40), to = client.topLeft() + QPoint(350, 240);
    xdotool({"mousemove", QString::number(from.x() - 30), QString::number(from.y() - 30)});
    xdotoolWhenOverlayShows({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1",
                             "mousemove", QString::number(to.x() - 100), QString::number(to.y() - 50),
                             "mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
    const QImage img = captured(CaptureKind::area, WindowBackgroundMode::transparent);
    ASSERT_FALSE(img.isNull());
    const QRect expected(from, to - QPoint(1, 1));
    EXPECT_EQ(img.size(), expected.size());
    ASSERT_TRUE(record.area);
    EXPECT_EQ(*record.area, QRectF(expected));
    EXPECT_EQ(record.window, "Quadrants");
    // Red at the top left of the selection, yellow at the bottom right.
    EXPECT_EQ(at(img, QPoint(5, 5)), red);
    EXPECT_EQ(at(img, QPoint(img.width() - 5, img.height() - 5)), yellow);
    // The temporary file is still there right after the call, and gone a second later.
    const QString file = session.tempFile();
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(QFileInfo(QFileInfo(file).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_TRUE(spinUntil([&] { return !QFileInfo::exists(file); }, 2500));

    // Repeat area: the same rectangle again, taken at once with -R.
    w->move(w->pos() + QPoint(0, 0));
    const QImage again = captured(CaptureKind::repeatArea, WindowBackgroundMode::transparent);
    ASSERT_FALSE(again.isNull());
    EXPECT_EQ(again.size(), expected.size());
    EXPECT_EQ(again.pixel(5, 5), img.pixel(5, 5));
    EXPECT_EQ(again.pixel(again.width() - 5, again.height() - 5),
              img.pixel(img.width() - 5, img.height() - 5));
    EXPECT_EQ(*record.area, QRectF(expected));
}

TEST_F(CaptureX11, EventLoopTurnsWhileTheToolWaitsAndEscapeCancels) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    record.area = QRectF(1, 2, 30, 40);
    // A timer of the GUI thread, as the tray's and the editor's are; it must fire from the main loop, not
    // from a loop nested inside the capture.
    int ticks = 0, nestedTicks = 0;
    QTimer ticker;
    ticker.setInterval(20);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (QThread::currentThread()->loopLevel() > 0) ++nestedTicks;
    });
    ticker.start();
    std::optional<CaptureOutcome> got;
    QObject context;
    QObject::connect(&session, &CaptureSession::finished, &context,
                     [&](const CaptureOutcome& o) { got = o; });

    ASSERT_TRUE(session.start({CaptureKind::area, WindowBackgroundMode::transparent}));
    ASSERT_TRUE(WaitFor::condition([] { return overlayShows() && keysTaken(); },
                                   "the tool's overlay to show and take the keys", 8000));
    EXPECT_EQ(session.state(), CaptureSession::State::selecting);
    const int before = ticks;
    EXPECT_TRUE(WaitFor::condition([&] { return ticks - before >= 10; }, "ten ticks of the GUI thread's timer"))
        << "the GUI thread stood still while the tool waited for the user";
    EXPECT_EQ(nestedTicks, 0);
    EXPECT_FALSE(got);

    xdotool({"key", "Escape"});
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); }, 8000));
    EXPECT_EQ(got->kind, CaptureOutcome::Kind::cancelled) << got->reason.toStdString();
    EXPECT_TRUE(got->screenshot.isNull());
    EXPECT_TRUE(session.isIdle());
    EXPECT_FALSE(QFileInfo::exists(session.tempFile()));
    EXPECT_EQ(Notifier::shared().state(), "hidden");
    // A capture whose output ended without a rectangle forgets the remembered area.
    EXPECT_FALSE(record.area);
}

// The file between the tool and the program: what the screen showed, pixel for pixel, as RGB when opaque.
TEST_F(CaptureX11, ToolFileDecodesToTheScreenPixels) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    QTemporaryDir dir;
    const QString file = dir.filePath("a.png");
    const QRect area(w->globalRect().topLeft() + QPoint(10, 10), QSize(360, 260));
    const auto [status, said] =
        runTool({"-x", QStringLiteral("-R%1,%2,%3,%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()), file});
    ASSERT_EQ(status, 0) << said.toStdString();
    QFile png(file);
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const QByteArray head = png.read(32);
    ASSERT_GE(head.size(), 26);
    EXPECT_EQ(int(head[25]), 2) << "an opaque capture should be stored as RGB";
    const CaptureSession::FileResult read =
        CaptureSession::readToolFile(file, WindowBackgroundMode::transparent, false, {}, {});
    EXPECT_EQ(read.image, WindowServer::grabRect(area));
}

TEST_F(CaptureX11, WindowPickedInTheTool) {
    auto w = showQuadrants(QRect(220, 160, 360, 260), "Picked");
    auto other = showQuadrants(QRect(700, 200, 300, 300), "Other");
    const QPoint target = w->quadrantCentre(2);
    xdotoolWhenOverlayShows(click(target));
    const QImage img = captured(CaptureKind::pickWindow, WindowBackgroundMode::trimmed);
    ASSERT_FALSE(img.isNull());
    const std::optional<QRect> frame = frameOf(*w);
    ASSERT_TRUE(frame);
    // "-o": no shadow margin.
    EXPECT_EQ(img.size(), frame->size());
    EXPECT_EQ(at(img, w->quadrantCentre(2) - frame->topLeft()), blue);
    EXPECT_EQ(record.window, "Picked");
    EXPECT_EQ(record.area, QRectF(*frame));
}

TEST_F(CaptureX11, PickedWindowIsNamedEvenWhenAnotherCoversItsCentre) {
    auto picked = showQuadrants(QRect(200, 150, 400, 300), "Picked");
    auto cover = showQuadrants(QRect(330, 230, 160, 150), "Cover");
    const QPoint target = picked->quadrantCentre(0);
    xdotoolWhenOverlayShows(click(target));
    const QImage img = captured(CaptureKind::pickWindow, WindowBackgroundMode::transparent);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(record.window, "Picked");

    // The window line names the window, also when the area line comes in a later chunk.
    record.window.clear();
    Capturer::OutputState state;
    state.dontRememberArea = true;
    const QRect c = cover->globalRect();
    Capturer::parseCaptureOutput("capture window id 0x" + QByteArray::number(qulonglong(picked->winId()), 16) +
                                     "\n",
                                 state, record);
    Capturer::parseCaptureOutput(QStringLiteral("captured area (%1, %2, %3, %4)\n")
                                     .arg(c.x())
                                     .arg(c.y())
                                     .arg(c.width())
                                     .arg(c.height())
                                     .toUtf8(),
                                 state, record);
    EXPECT_EQ(record.window, "Picked");
}

TEST_F(CaptureX11, OwnSelectorAreaAndEscape) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    const QRect client = w->globalRect();
    const QPoint from = client.topLeft() + QPoint(210, 20), to = client.topLeft() + QPoint(390, 120);
    xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())});
    ASSERT_TRUE(WaitFor::xEventsHandled());
    std::optional<QImage> got;
    std::optional<QRectF> gotRect;
    showRegionSelector(true, [&](const QRectF& rect) {
        Capturer::captureSelectedArea(record, false, rect, [&](const QImage& img, const QRectF& r) {
            got = img;
            gotRect = r;
            return true;
        });
    });
    xdotoolWhenOverlayShows({"mousedown", "1", "mousemove", QString::number(to.x()), QString::number(to.y()),
                             "mouseup", "1"});
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); }, 8000));
    EXPECT_EQ(*gotRect, QRectF(QRect(from, to - QPoint(1, 1))));
    EXPECT_EQ(got->size(), QSize(180, 100));
    EXPECT_EQ(at(*got, QPoint(3, 3)), green);
    EXPECT_EQ(record.area, gotRect);
    EXPECT_TRUE(spinUntil([] { return currentRegionSelector.isNull(); }, 1000));

    bool called = false;
    got.reset();
    showRegionSelector(true, [&](const QRectF& rect) {
        called = true;
        Capturer::captureSelectedArea(record, false, rect, [&](const QImage& img, const QRectF&) {
            got = img;
            return true;
        });
    });
    xdotoolWhenOverlayShows({"key", "Escape"});
    ASSERT_TRUE(spinUntil([&] { return called; }, 8000));
    EXPECT_FALSE(got);
    EXPECT_TRUE(currentRegionSelector.isNull());
}

// The capture tool grabs the desktop once and hands it to its overlay: the area comes from that
// picture, not from a second grab a moment later.
TEST_F(CaptureX11, OwnSelectorCutsTheDesktopItWasGiven) {
    const QRect screen = WindowServer::screens().first().frame;
    QImage given(screen.size(), QImage::Format_ARGB32_Premultiplied);
    given.fill(QColor(200, 0, 200));
    xdotool({"mousemove", "300", "300"});
    ASSERT_TRUE(WaitFor::xEventsHandled());
    std::optional<QImage> got;
    setFrozenDesktop(given, screen);
    showRegionSelector(true, [&](const QRectF& rect) {
        Capturer::captureSelectedArea(record, false, rect, [&](const QImage& img, const QRectF&) {
            got = img;
            return true;
        });
        closeRegionSelector();
    });
    xdotoolWhenOverlayShows({"mousedown", "1", "mousemove", "400", "380", "mouseup", "1"});
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); }, 8000));
    ASSERT_EQ(got->size(), QSize(100, 80));
    EXPECT_EQ(at(*got, QPoint(50, 40)), QColor(200, 0, 200));
}

TEST_F(CaptureX11, LiveOverlayWithoutACompositorShowsTheScreenNotBlack) {
    // The test session runs no compositing manager: a translucent overlay would be black here.
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    const QPoint inGreen = w->globalRect().topLeft() + QPoint(300, 75);
    xdotool({"mousemove", QString::number(inGreen.x()), QString::number(inGreen.y())});
    ASSERT_TRUE(WaitFor::xEventsHandled());
    bool called = false;
    showRegionSelector(false, [&](const QRectF&) {
        called = true;
        closeRegionSelector();
    });
    ASSERT_TRUE(spinUntil([] { return currentRegionSelector && currentRegionSelector->isVisible(); }, 4000));
    ASSERT_TRUE(WaitFor::windowSettled(currentRegionSelector) && WaitFor::painted(currentRegionSelector));
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    // Away from the crosshair guides through the pointer.
    EXPECT_EQ(at(screen, inGreen + QPoint(30, 30)), green);
    xdotool({"key", "Escape"});
    ASSERT_TRUE(spinUntil([&] { return called; }, 8000));
    EXPECT_TRUE(spinUntil([] { return currentRegionSelector.isNull(); }, 1000));
}

// Another program holds the pointer as the overlay opens (its menu, its drag): once it lets go, the overlay
// takes the pointer, so that the presses of the selection reach no window below. A third client's grab
// tells who holds it.
TEST_F(CaptureX11, OwnSelectorTakesThePointerOnceAnotherProgramLetsGo) {
    Display* other = XOpenDisplay(nullptr);
    Display* probe = XOpenDisplay(nullptr);
    ASSERT_TRUE(other && probe);
    const auto grab = [](Display* d) {
        const int status = XGrabPointer(d, DefaultRootWindow(d), False, ButtonPressMask, GrabModeAsync,
                                        GrabModeAsync, None, None, CurrentTime);
        XSync(d, False);
        return status;
    };
    ASSERT_EQ(grab(other), GrabSuccess);
    showRegionSelector(true, [](const QRectF&) { closeRegionSelector(); });
    ASSERT_TRUE(spinUntil([] { return currentRegionSelector && currentRegionSelector->isVisible(); }, 4000));
    // Shown and painted: it has asked for the pointer while the other program held it.
    ASSERT_TRUE(WaitFor::windowSettled(currentRegionSelector) && WaitFor::painted(currentRegionSelector));
    XUngrabPointer(other, CurrentTime);
    XSync(other, False);
    const bool taken = spinUntil([&] {
        const int status = grab(probe);
        if (status == GrabSuccess) {
            XUngrabPointer(probe, CurrentTime);
            XSync(probe, False);
        }
        return status == AlreadyGrabbed;
    });
    closeRegionSelector();
    XCloseDisplay(probe);
    XCloseDisplay(other);

    EXPECT_TRUE(taken) << "the overlay never took the pointer";
    EXPECT_TRUE(spinUntil([] { return currentRegionSelector.isNull(); }, 1000));
}

TEST_F(CaptureX11, RepeatWithoutAreaTellsAndSelectsInstead) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    Settings::shared().setString("custom", "notificationType");
    xdotoolWhenOverlayShows({"key", "Escape"});
    const QImage img = captured(CaptureKind::repeatArea, WindowBackgroundMode::transparent);
    EXPECT_TRUE(img.isNull());
    // The notice came up, and the tool ran an ordinary selection (which Escape ended).
    EXPECT_NE(Notifier::shared().state(), "hidden");
    EXPECT_FALSE(QFileInfo::exists(session.tempFile()));

    // When that selection is made, its area is remembered for the next repeat.
    ASSERT_FALSE(record.area);
    const QPoint from = w->globalRect().topLeft() + QPoint(30, 30), to = from + QPoint(120, 90);
    xdotool({"mousemove", QString::number(from.x() - 20), QString::number(from.y() - 20)});
    xdotoolWhenOverlayShows(drag(from, to));
    const QImage selected = captured(CaptureKind::repeatArea, WindowBackgroundMode::transparent);
    ASSERT_FALSE(selected.isNull());
    EXPECT_EQ(selected.size(), QSize(120, 90));
    EXPECT_EQ(at(selected, QPoint(5, 5)), red);
    EXPECT_EQ(record.area, QRectF(QRect(from, to - QPoint(1, 1))));
}

// The repeat-area line with rectangles the screens do not hold: refused with the usage status and said
// why, never a crash inside the grab.
TEST_F(CaptureX11, ToolRefusesRectanglesOffEveryScreen) {
    QTemporaryDir dir;
    const QString file = dir.filePath("a.png");
    struct Case {
        const char* rect;
        const char* says;
    };
    const Case cases[] = {
        {"-R-2147483648,0,10,10", "outside the range of screen coordinates"},
        {"-R0,-2147483648,10,10", "outside the range of screen coordinates"},
        {"-R20000,20000,10,10", "lies outside every screen"},
        {"-R-500,-500,100,100", "lies outside every screen"},
    };
    for (const Case& c : cases) {
        const auto [status, said] = runTool({"-x", c.rect, file});
        EXPECT_EQ(status, 2) << c.rect << ": " << said.toStdString();
        EXPECT_TRUE(said.contains(c.says)) << c.rect << ": " << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file)) << c.rect;
    }
    // Partly on a screen: captured, the part beyond it black.
    const auto [status, said] = runTool({"-x", "-R-10,0,20,20", file});
    EXPECT_EQ(status, 0) << said.toStdString();
    const QImage img(file);
    ASSERT_EQ(img.size(), QSize(20, 20));
    EXPECT_EQ(at(img, QPoint(2, 10)), QColor(Qt::black));
}

// The installed tool found at a path holding "=" is run as that path.
TEST_F(CaptureX11, ToolAtAPathHoldingAnEqualsSignCaptures) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("opt=glimra"));
    const QString tool = dir.filePath("opt=glimra/glimra-screencapture");
    ASSERT_TRUE(QFile::link(GLIMRA_BINARY_DIR "/glimra-screencapture", tool));
    qputenv("GLIMRA_SCREENCAPTURE", QFile::encodeName(tool));
    const QRect client = w->globalRect();
    record.area = QRectF(client.topLeft() + QPoint(20, 20), QSize(100, 80));
    const QImage img = captured(CaptureKind::repeatArea, WindowBackgroundMode::transparent);
    ASSERT_EQ(img.size(), QSize(100, 80));
    EXPECT_EQ(at(img, QPoint(5, 5)), red);
}

// A full disk under the temporary folder: the tool says it could not write and leaves no file, and the
// area capture and the repeat both end failed with that reason in a notice, not a silent nothing.
TEST_F(CaptureX11, FullTemporaryFolderFailsTheCaptureAndSaysWhy) {
    FullDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(disk.path()));
    const std::optional<QString> folder = TempFolder::path();
    ASSERT_TRUE(folder);
    ASSERT_TRUE(folder->startsWith(disk.path()));
    ASSERT_TRUE(disk.fill());

    const QString direct = disk.filePath("direct.png");
    const auto [status, said] = runTool({"-x", "-R200,150,300,200", direct});
    EXPECT_EQ(status, 4) << said.toStdString();
    EXPECT_TRUE(said.contains("can't write")) << said.toStdString();
    EXPECT_TRUE(said.contains("No space left on device")) << said.toStdString();
    EXPECT_FALSE(QFileInfo::exists(direct));

    const QRect client = w->globalRect();
    const QPoint from = client.topLeft() + QPoint(40, 40), to = from + QPoint(200, 150);
    xdotool({"mousemove", QString::number(from.x() - 20), QString::number(from.y() - 20)});
    xdotoolWhenOverlayShows(drag(from, to));
    const CaptureOutcome area = capture(CaptureKind::area, WindowBackgroundMode::transparent);
    record.area = QRectF(client.topLeft() + QPoint(20, 20), QSize(100, 80));
    Notifier::shared().hideNow();
    const CaptureOutcome repeat = capture(CaptureKind::repeatArea, WindowBackgroundMode::transparent);
    const QString header = Notifier::shared().view() ? Notifier::shared().view()->header()->text() : "";
    const QString message = Notifier::shared().view() ? Notifier::shared().view()->message()->text() : "";
    const QString shown = Notifier::shared().state();
    qputenv("XDG_RUNTIME_DIR", runtime);

    for (const CaptureOutcome* o : {&area, &repeat}) {
        EXPECT_EQ(o->kind, CaptureOutcome::Kind::failed) << o->reason.toStdString();
        EXPECT_TRUE(o->reason.contains("No space left on device")) << o->reason.toStdString();
        EXPECT_TRUE(o->screenshot.isNull());
    }
    EXPECT_NE(shown, "hidden");
    EXPECT_EQ(header, "Area capture failed");
    EXPECT_TRUE(message.startsWith("The capture tool failed: can't write")) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(session.tempFile()));
    Notifier::shared().hideNow();
}
