// The capture engines against the real X server of the test run (Xvfb + openbox): screens, the window
// list, full-screen and front-window captures, the shared-memory grabs, and the desktop picture.
#include "capture/Wallpaper.h"
#include "capture/WindowBackground.h"
#include "platform/XDisplay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "CaptureX11Fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

using namespace capturex11;

namespace {

// Sets the X root pixmap to one colour for the test's lifetime.
class RootPixmap {
public:
    // Makes a pixmap of the root window's size and depth and names it in _XROOTPMAP_ID, the
    // property through which X programs find the desktop picture.
    explicit RootPixmap(QColor color) {
        Display* d = XDisplay::get();
        const Window root = DefaultRootWindow(d);
        const int s = DefaultScreen(d);
        pixmap_ = XCreatePixmap(d, root, DisplayWidth(d, s), DisplayHeight(d, s), DefaultDepth(d, s));
        GC gc = XCreateGC(d, pixmap_, 0, nullptr);
        // Drops the alpha byte and leaves a pixel value of 0xRRGGBB: QColor(10, 120, 130) becomes
        // 0x0a7882.
        XSetForeground(d, gc, color.rgb() & 0xffffff);
        XFillRectangle(d, pixmap_, gc, 0, 0, DisplayWidth(d, s), DisplayHeight(d, s));
        XFreeGC(d, gc);
        // For a 32-bit property Xlib reads its items as longs, and a Pixmap is one, so its address
        // can be passed as it is.
        XChangeProperty(d, root, XInternAtom(d, "_XROOTPMAP_ID", False), XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pixmap_), 1);
        // Waits until the server has done all this, so a capture that follows finds the picture in
        // place.
        XSync(d, False);
    }
    // The property goes first, so that no one can read the id of a pixmap already freed.
    ~RootPixmap() {
        Display* d = XDisplay::get();
        XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_XROOTPMAP_ID", False));
        XFreePixmap(d, pixmap_);
        XSync(d, False);
    }

private:
    Pixmap pixmap_ = 0;
};

} // namespace

TEST_F(CaptureX11, FullScreenShowsScreenPixelsWithCursorAsSet) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    const QPoint redCentre = w->quadrantCentre(0);
    // The pointer is put on the red quadrant, so that its picture would show against one known
    // colour.
    xdotool({"mousemove", QString::number(redCentre.x()), QString::number(redCentre.y())});
    ASSERT_TRUE(WaitFor::xEventsHandled());

    for (const char* setting : {"auto", "exclude", "include"}) {
        Settings::shared().setString(setting, "captureCursor");
        const QImage img = Capturer::fullscreen(record);
        ASSERT_FALSE(img.isNull()) << setting;
        EXPECT_EQ(img.size(), WindowServer::mainScreen()->frame.size());
        const QColor colours[] = {red, green, blue, yellow};
        // Starts at 1 because quadrant 0 has the pointer over it and is looked at separately.
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(at(img, w->quadrantCentre(i)), colours[i]);
        // The pointer's hot spot sits at the red centre; its image lies around it.
        int differing = 0;
        // Looks at 25 by 25 pixels around the hot spot. With "include" more than ten must differ
        // from red, and with the other two settings none may.
        for (int dy = -12; dy <= 12; ++dy)
            for (int dx = -12; dx <= 12; ++dx)
                if (at(img, redCentre + QPoint(dx, dy)) != red) ++differing;
        if (QString(setting) == "include")
            EXPECT_GT(differing, 10) << "the pointer is drawn in";
        else
            EXPECT_EQ(differing, 0) << setting;
        EXPECT_TRUE(record.screen.has_value());
    }
    // The pointer stays out of the later captures of this process.
    Settings::shared().setString("auto", "captureCursor");
    // The front window is noted after the capture, on the main queue.
    ASSERT_TRUE(WaitFor::xEventsHandled());
    EXPECT_EQ(record.window, "Quadrants");
    EXPECT_FALSE(record.app.isEmpty());
}

TEST_F(CaptureX11, FullScreenAndFrontWindowArriveAsSessionOutcomes) {
    auto w = showQuadrants(QRect(200, 150, 400, 300), "Outcome");
    const CaptureOutcome screen = capture(CaptureKind::fullscreen, WindowBackgroundMode::transparent);
    ASSERT_EQ(screen.kind, CaptureOutcome::Kind::captured) << screen.reason.toStdString();
    const ScreenInfo main = *WindowServer::mainScreen();
    EXPECT_EQ(screen.screenshot.image.size(), main.frame.size());
    EXPECT_EQ(screen.screenshot.area, QRectF(main.frame));
    EXPECT_EQ(screen.screenshot.scale, main.scale);
    // The outcome comes first; the front window is named just after it.
    EXPECT_TRUE(screen.screenshot.window.isEmpty());
    // The name reaches the record after the outcome was delivered, so it gets up to a second.
    EXPECT_TRUE(spinUntil([&] { return record.window == "Outcome"; }, 1000));

    const CaptureOutcome window = capture(CaptureKind::window, WindowBackgroundMode::solid);
    ASSERT_EQ(window.kind, CaptureOutcome::Kind::captured) << window.reason.toStdString();
    // A window capture knows its window from the start, so here the name is in the outcome itself.
    EXPECT_EQ(window.screenshot.window, "Outcome");
    EXPECT_TRUE(window.screenshot.backdropApplied);
    // The client area alone is 400 wide, and the capture adds to it what surrounds the window.
    EXPECT_GT(window.screenshot.image.width(), 400);
}

TEST_F(CaptureX11, WindowListHasRealWindowsOnly) {
    auto w = showQuadrants(QRect(300, 200, 320, 240), "Listed");
    const QList<WindowInfo> list = WindowServer::windowList();
    ASSERT_FALSE(list.isEmpty());
    const QList<ScreenInfo> screens = WindowServer::screens();
    bool found = false;
    for (const WindowInfo& info : list) {
        ASSERT_TRUE(info.bounds);
        // Windows of a single pixel and those parked at (-100, -100) are not meant to be in the
        // list.
        EXPECT_GT(info.bounds->width(), 1);
        EXPECT_GT(info.bounds->height(), 1);
        EXPECT_NE(info.bounds->topLeft(), QPoint(-100, -100));
        // The list gives X window ids, so the test's window is matched by its id and not by its
        // title.
        if (info.number == quint32(w->winId())) {
            found = true;
            EXPECT_EQ(info.name, "Listed");
            EXPECT_FALSE(info.owner.isEmpty());
            EXPECT_EQ(info.layer, 0);
            // The frame holds the client area and the decorations.
            EXPECT_TRUE(info.bounds->contains(w->globalRect())) << info.describe().toStdString();
            // Taller than the client area, which shows that the title bar is counted in.
            EXPECT_GT(info.bounds->height(), w->globalRect().height());
            // The description, which these tests print in their messages, leaves the title out.
            EXPECT_FALSE(info.describe().contains("Listed"));
        }
    }
    EXPECT_TRUE(found);
    // Layer 0 holds the ordinary windows. The first of them in the list has to be the one in
    // front.
    const auto firstOrdinary =
        std::find_if(list.begin(), list.end(), [](const WindowInfo& i) { return i.layer == 0; });
    ASSERT_NE(firstOrdinary, list.end());
    EXPECT_EQ(firstOrdinary->number, quint32(w->winId())) << "front to back";
}

TEST_F(CaptureX11, WindowPartlyOffTheScreen) {
    const QRect screen = WindowServer::screens().first().frame;
    // QRect::right() is the last column inside the screen. On a screen 1280 wide it is 1279, so
    // the window would start at 1129 and have 151 columns on the screen.
    auto w = showQuadrants(QRect(screen.right() - 150, 300, 400, 300), "Edge");
    const std::optional<QRect> frame = frameOf(*w);
    ASSERT_TRUE(frame);
    // The test needs a window that hangs over the edge, so it stops if the window manager pushed
    // it back.
    ASSERT_GT(frame->right(), screen.right()) << "the window manager moved the window on screen";

    const QImage img = Capturer::window(record, WindowBackgroundMode::trimmed);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(record.window, "Edge");
    // The trimmed picture is one pixel larger than the frame on each side, which is why the next
    // line adds (1, 1) to the position.
    EXPECT_EQ(img.size(), frame->size() + QSize(2, 2));
    EXPECT_EQ(at(img, w->quadrantCentre(0) - frame->topLeft() + QPoint(1, 1)), red);
    // What lies past the screen's edge is black.
    EXPECT_EQ(img.pixel(img.width() - 3, img.height() / 2), qRgb(0, 0, 0));
    // The grab starts nine columns before the last one: columns 0 to 9 are on the screen and 10 to
    // 19 lie past it.
    const QImage edge = WindowServer::grabRect(QRect(screen.right() - 9, 0, 20, 10));
    ASSERT_EQ(edge.size(), QSize(20, 10));
    // The half on the screen must equal a grab of that half alone.
    EXPECT_EQ(edge.copy(0, 0, 10, 10), WindowServer::grabRect(QRect(screen.right() - 9, 0, 10, 10)));
    EXPECT_EQ(edge.pixel(15, 5), qRgb(0, 0, 0));
}

TEST_F(CaptureX11, GrabsOfChangingSizesKeepOneSharedSegment) {
    // The first grab of a process may take its segment along as the image; the next keeps one.
    WindowServer::grabRect(QRect(0, 0, 64, 64));
    WindowServer::grabRect(QRect(0, 0, 64, 64));
    // Counted after the two grabs above, when the kept segment exists.
    const int before = sharedSegments();
    for (int i = 1; i <= 30; ++i) {
        // Each size is new and larger, from 47 by 35 up to 250 by 180, so a segment left behind
        // for each size would show in the count.
        const QImage img = WindowServer::grabRect(QRect(i, i, 40 + 7 * i, 30 + 5 * i));
        ASSERT_EQ(img.size(), QSize(40 + 7 * i, 30 + 5 * i));
    }
    EXPECT_LE(sharedSegments(), before);
}

// Whole-screen grabs copy out of the one kept segment, or take it as their pixels when there is nothing to
// reuse: each image keeps its own pixels either way, and no segment stays behind once its image goes.
TEST_F(CaptureX11, WholeScreenGrabsKeepTheirOwnPixels) {
    const QRect screen = WindowServer::screens().first().frame;
    // The grabber tells a burst by the time since the last grab (half a second): leaving one is that
    // time passing, so this waits for the clock and nothing else.
    QElapsedTimer sinceGrab;
    // Restarts the clock after each grab, so sinceGrab tells the time since the last one.
    const auto grab = [&] {
        QImage img = WindowServer::grabRect(screen);
        sinceGrab.start();
        return img;
    };
    // 600 ms is past the half second with some room. A failed assertion leaves this lambda only,
    // not the test.
    const auto pastTheBurst = [&] { ASSERT_TRUE(spinUntil([&] { return sinceGrab.elapsed() > 600; }, 5000)); };
    grab();
    WindowServer::prepareGrabs();
    ASSERT_TRUE(WaitFor::condition([] { return sharedSegments() >= 1; }, "a segment made ahead"));
    // The count with one segment made ahead, which the end of the test must come back to.
    const int ready = sharedSegments();
    pastTheBurst();

    auto before = showQuadrants(QRect(100, 100, 200, 160), "Before");
    const QPoint was = before->quadrantCentre(0);
    QImage first = grab();
    // The first window goes before the second comes, so the pictures on the two sides differ in
    // both places.
    before.reset();
    auto after = showQuadrants(QRect(500, 400, 200, 160), "After");
    const QPoint now = after->quadrantCentre(0);
    // A burst: nothing made ahead yet.
    QImage second = grab();
    QImage third = grab();
    pastTheBurst();
    // Taken after a pause, so the grabs inside a burst and the one after it are compared with each
    // other.
    QImage fourth = grab();

    ASSERT_EQ(first.size(), screen.size());
    EXPECT_EQ(first.format(), QImage::Format_ARGB32_Premultiplied);
    // Three later grabs have run by now. Had one of them written into this image's pixels, the new
    // window would show here.
    EXPECT_EQ(at(first, was), red);
    EXPECT_NE(at(first, now), red);
    for (const QImage* later : {&second, &third, &fourth}) {
        ASSERT_EQ(later->size(), screen.size());
        EXPECT_EQ(at(*later, now), red);
        EXPECT_NE(at(*later, was), red);
        // QImage compares pixels, so the three must show the same screen, whichever way each was
        // made.
        EXPECT_EQ(*later, second);
    }
    // Painting into one touches no other.
    first.fill(Qt::white);
    EXPECT_EQ(at(second, now), red);

    // Letting the images go also gives back the segments that they took along as their pixels.
    first = second = third = fourth = QImage();
    // At once the count may be lower than before, since the next segment is made later. The wait
    // below lets it come back.
    EXPECT_LE(sharedSegments(), ready);
    EXPECT_TRUE(WaitFor::condition([&] { return sharedSegments() == ready; }, "the next segment made ahead again"))
        << sharedSegments() << " segments, " << ready << " before";
}

TEST_F(CaptureX11, CaptureSourceRecordFollowsTheWindows) {
    auto w = showQuadrants(QRect(250, 180, 300, 200), "Noted");
    // A point names the window that lies under it, and its screen.
    Capturer::noteWindow(record, QPointF(w->quadrantCentre(3)));
    EXPECT_EQ(record.window, "Noted");
    ASSERT_TRUE(record.screen);
    record.window = "kept";
    // No window has this id, so the name already in the record must stay.
    Capturer::noteWindow(record, quint32(0x7fffffff));
    EXPECT_EQ(record.window, "kept");
    Capturer::noteWindow(record, quint32(w->winId()));
    EXPECT_EQ(record.window, "Noted");
    record.screen.reset();
    // The point is on no screen: the screen stays empty and the last window's name is kept.
    Capturer::noteWindow(record, QPointF(-5000, -5000));
    EXPECT_FALSE(record.screen);
    EXPECT_EQ(record.window, "Noted");
}

TEST_F(CaptureX11, FrontWindowInEveryBackgroundMode) {
    // Lives until the end of the test, because the wallpaper mode reads it as the desktop picture.
    RootPixmap desktop(QColor(10, 120, 130));
    auto w = showQuadrants(QRect(200, 150, 400, 300), "Front");
    const QMargins m = WindowServer::shadowMargins();
    const std::optional<QRect> frame = frameOf(*w);
    ASSERT_TRUE(frame);
    // Each mode puts a different border around the frame, so the expected place is this point
    // moved by that border.
    const QPoint inside = w->quadrantCentre(1) - frame->topLeft(); // green, in frame coordinates

    Settings::shared().setString("#112233", "windowSolidColor");
    // What a mode should give: the picture's size, where the green point lands, the colour in the
    // corner if there is a backdrop, and whether the record says so.
    struct Case {
        WindowBackgroundMode mode;
        QSize size;
        QPoint green;
        std::optional<QColor> corner;
        bool backdrop;
    };
    // The shadow's margins surround the frame in three modes, and trimmed has one pixel instead.
    // With a backdrop the size stays that of the transparent mode, but the window sits six pixels
    // lower.
    const Case cases[] = {
        {WindowBackgroundMode::transparent,
         frame->size().grownBy(m),
         inside + QPoint(m.left(), m.top()),
         {},
         false},
        {WindowBackgroundMode::trimmed, frame->size() + QSize(2, 2), inside + QPoint(1, 1), {}, false},
        {WindowBackgroundMode::solid, frame->size().grownBy(m), inside + QPoint(m.left(), m.top() + 6),
         QColor(0x11, 0x22, 0x33), true},
        {WindowBackgroundMode::wallpaper, frame->size().grownBy(m), inside + QPoint(m.left(), m.top() + 6),
         QColor(10, 120, 130), true},
    };
    for (const Case& c : cases) {
        const QImage img = Capturer::window(record, c.mode);
        ASSERT_FALSE(img.isNull()) << int(c.mode);
        EXPECT_EQ(img.size(), c.size) << int(c.mode);
        EXPECT_EQ(at(img, c.green), green) << int(c.mode);
        // A backdrop fills the picture to its corners and is opaque there. Without one, the corner
        // of the transparent mode is empty.
        if (c.corner) {
            EXPECT_EQ(at(img, QPoint(0, 0)), *c.corner) << int(c.mode);
            EXPECT_EQ(qAlpha(img.pixel(0, 0)), 255);
        } else if (c.mode == WindowBackgroundMode::transparent) {
            EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
            EXPECT_TRUE(isEdgeTransparent(img));
        }
        EXPECT_EQ(record.backdropApplied, c.backdrop) << int(c.mode);
        EXPECT_EQ(record.window, "Front");
    }
}

TEST_F(CaptureX11, SmallFrontWindowIsPassedOver) {
    auto big = showQuadrants(QRect(100, 100, 500, 400), "Big");
    // Shown last, so it is in front. It is 300 high, so its width of 60 alone is enough for it to
    // be passed over.
    auto small = showQuadrants(QRect(150, 150, 60, 300), "Narrow");
    const QImage img = Capturer::window(record, WindowBackgroundMode::transparent);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(record.window, "Big");
}

TEST_F(CaptureX11, WallpaperFromRootPixmapElseDesktopSettings) {
    {
        // Lives only in this block. Its destructor takes the property away, and the second half
        // then finds no root picture.
        RootPixmap desktop(QColor(200, 100, 50));
        const QImage img = getWallpaper(0);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), WindowServer::screens().first().frame.size());
        EXPECT_EQ(at(img, QPoint(10, 10)), QColor(200, 100, 50));
    }
    // No root pixmap: the picture file a Plasma desktop names for the screen, at the file's own size.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(config);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(5, 6, 7));
    ASSERT_TRUE(picture.save(config + "/wall.png"));
    QFile rc(config + "/plasma-org.kde.plasma.desktop-appletsrc");
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
    // The entry ties the picture to a screen through lastScreen=0, which is the screen asked for
    // below.
    rc.write("[Containments][1]\nlastScreen=0\nplugin=org.kde.plasma.folder\n\n"
             "[Containments][1][Wallpaper][org.kde.image][General]\nImage=file://" +
             QFile::encodeName(config) + "/wall.png\n");
    // Closing writes the text out before the lookup reads the file.
    rc.close();
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    const QImage file = getWallpaper(0);
    ASSERT_FALSE(file.isNull());
    // The picture keeps its own 64 by 48 and is not stretched to the screen.
    EXPECT_EQ(file.size(), QSize(64, 48));
    EXPECT_EQ(at(file, QPoint(1, 1)), QColor(5, 6, 7));
    // No entry names screen 7, so there is no picture for it.
    EXPECT_TRUE(getWallpaper(7).isNull());
}

// Two screens: a server of our own with two RandR monitors and an openbox on it, and this binary run
// again there with the child test below.
TEST_F(CaptureX11, FullScreenOfEachOfTwoScreens) {
    // In the child run this test would start a server and a child once more.
    if (qEnvironmentVariableIsSet("GLIMRA_TWO_SCREENS")) GTEST_SKIP();
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
        QStandardPaths::findExecutable("openbox").isEmpty())
        GTEST_SKIP() << "Xvfb or openbox missing";
    QProcess xvfb;
    // With -displayfd 1 the server picks a free display number itself and writes it to its
    // standard output, so two test runs do not clash.
    xvfb.start("Xvfb",
               {"-displayfd", "1", "-screen", "0", "1920x800x24", "-nolisten", "tcp", "+extension", "RANDR"});
    ASSERT_TRUE(xvfb.waitForStarted());
    ASSERT_TRUE(WaitFor::condition([&] { return xvfb.canReadLine(); }, "the two-screen Xvfb to say its display", 10000));
    // The line "5" becomes ":5".
    const QString display = ":" + QString::fromLatin1(xvfb.readLine()).trimmed();
    // A connection of its own, since the program's shared one leads to the first server. It stays
    // open to the end, because an X server can reset when its last client leaves, and the monitors
    // would be lost.
    Display* d = XOpenDisplay(display.toLatin1().constData());
    ASSERT_NE(d, nullptr);
    const Window root = DefaultRootWindow(d);
    XRRScreenResources* res = XRRGetScreenResources(d, root);
    // 1280 and 640 together fill the server's width of 1920. The two sizes differ, so a capture of
    // the wrong screen is noticed by its size.
    const int widths[2] = {1280, 640}, heights[2] = {800, 480}, xs[2] = {0, 1280};
    for (int i = 0; i < 2; ++i) {
        // The first monitor takes over the output, so the automatic whole-screen monitor goes away.
        XRRMonitorInfo* monitor = XRRAllocateMonitor(d, i == 0 ? 1 : 0);
        if (i == 0) monitor->outputs[0] = res->outputs[0];
        monitor->name = XInternAtom(d, i == 0 ? "LEFT" : "RIGHT", False);
        monitor->x = xs[i];
        monitor->width = widths[i];
        monitor->height = heights[i];
        // The physical size in millimetres: 1280 / 4 is 320, four pixels to the millimetre, or
        // about 102 dots per inch.
        monitor->mwidth = widths[i] / 4;
        monitor->mheight = heights[i] / 4;
        monitor->primary = i == 0;
        XRRSetMonitor(d, root, monitor);
        XFree(monitor);
    }
    XRRFreeScreenResources(res);
    // The monitors must be in place before the window manager and the child read the layout.
    XSync(d, False);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    QProcess wm;
    wm.setProcessEnvironment(env);
    wm.start("openbox", {"--sm-disable"});
    // A window manager sets this property on the root window once it runs, so its presence is the
    // sign to go on.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    EXPECT_TRUE(WaitFor::condition(
        [&] {
            Atom type;
            int format;
            unsigned long n, after;
            unsigned char* data = nullptr;
            // The call succeeds even when the property is missing. Then n is 0, and the wait goes
            // on.
            XGetWindowProperty(d, root, check, 0, 1, False, AnyPropertyType, &type, &format, &n, &after,
                               &data);
            if (data) XFree(data);
            return n > 0;
        },
        "openbox to manage the two-screen server", 10000));

    QProcess child;
    // The same variable switches the child test on and this one off.
    env.insert("GLIMRA_TWO_SCREENS", "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CaptureX11.TwoScreensChild"});
    ASSERT_TRUE(child.waitForFinished(90000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // A run in which the test was skipped or not found also exits with 0, so the text has to say
    // that one test passed.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();

    wm.kill();
    wm.waitForFinished();
    // Closed while the server still runs: Xlib ends the whole process when it finds its connection
    // broken.
    XCloseDisplay(d);
    xvfb.kill();
    xvfb.waitForFinished();
}

TEST_F(CaptureX11, TwoScreensChild) {
    if (!qEnvironmentVariableIsSet("GLIMRA_TWO_SCREENS")) GTEST_SKIP() << "runs inside the two-screen test";
    const QList<ScreenInfo> screens = WindowServer::screens();
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(screens[0].frame, QRect(0, 0, 1280, 800));
    EXPECT_EQ(screens[1].frame, QRect(1280, 0, 640, 480));

    auto left = showQuadrants(QRect(300, 200, 400, 300), "Left");
    auto right = showQuadrants(QRect(1400, 100, 300, 240), "Right");
    ASSERT_TRUE(screens[1].frame.contains(right->globalRect())) << "the window manager moved the window";
    // A screen's index in the list, the window on it, and a place for the pointer on that screen
    // but away from the window.
    struct Case {
        int screen;
        Quadrants* window;
        QPoint pointer;
    };
    const Case cases[] = {{0, left.get(), QPoint(100, 700)}, {1, right.get(), QPoint(1800, 450)}};
    for (const Case& c : cases) {
        xdotool({"mousemove", QString::number(c.pointer.x()), QString::number(c.pointer.y())});
        ASSERT_TRUE(WaitFor::xEventsHandled());
        // No screen is passed: the one under the pointer is taken.
        const QImage img = Capturer::fullscreen(record);
        ASSERT_EQ(img.size(), screens[c.screen].frame.size()) << c.screen;
        // The picture starts at its screen's corner, so this is taken off global positions. The
        // pointer at (1800, 450) is at (520, 450) in the second picture.
        const QPoint origin = screens[c.screen].frame.topLeft();
        EXPECT_EQ(at(img, c.window->quadrantCentre(0) - origin), red) << c.screen;
        EXPECT_EQ(at(img, c.window->quadrantCentre(3) - origin), yellow) << c.screen;
        ASSERT_TRUE(record.screen);
        EXPECT_EQ(record.screen->frame, screens[c.screen].frame);

        // With the screen named and the pointer left out, the picture must be the same to the
        // pixel.
        const QImage direct = Capturer::fullscreen14(record, false, screens[c.screen]);
        EXPECT_EQ(direct, img) << c.screen;
    }

    // The pointer, now on the second screen, is drawn in at its place there.
    const QPoint origin = screens[1].frame.topLeft();
    const QImage with = Capturer::fullscreen14(record, true, screens[1]);
    const QImage without = Capturer::fullscreen14(record, false, screens[1]);
    int differing = 0;
    // The square around (520, 450) reaches down to row 462, still inside the 480 rows of this
    // screen.
    for (int dy = -12; dy <= 12; ++dy)
        for (int dx = -12; dx <= 12; ++dx)
            if (with.pixel(cases[1].pointer - origin + QPoint(dx, dy)) !=
                without.pixel(cases[1].pointer - origin + QPoint(dx, dy)))
                ++differing;
    EXPECT_GT(differing, 10);
    EXPECT_EQ(at(with, right->quadrantCentre(0) - origin), red);

    // An area dragged on the second screen through the tool comes back in global coordinates.
    const QPoint from = right->globalRect().topLeft() + QPoint(20, 20);
    const QPoint to = right->globalRect().topLeft() + QPoint(250, 200);
    xdotool({"mousemove", QString::number(from.x() - 10), QString::number(from.y() - 10)});
    // Set up before the capture starts, because captured() comes back only when the capture has
    // ended.
    xdotoolWhenOverlayShows(drag(from, to));
    const QImage area = captured(CaptureKind::area, WindowBackgroundMode::transparent);
    ASSERT_FALSE(area.isNull());
    // A QRect made of two corners includes both, and the column and row where the button is
    // released do not count. From 20 to 250 and from 20 to 200 gives 230 by 180.
    const QRect expected(from, to - QPoint(1, 1));
    EXPECT_EQ(record.area, QRectF(expected));
    EXPECT_EQ(area.size(), expected.size());
    EXPECT_EQ(at(area, QPoint(5, 5)), red);
    // Near the far corner: (225, 175) in the picture is (245, 195) in the window, well inside the
    // yellow quadrant.
    EXPECT_EQ(at(area, QPoint(area.width() - 5, area.height() - 5)), yellow);
}

TEST_F(CaptureX11, TranslucentWindowsGiveWayToOpaqueOnesAndFullScreen) {
    auto opaque = showQuadrants(QRect(200, 150, 800, 500), "Opaque");
    auto glass = showQuadrants(QRect(300, 200, 600, 400), "Glass");
    // Glass stays in front of the other window but no longer hides what is behind it.
    glass->setWindowOpacity(0.5);
    ASSERT_TRUE(WaitFor::xEventsHandled());
    // Noting the front window skips the translucent one and names the opaque one below it.
    Capturer::noteFrontmostWindow(record);
    EXPECT_EQ(record.window, "Opaque");

    // A translucent front window is captured as the whole screen.
    const QImage img = Capturer::window(record, WindowBackgroundMode::transparent);
    // Capturing does not fall back on the opaque window in the same way.
    EXPECT_EQ(img.size(), WindowServer::mainScreen()->frame.size());
}

TEST_F(CaptureX11, NoWindowEndsFailedWithTheReason) {
    // A window left open would be captured and spoil the test, so this is checked first.
    for (const WindowInfo& w : WindowServer::windowList())
        ASSERT_NE(w.layer, 0) << "an ordinary window is open: " << w.describe().toStdString();
    Capturer::WindowMiss miss = Capturer::WindowMiss::none;
    EXPECT_TRUE(Capturer::window(record, WindowBackgroundMode::solid, &miss).isNull());
    // The reason comes back beside the null image, and the session below turns it into the words
    // for the user.
    EXPECT_EQ(miss, Capturer::WindowMiss::noWindow);
    const CaptureOutcome outcome = capture(CaptureKind::window, WindowBackgroundMode::solid);
    EXPECT_EQ(outcome.kind, CaptureOutcome::Kind::failed);
    EXPECT_EQ(outcome.reason, "No windows are present, try taking a fullscreen screenshot instead");
}

// With no root picture, the desktop's picture file goes behind the window. Finding it may wait on the
// desktop's settings tool (here one that takes over a second to answer); the GUI thread keeps running
// meanwhile.
TEST_F(CaptureX11, WallpaperFileIsFoundAndDecodedOffTheGuiThread) {
    QTemporaryDir dir;
    QImage wall(64, 64, QImage::Format_RGB32);
    wall.fill(QColor(200, 40, 90));
    ASSERT_TRUE(wall.save(dir.filePath("wall.png")));
    QFile tool(dir.filePath("gsettings"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    // Prints the address in single quotes, the way gsettings prints a string, after a wait of 1.2
    // seconds.
    tool.write(QString("#!/bin/sh\nsleep 1.2\necho \"'file://%1'\"\n").arg(dir.filePath("wall.png")).toUtf8());
    tool.close();
    tool.setPermissions(tool.permissions() | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH"), desktop = qgetenv("XDG_CURRENT_DESKTOP");
    // The folder goes to the front of the search path, so the script is found before an installed
    // gsettings.
    qputenv("PATH", dir.path().toUtf8() + ":" + path);
    qunsetenv("XDG_CURRENT_DESKTOP");
    auto w = showQuadrants(QRect(200, 150, 400, 300), "OverTheDesktop");

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // restart() returns the time since the last tick, so the longest stretch in which the
        // event loop did not run is what remains.
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    sinceTick.start();
    ticker.start(10);
    const CaptureOutcome outcome = capture(CaptureKind::window, WindowBackgroundMode::wallpaper);
    ticker.stop();
    // Put back before the checks, so that a failed one does not leave the changed search path to
    // later tests.
    qputenv("PATH", path);
    if (!desktop.isEmpty()) qputenv("XDG_CURRENT_DESKTOP", desktop);

    ASSERT_EQ(outcome.kind, CaptureOutcome::Kind::captured) << outcome.reason.toStdString();
    const QImage& img = outcome.screenshot.image;
    EXPECT_TRUE(outcome.screenshot.backdropApplied);
    EXPECT_EQ(img.pixelColor(1, 1), QColor(200, 40, 90)); // the picture file, behind the shadow
    // A GUI thread that waited for the script would show a gap of at least 1200 ms. The limit of
    // 1000 is below that and far above the 10 ms tick.
    EXPECT_LT(longestGap, 1000) << "the GUI thread waited for the desktop's settings tool";
}
