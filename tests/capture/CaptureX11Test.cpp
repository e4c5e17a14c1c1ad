// The capture engines against the real X server of the test run (Xvfb + openbox): screens, the window
// list, full-screen, front-window and area captures, the capture tool driven by real pointer and key
// events (xdotool), the own selector, and the desktop picture.
#include "capture/CaptureSession.h"
#include "capture/Capturer.h"
#include "capture/RegionSelector.h"
#include "capture/Wallpaper.h"
#include "capture/WindowBackground.h"
#include "core/Settings.h"
#include "core/TempFolder.h"
#include "platform/TerminationSignals.h"
#include "platform/WindowServer.h"
#include "platform/XDisplay.h"
#include "support/FullDisk.h"
#include "support/ScreenFixtures.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <unistd.h>

namespace {

using namespace ScreenFixtures;

// Blocks until xdotool has exited, so on return the input events are sent, but the windows may not
// have handled them yet. Tests that move the pointer before a grab follow this with
// WaitFor::xEventsHandled. The exit status is dropped, so a failed call shows up only in later
// expectations.
void xdotool(const QStringList& args) {
    QProcess::execute("xdotool", args);
}

// QColor built from a QRgb ignores the alpha byte, so this compares colours only. Tests that care
// about transparency read qAlpha(img.pixel(...)) instead.
QColor at(const QImage& img, QPoint p) {
    return QColor(img.pixel(p));
}

// The process has ended (gone, or a zombie nobody has reaped yet).
bool processEnded(qint64 pid) {
    // The proc entry vanishes once the process has been reaped, so a failed open counts as ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    // The line reads like "812 (name) S 700 ...", and the name may itself hold spaces or brackets.
    // Searching for the last bracket finds the true end of the name, and the state letter stands
    // two characters after it.
    const qsizetype close = text.lastIndexOf(')');
    // Text without a closing bracket gives false, so an unreadable state counts as still running
    // and the callers keep waiting until their timeout.
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

// The running children of a process named like the capture tool (the kernel keeps 15 characters).
QList<qint64> toolChildrenOf(qint64 parent) {
    QList<qint64> out;
    // The result is a snapshot: processes can start or end while the loop runs. That is why a stat
    // file that no longer opens is skipped below instead of failing the scan.
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // Drops the entries that are not processes, such as ".", ".." and "self".
        if (!number) continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        // Cut after the name, the fields start at the state: for "812 (glimra-screenca) S 700 ..."
        // rest[0] is "S" and rest[1] is the parent, "700".
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        // "glimra-screencapture" has 20 characters, so its kernel name ends after
        // "glimra-screenca". Zombies are left out, so a tool that has ended but is not reaped yet
        // does not disturb tests that compare the whole list.
        if (text.mid(open + 1, close - open - 1) == "glimra-screenca" && rest.size() > 1 &&
            rest[1].toLongLong() == parent && rest[0] != "Z")
            out << pid;
    }
    return out;
}

// Runs the capture tool and gives its exit status (-1 when it did not end normally) and its error text.
std::pair<int, QString> runTool(const QStringList& args) {
    QProcess tool;
    tool.start(GLIMRA_BINARY_DIR "/glimra-screencapture", args);
    // This wait does not turn the test's own event loop, so windows of this process neither
    // repaint nor answer while the tool runs. It suits tool calls that finish without the user;
    // captures that need a drag or a key go through the session.
    if (!tool.waitForFinished(15000)) {
        tool.kill();
        // Waiting again after the kill reaps the process, so that no running tool is left behind
        // when the QProcess object goes.
        tool.waitForFinished();
        return {-1, "did not end"};
    }
    // After a crash the exit code means nothing, so -1 stands in for it and cannot be mistaken for
    // one of the statuses 0, 2 and 4 that the tests expect.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromLocal8Bit(tool.readAllStandardError())};
}

// Each test gets a fresh fixture object, so the record starts without a remembered area or window
// name and the session starts idle. Settings, environment variables and the shared Notifier belong
// to the process and do outlive a test, which is why SetUp resets some of them and several tests
// restore what they change.
class CaptureX11 : public testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and gtest then leaves out the test body, so no test has to
        // check for the X server itself.
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        // Set again before every test, which also undoes the path that the test with the "="
        // folder puts there.
        qputenv("GLIMRA_SCREENCAPTURE", GLIMRA_BINARY_DIR "/glimra-screencapture");
        // A notice an earlier capture left on screen would be in this one's pixels.
        Notifier::shared().hideNow();
        // Lets the hidden notice really leave the screen before a test grabs it.
        EXPECT_TRUE(WaitFor::xEventsHandled());
    }
    // Runs one capture through the session and turns the event loop until its outcome.
    CaptureOutcome capture(CaptureKind kind, WindowBackgroundMode mode) {
        // Declared before the context object, so that it is destroyed after it. The connection
        // made below ends with the context, and a late outcome can then not write into a variable
        // that is gone.
        std::optional<CaptureOutcome> got;
        QObject context;
        // Connected before start, so an outcome that arrives while start is still running is
        // caught too.
        QObject::connect(&session, &CaptureSession::finished, &context,
                         [&](const CaptureOutcome& o) { got = o; });
        // A refused start is turned into a failed outcome at once instead of waiting 20 seconds
        // for a signal. Tests see the reason "refused" in their failure text.
        if (!session.start({kind, mode})) return CaptureOutcome::failed("refused", {});
        if (!spinUntil([&] { return got.has_value(); }, 20000))
            return CaptureOutcome::failed("no outcome", {});
        return *got;
    }
    QImage captured(CaptureKind kind, WindowBackgroundMode mode) {
        const CaptureOutcome outcome = capture(kind, mode);
        // Only a failed outcome counts as an error here. A cancelled capture passes through with a
        // null image, which lets a test end a selection with Escape and check for isNull.
        EXPECT_NE(outcome.kind, CaptureOutcome::Kind::failed) << outcome.reason.toStdString();
        return outcome.screenshot.image;
    }
    // Must stay above the session: members are built in the order of declaration, and the session
    // is constructed from this record. Destruction runs the other way, so the record outlives the
    // session as well.
    LastCapture record;
    CaptureSession session{record};
};

// Sets the X root pixmap to one colour for the test's lifetime.
class RootPixmap {
public:
    explicit RootPixmap(QColor color) {
        Display* d = XDisplay::get();
        const Window root = DefaultRootWindow(d);
        const int s = DefaultScreen(d);
        // As large as the whole X screen and of the root window's depth, so that it can stand for
        // a desktop picture set by a wallpaper program.
        pixmap_ = XCreatePixmap(d, root, DisplayWidth(d, s), DisplayHeight(d, s), DefaultDepth(d, s));
        GC gc = XCreateGC(d, pixmap_, 0, nullptr);
        // QColor::rgb carries 0xff in its top byte, which is no part of a 24-bit pixel. QColor(10,
        // 120, 130) is 0xff0a7882 and becomes 0x0a7882.
        XSetForeground(d, gc, color.rgb() & 0xffffff);
        XFillRectangle(d, pixmap_, gc, 0, 0, DisplayWidth(d, s), DisplayHeight(d, s));
        XFreeGC(d, gc);
        // Xlib expects the data of a format 32 property as an array of long. A Pixmap id has that
        // size, so the address of the member can be passed as it is, with a count of one.
        XChangeProperty(d, root, XInternAtom(d, "_XROOTPMAP_ID", False), XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pixmap_), 1);
        // Pushes the requests out and waits until the server has carried them out, so that the
        // property and the painted pixels are there for whatever reads them next, over this
        // connection or another.
        XSync(d, False);
    }
    ~RootPixmap() {
        Display* d = XDisplay::get();
        // The property goes before the pixmap is freed; the other way round, a reader could pick
        // up the id of a pixmap that no longer exists.
        XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_XROOTPMAP_ID", False));
        XFreePixmap(d, pixmap_);
        XSync(d, False);
    }

private:
    // Owned by this object: created in the constructor, freed in the destructor, and named by the
    // root window's property in between.
    Pixmap pixmap_ = 0;
};

} // namespace

// Calls Capturer directly, without the session or the tool. The pointer is parked in the middle of
// the red quadrant, so that quadrant tells whether the pointer was drawn, while the other three
// check the plain screen pixels.
TEST_F(CaptureX11, FullScreenShowsScreenPixelsWithCursorAsSet) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    const QPoint redCentre = w->quadrantCentre(0);
    xdotool({"mousemove", QString::number(redCentre.x()), QString::number(redCentre.y())});
    ASSERT_TRUE(WaitFor::xEventsHandled());

    for (const char* setting : {"auto", "exclude", "include"}) {
        Settings::shared().setString(setting, "captureCursor");
        const QImage img = Capturer::fullscreen(record);
        ASSERT_FALSE(img.isNull()) << setting;
        EXPECT_EQ(img.size(), WindowServer::mainScreen()->frame.size());
        const QColor colours[] = {red, green, blue, yellow};
        // Starts at 1 because quadrant 0 holds the pointer, whose image may cover its centre when
        // the setting is "include".
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(at(img, w->quadrantCentre(i)), colours[i]);
        // The pointer's hot spot sits at the red centre; its image lies around it.
        int differing = 0;
        // Looks at a square of 25 by 25 pixels around the pointer and counts the ones that are not
        // red. Without a pointer the count has to be exactly 0; with one, more than 10 is enough,
        // so the test does not depend on the cursor theme's shape.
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

// Runs both kinds through the session, so the checks cover what the outcome carries: image, area,
// scale, window name and backdrop flag. The record is filled on its own schedule, and the two can
// differ for a moment.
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
    // The screenshot in the outcome stays without a name; the record gets it a little later, so
    // this has to be waited for.
    EXPECT_TRUE(spinUntil([&] { return record.window == "Outcome"; }, 1000));

    const CaptureOutcome window = capture(CaptureKind::window, WindowBackgroundMode::solid);
    ASSERT_EQ(window.kind, CaptureOutcome::Kind::captured) << window.reason.toStdString();
    EXPECT_EQ(window.screenshot.window, "Outcome");
    EXPECT_TRUE(window.screenshot.backdropApplied);
    // The client area alone is 400 pixels wide, so a wider image shows that the frame or a margin
    // around it was included.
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
        EXPECT_GT(info.bounds->width(), 1);
        EXPECT_GT(info.bounds->height(), 1);
        EXPECT_NE(info.bounds->topLeft(), QPoint(-100, -100));
        // The list identifies a window by its client window id, the one Qt reports, although the
        // bounds it gives are those of the whole frame.
        if (info.number == quint32(w->winId())) {
            found = true;
            EXPECT_EQ(info.name, "Listed");
            EXPECT_FALSE(info.owner.isEmpty());
            EXPECT_EQ(info.layer, 0);
            // The frame holds the client area and the decorations.
            EXPECT_TRUE(info.bounds->contains(w->globalRect())) << info.describe().toStdString();
            // Strictly taller than the client area, so at least part of the window manager's
            // decoration is counted in.
            EXPECT_GT(info.bounds->height(), w->globalRect().height());
            // The description leaves out the window's title, which can hold private text, so that
            // it can be printed in messages such as the one above.
            EXPECT_FALSE(info.describe().contains("Listed"));
        }
    }
    EXPECT_TRUE(found);
    // The list runs from front to back, with windows of other layers possibly mixed in. The first
    // entry of layer 0 is therefore the front ordinary window, and here that must be the one just
    // shown.
    const auto firstOrdinary =
        std::find_if(list.begin(), list.end(), [](const WindowInfo& i) { return i.layer == 0; });
    ASSERT_NE(firstOrdinary, list.end());
    EXPECT_EQ(firstOrdinary->number, quint32(w->winId())) << "front to back";
}

TEST_F(CaptureX11, WindowPartlyOffTheScreen) {
    const QRect screen = WindowServer::screens().first().frame;
    // right() is the last column on the screen, so a 400 pixel wide window that starts 150 columns
    // before it has 151 columns on the screen and 249 past the edge.
    auto w = showQuadrants(QRect(screen.right() - 150, 300, 400, 300), "Edge");
    std::optional<QRect> frame;
    for (const WindowInfo& info : WindowServer::windowList())
        if (info.number == quint32(w->winId())) frame = info.bounds;
    ASSERT_TRUE(frame);
    // A window manager may pull windows back onto the screen. Without an overhang the checks for
    // black below would test nothing, so the test stops here in that case.
    ASSERT_GT(frame->right(), screen.right()) << "the window manager moved the window on screen";

    const QImage img = Capturer::window(record, WindowBackgroundMode::trimmed);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(record.window, "Edge");
    // The trimmed mode leaves a border of one pixel on every side, hence two more in width and
    // height, and an offset of (1, 1) for each point taken from the frame.
    EXPECT_EQ(img.size(), frame->size() + QSize(2, 2));
    EXPECT_EQ(at(img, w->quadrantCentre(0) - frame->topLeft() + QPoint(1, 1)), red);
    // What lies past the screen's edge is black.
    EXPECT_EQ(img.pixel(img.width() - 3, img.height() / 2), qRgb(0, 0, 0));
    // Of the 20 columns, 0 to 9 lie on the screen (right - 9 up to right) and 10 to 19 beyond it.
    // The first half must equal an ordinary grab of the same place, and column 15 must be black.
    const QImage edge = WindowServer::grabRect(QRect(screen.right() - 9, 0, 20, 10));
    ASSERT_EQ(edge.size(), QSize(20, 10));
    EXPECT_EQ(edge.copy(0, 0, 10, 10), WindowServer::grabRect(QRect(screen.right() - 9, 0, 10, 10)));
    EXPECT_EQ(edge.pixel(15, 5), qRgb(0, 0, 0));
}

// Shared-memory segments mapped into this process.
int sharedSegments() {
    // A System V segment appears in the maps file as a line holding "SYSV" for every place it is
    // mapped, so counting the word counts the mappings. An unreadable file gives -1, which no real
    // count can be.
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly)) return -1;
    return int(maps.readAll().count("SYSV"));
}

TEST_F(CaptureX11, GrabsOfChangingSizesKeepOneSharedSegment) {
    // A first grab sets up the segment that grabs keep between calls; otherwise the count taken
    // next could be one too low and the comparison at the end would fail.
    WindowServer::grabRect(QRect(0, 0, 64, 64));
    const int before = sharedSegments();
    for (int i = 1; i <= 30; ++i) {
        // The sizes grow from 47 by 35 to 250 by 180, so a segment may have to be replaced by a
        // larger one along the way. The old one must then be released, or the count at the end
        // would rise.
        const QImage img = WindowServer::grabRect(QRect(i, i, 40 + 7 * i, 30 + 5 * i));
        ASSERT_EQ(img.size(), QSize(40 + 7 * i, 30 + 5 * i));
    }
    EXPECT_LE(sharedSegments(), before);
}

// A grab of the whole screen takes the shared segment itself as its pixels, grabs in a burst copy out of
// one: each image keeps its own pixels either way, and no segment stays behind once its image goes.
TEST_F(CaptureX11, WholeScreenGrabsKeepTheirOwnPixels) {
    const QRect screen = WindowServer::screens().first().frame;
    WindowServer::grabRect(screen);
    WindowServer::prepareGrabs();
    // Gives the segment for the next whole-screen grab time to be made. The count taken after this
    // wait is the resting state that the end of the test has to return to.
    spinFor(2500);
    const int ready = sharedSegments();
    ASSERT_GE(ready, 1) << "no segment made ahead";

    // The first window stands in one place for the first grab and is gone before the second window
    // appears elsewhere. Each image can so be told by which of the two places is red in it, and
    // pixels overwritten by a later grab would show.
    auto before = showQuadrants(QRect(100, 100, 200, 160), "Before");
    const QPoint was = before->quadrantCentre(0);
    QImage first = WindowServer::grabRect(screen);
    before.reset();
    auto after = showQuadrants(QRect(500, 400, 200, 160), "After");
    const QPoint now = after->quadrantCentre(0);
    // A burst: nothing made ahead yet.
    QImage second = WindowServer::grabRect(screen);
    QImage third = WindowServer::grabRect(screen);
    // The second and third grab came straight after one another; this pause lets a segment be made
    // ahead again, so that the fourth grab takes the other path than the burst did.
    spinFor(2500);
    QImage fourth = WindowServer::grabRect(screen);

    ASSERT_EQ(first.size(), screen.size());
    EXPECT_EQ(first.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(at(first, was), red);
    EXPECT_NE(at(first, now), red);
    for (const QImage* later : {&second, &third, &fourth}) {
        ASSERT_EQ(later->size(), screen.size());
        EXPECT_EQ(at(*later, now), red);
        EXPECT_NE(at(*later, was), red);
        // The screen has not changed since the second grab, so whichever way the pixels were
        // obtained, the images must be equal in every pixel.
        EXPECT_EQ(*later, second);
    }
    // Painting into one touches no other.
    first.fill(Qt::white);
    EXPECT_EQ(at(second, now), red);

    // Drops the last reference to each image's pixels. An image that used a shared segment as its
    // buffer must let go of it now, so the number of mappings may not stay above the resting
    // count.
    first = second = third = fourth = QImage();
    EXPECT_LE(sharedSegments(), ready);
    spinFor(2500);
    EXPECT_EQ(sharedSegments(), ready) << "the next segment is made ahead again";
}

// Checks the three ways to note a window: by a point, by a window id that matches, and by ids or
// points that match nothing. In the last case the earlier name has to stay, so a missed lookup
// does not wipe what is known.
TEST_F(CaptureX11, CaptureSourceRecordFollowsTheWindows) {
    auto w = showQuadrants(QRect(250, 180, 300, 200), "Noted");
    Capturer::noteWindow(record, QPointF(w->quadrantCentre(3)));
    EXPECT_EQ(record.window, "Noted");
    ASSERT_TRUE(record.screen);
    record.window = "kept";
    // An id that no listed window has. The name was set to "kept" just before, so either a cleared
    // or a newly found name would show.
    Capturer::noteWindow(record, quint32(0x7fffffff));
    EXPECT_EQ(record.window, "kept");
    Capturer::noteWindow(record, quint32(w->winId()));
    EXPECT_EQ(record.window, "Noted");
    // Emptied first, so the check below can tell that a point outside the screens leaves the
    // screen unset instead of keeping an older one.
    record.screen.reset();
    Capturer::noteWindow(record, QPointF(-5000, -5000));
    EXPECT_FALSE(record.screen);
    EXPECT_EQ(record.window, "Noted");
}

TEST_F(CaptureX11, FrontWindowInEveryBackgroundMode) {
    // Gives the wallpaper mode a known desktop colour. It lives until the end of the test, so all
    // four modes run over the same root picture.
    RootPixmap desktop(QColor(10, 120, 130));
    auto w = showQuadrants(QRect(200, 150, 400, 300), "Front");
    const QMargins m = WindowServer::shadowMargins();
    std::optional<QRect> frame;
    for (const WindowInfo& info : WindowServer::windowList())
        if (info.number == quint32(w->winId())) frame = info.bounds;
    ASSERT_TRUE(frame);
    // Taken relative to the frame, because the captured image starts at the frame plus the mode's
    // margin and not at the client area.
    const QPoint inside = w->quadrantCentre(1) - frame->topLeft(); // green, in frame coordinates

    Settings::shared().setString("#112233", "windowSolidColor");
    // What one mode has to give: the image size, a point that must be green, the opaque colour of
    // the top left corner if one is expected, and whether a backdrop is noted in the record.
    struct Case {
        WindowBackgroundMode mode;
        QSize size;
        QPoint green;
        std::optional<QColor> corner;
        bool backdrop;
    };
    // Three modes grow the frame by the shadow margins, while trimmed adds one pixel per side. The
    // two with a backdrop look for green 6 pixels lower than transparent does; the point lies in
    // the middle of a quadrant, far from its edges.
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
        if (c.corner) {
            EXPECT_EQ(at(img, QPoint(0, 0)), *c.corner) << int(c.mode);
            EXPECT_EQ(qAlpha(img.pixel(0, 0)), 255);
        } else if (c.mode == WindowBackgroundMode::transparent) {
            // Without a backdrop the shadow margin must fade out completely, so the corner has
            // alpha 0 and the whole edge is checked for transparency. The trimmed mode has no
            // corner expectation.
            EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
            EXPECT_TRUE(isEdgeTransparent(img));
        }
        EXPECT_EQ(record.backdropApplied, c.backdrop) << int(c.mode);
        EXPECT_EQ(record.window, "Front");
    }
}

// The narrow window is shown last and lies in front, yet at 60 pixels wide it is too small to
// count as the front window. The capture has to move on to the next one behind it instead of
// failing.
TEST_F(CaptureX11, SmallFrontWindowIsPassedOver) {
    auto big = showQuadrants(QRect(100, 100, 500, 400), "Big");
    auto small = showQuadrants(QRect(150, 150, 60, 300), "Narrow");
    const QImage img = Capturer::window(record, WindowBackgroundMode::transparent);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(record.window, "Big");
}

TEST_F(CaptureX11, AreaCaptureThroughTheToolAndRepeat) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    const QRect client = w->globalRect();
    const QPoint from = client.topLeft() + QPoint(50, 40), to = client.topLeft() + QPoint(350, 240);
    // Parks the pointer at (20, 10) in the client area, away from the start of the drag, so the
    // selection has to begin where the button goes down and not where the pointer was when the
    // overlay came up.
    xdotool({"mousemove", QString::number(from.x() - 30), QString::number(from.y() - 30)});
    // Only arranged here: the events are sent once the overlay is on the screen, while captured
    // below turns the event loop. Asking for it after captured would be too late, since that call
    // returns only with the outcome. The pauses let the overlay see each step, and the halfway
    // move makes it a real drag.
    xdotoolWhenOverlayShows({"mousemove",
                             QString::number(from.x()),
                             QString::number(from.y()),
                             "sleep",
                             "0.2",
                             "mousedown",
                             "1",
                             "sleep",
                             "0.1",
                             "mousemove",
                             QString::number(to.x() - 100),
                             QString::number(to.y() - 50),
                             "sleep",
                             "0.1",
                             "mousemove",
                             QString::number(to.x()),
                             QString::number(to.y()),
                             "sleep",
                             "0.2",
                             "mouseup",
                             "1"});
    const QImage img = captured(CaptureKind::area, WindowBackgroundMode::transparent);
    ASSERT_FALSE(img.isNull());
    // The column and row under the release point are not part of the selection. From (50, 40) to
    // (350, 240) gives 300 by 200 pixels, and since QRect's corner constructor includes both
    // corners, the second one is moved back by (1, 1).
    const QRect expected(from, to - QPoint(1, 1));
    EXPECT_EQ(img.size(), expected.size());
    ASSERT_TRUE(record.area);
    EXPECT_EQ(*record.area, QRectF(expected));
    EXPECT_EQ(record.window, "Quadrants");
    // Red at the top left of the selection, yellow at the bottom right.
    EXPECT_EQ(at(img, QPoint(5, 5)), red);
    // The window is split at (200, 150), and the selection reaches from the red quadrant across
    // the middle into the yellow one. Two corners therefore prove both its place and its
    // orientation.
    EXPECT_EQ(at(img, QPoint(img.width() - 5, img.height() - 5)), yellow);
    // The temporary file is still there right after the call, and gone a second later.
    const QString file = session.tempFile();
    EXPECT_TRUE(QFileInfo::exists(file));
    // The folder around the file must not be readable for the group or others, because the file
    // holds a picture of the user's screen.
    EXPECT_EQ(QFileInfo(QFileInfo(file).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_TRUE(spinUntil([&] { return !QFileInfo::exists(file); }, 2500));

    // Repeat area: the same rectangle again, taken at once with -R.
    w->move(w->pos() + QPoint(0, 0));
    // Needs no pointer events: the rectangle comes from the record that the first capture filled.
    // Equal corner pixels show that the same place was taken.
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
    // Any remembered area will do; it is here so that the end of the test can see it being
    // forgotten.
    record.area = QRectF(1, 2, 30, 40);
    // A timer of the GUI thread, as the tray's and the editor's are; it must fire from the main loop, not
    // from a loop nested inside the capture.
    int ticks = 0, nestedTicks = 0;
    QTimer ticker;
    ticker.setInterval(20);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        // The test body runs outside any QEventLoop::exec, so a level above 0 during a tick means
        // that the capture started a loop of its own and this timer fired from inside it.
        if (QThread::currentThread()->loopLevel() > 0) ++nestedTicks;
    });
    ticker.start();
    std::optional<CaptureOutcome> got;
    QObject context;
    QObject::connect(&session, &CaptureSession::finished, &context,
                     [&](const CaptureOutcome& o) { got = o; });

    ASSERT_TRUE(session.start({CaptureKind::area, WindowBackgroundMode::transparent}));
    ASSERT_TRUE(spinUntil(overlayShows, 8000));
    EXPECT_EQ(session.state(), CaptureSession::State::selecting);
    const int before = ticks;
    spinFor(500);
    // Half a second at 20 ms allows about 25 ticks. Asking for 10 leaves room for a slow machine
    // but still catches a blocked thread, which would give next to none.
    EXPECT_GE(ticks - before, 10) << "the GUI thread stood still while the tool waited for the user";
    EXPECT_EQ(nestedTicks, 0);
    EXPECT_FALSE(got);

    xdotool({"key", "Escape"});
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); }, 8000));
    // Escape is the user's choice and no error: the outcome is cancelled, there is no image, no
    // file stays behind and no notice comes up. The session must also be idle again, ready for
    // another start.
    EXPECT_EQ(got->kind, CaptureOutcome::Kind::cancelled) << got->reason.toStdString();
    EXPECT_TRUE(got->screenshot.isNull());
    EXPECT_TRUE(session.isIdle());
    EXPECT_FALSE(QFileInfo::exists(session.tempFile()));
    EXPECT_EQ(Notifier::shared().state(), "hidden");
    // A capture whose output ended without a rectangle forgets the remembered area.
    EXPECT_FALSE(record.area);
}

// The session's end, and the application's, end the tool and its overlay at once.
TEST_F(CaptureX11, DestroyedSessionEndsTheTool) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    // A session of the test's own, because the fixture's one lives until after the test body and
    // could not be destroyed while its tool is waiting.
    auto own = std::make_unique<CaptureSession>(record);
    ASSERT_TRUE(own->start({CaptureKind::area, WindowBackgroundMode::transparent}));
    ASSERT_TRUE(spinUntil(overlayShows, 8000));
    // Read before the session goes, since the pid is the only way left to watch the tool
    // afterwards.
    const qint64 pid = own->toolPid();
    ASSERT_GT(pid, 0);
    own.reset();
    const bool ended = spinUntil([pid] { return processEnded(pid); }, 3000);
    // Ends a tool that outlived its session, so that its overlay does not cover the screen for the
    // tests that follow. The result was stored first, so the failure is still reported.
    if (!ended) ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(spinUntil([] { return !overlayShows(); }, 3000));
}

TEST_F(CaptureX11, SigtermDuringACaptureQuitsWithoutWaitingForTheUser) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    // Without this the default action of SIGTERM would end the whole test program. With it the
    // signal becomes an ordinary quit of the application, which is what exec below returns from.
    TerminationSignals::quitApplicationOnSignal();
    std::optional<CaptureOutcome> got;
    QObject context;
    QObject::connect(&session, &CaptureSession::finished, &context,
                     [&](const CaptureOutcome& o) { got = o; });
    ASSERT_TRUE(session.start({CaptureKind::area, WindowBackgroundMode::transparent}));
    const qint64 pid = session.toolPid();
    ASSERT_GT(pid, 0);
    // SIGTERM once the tool waits for the user, as a logout sends it.
    QTimer poll;
    poll.setInterval(50);
    // Sends the signal only after the overlay is visible, so the quit meets a capture that is
    // truly waiting for the user. Stopping the timer first makes sure that the signal is sent
    // once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!overlayShows()) return;
        poll.stop();
        ::kill(::getpid(), SIGTERM);
    });
    poll.start();
    QTimer giveUp;
    giveUp.setSingleShot(true);
    // A quit that never comes would leave exec running for good. After 15 seconds this ends it
    // with 7, which the comparison with 0 then reports as a failure.
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    giveUp.start(15000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the application waited for the capture";
    giveUp.stop();
    // The outcome must have been delivered by the time exec returned: no loop has been turned
    // since, so nothing could have brought it later.
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, CaptureOutcome::Kind::cancelled);
    const bool ended = spinUntil([pid] { return processEnded(pid); }, 3000);
    if (!ended) ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(ended) << "the tool outlived the application's quit";
    EXPECT_TRUE(spinUntil([] { return !overlayShows(); }, 3000));
}

TEST_F(CaptureX11, ToolEndsWithTheProgramThatStartedIt) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    QTemporaryDir dir;
    // A parent that starts the tool, tells its pid, and ends when its own input ends.
    QProcess parent;
    // With sh -c, the arguments after the script become $0 and $1, here the tool and its output
    // file, so paths need no quoting inside the script. The tool runs in the background, "echo $!"
    // prints its pid, and "read line" keeps the shell alive until its input closes.
    parent.start("sh", {"-c", "\"$0\" -x -i \"$1\" & echo $!; read line",
                        qEnvironmentVariable("GLIMRA_SCREENCAPTURE"), dir.filePath("a.png")});
    ASSERT_TRUE(parent.waitForStarted());
    ASSERT_TRUE(spinUntil([&] { return parent.canReadLine(); }, 5000));
    const qint64 pid = parent.readLine().trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(spinUntil(overlayShows, 8000));

    // The shell's read now meets the end of its input and the shell exits. The tool gets no signal
    // from the test, so it has to notice by itself that its parent is gone.
    parent.closeWriteChannel();
    ASSERT_TRUE(parent.waitForFinished(5000));
    const bool ended = spinUntil([pid] { return processEnded(pid); }, 5000);
    if (!ended) ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(ended) << "the tool and its overlay outlived the program that started it";
    EXPECT_TRUE(spinUntil([] { return !overlayShows(); }, 3000));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.png")));
}

// The standby tool waits without reading or covering the screen, serves the next capture with the
// pixels a started tool gives, is replaced after it, and ends with the session.
TEST_F(CaptureX11, StandbyToolServesTheNextCaptureAndIsReplacedAfterIt) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    // Built by hand so that the end of the test can destroy it and watch the second standby tool
    // go with it.
    auto own = std::make_unique<CaptureSession>(record);
    own->keepToolReady(true);
    ASSERT_TRUE(spinUntil([&] { return own->standbyPid() > 0; }, 5000));
    const qint64 first = own->standbyPid();
    spinFor(500);
    EXPECT_FALSE(overlayShows()) << "the standby tool showed an overlay before it was asked";
    // Compares the whole list, so a second tool started alongside the first would fail the test
    // too.
    EXPECT_EQ(toolChildrenOf(::getpid()), QList<qint64>{first});

    const QRect area(w->globalRect().topLeft() + QPoint(20, 20), QSize(300, 200));
    record.area = QRectF(area);
    std::optional<CaptureOutcome> got;
    QObject context;
    QObject::connect(own.get(), &CaptureSession::finished, &context, [&](const CaptureOutcome& o) { got = o; });
    ASSERT_TRUE(own->start({CaptureKind::repeatArea, WindowBackgroundMode::transparent}));
    EXPECT_EQ(own->toolPid(), first) << "the capture started a tool of its own";
    // The waiting tool has become the working one, so for now nobody stands by. The replacement is
    // expected after the capture.
    EXPECT_EQ(own->standbyPid(), 0);
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); }, 10000));
    ASSERT_EQ(got->kind, CaptureOutcome::Kind::captured) << got->reason.toStdString();
    const QImage img = got->screenshot.image;
    EXPECT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
    // The window has not changed in between, so the image that went through the tool's file must
    // equal a direct grab of the same rectangle, pixel for pixel.
    EXPECT_EQ(img, WindowServer::grabRect(area)) << "the tool's file did not give back the screen's pixels";
    EXPECT_EQ(got->screenshot.area, QRectF(area));

    // Both conditions are needed: a pid of 0 means no tool yet, and the first pid would mean that
    // the used tool was kept.
    ASSERT_TRUE(spinUntil([&] { return own->standbyPid() > 0 && own->standbyPid() != first; }, 5000));
    EXPECT_TRUE(spinUntil([first] { return processEnded(first); }, 3000));
    const qint64 second = own->standbyPid();
    EXPECT_EQ(toolChildrenOf(::getpid()), QList<qint64>{second});

    // Switched off, or the session gone: nothing waits any more.
    own.reset();
    const bool ended = spinUntil([second] { return processEnded(second); }, 3000);
    if (!ended) ::kill(pid_t(second), SIGKILL);
    EXPECT_TRUE(ended) << "the standby tool outlived its session";
}

// A waiting standby tool ends when the program that started it ends without a word (a crash: its input
// stays open here), and leaves quietly when its input ends.
TEST_F(CaptureX11, StandbyToolEndsWithTheProgramThatStartedIt) {
    const QString tool = qEnvironmentVariable("GLIMRA_SCREENCAPTURE");
    // Shared by both cases: reads the tool's pid from the shell, checks that it waits, calls end
    // and expects the tool to go. An ASSERT inside a lambda leaves only the lambda, so the second
    // case still runs if the first one fails; the name in each message tells them apart.
    const auto waitsThenEnds = [](QProcess& starter, const std::function<void()>& end, const char* name) {
        ASSERT_TRUE(starter.waitForStarted()) << name;
        ASSERT_TRUE(spinUntil([&] { return starter.canReadLine(); }, 5000)) << name;
        const qint64 pid = starter.readLine().trimmed().toLongLong();
        ASSERT_GT(pid, 0) << name;
        spinFor(300);
        EXPECT_FALSE(processEnded(pid)) << name << ": the standby tool did not wait";
        end();
        const bool ended = spinUntil([pid] { return processEnded(pid); }, 5000);
        if (!ended) ::kill(pid_t(pid), SIGKILL);
        EXPECT_TRUE(ended) << name << ": the standby tool kept waiting";
        EXPECT_FALSE(overlayShows()) << name;
    };

    QProcess parent;
    // $! after a pipeline is the pid of its last command, the tool. The sleep holds the tool's
    // input open for 20 seconds, longer than the 5 seconds allowed below, so the end of the input
    // cannot be what ends the tool in time; the shell's exit has to be.
    parent.start("sh", {"-c", "sleep 20 | \"$0\" --standby & echo $!; read line", tool});
    waitsThenEnds(parent, [&] { parent.closeWriteChannel(); }, "parent ends");
    parent.waitForFinished(3000);

    QProcess feeder;
    // A shell without job control gives background commands /dev/null as input, so the real input
    // is first copied to descriptor 3 for the inner read. When the test closes its end, that read
    // returns, the pipe to the tool closes and the tool meets the end of its input. "wait" keeps
    // the shell alive, so the parent's exit plays no part.
    feeder.start("sh", {"-c", "exec 3<&0; (read line <&3) | \"$0\" --standby & echo $!; wait", tool});
    waitsThenEnds(feeder, [&] { feeder.closeWriteChannel(); }, "input ends");
    feeder.waitForFinished(3000);
    EXPECT_EQ(feeder.exitStatus(), QProcess::NormalExit);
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
    // A PNG starts with an 8-byte signature, then 4 bytes of length, 4 of chunk type, 4 each of
    // width and height, and the bit depth at offset 24. The colour type follows at offset 25,
    // where 2 means RGB without alpha.
    EXPECT_EQ(int(head[25]), 2) << "an opaque capture should be stored as RGB";
    // Reads the file through the session's own reader and not with a plain QImage load, so the
    // check covers writing and reading together.
    const CaptureSession::FileResult read =
        CaptureSession::readToolFile(file, WindowBackgroundMode::transparent, false, {}, {});
    EXPECT_EQ(read.image, WindowServer::grabRect(area));
}

TEST_F(CaptureX11, WindowPickedInTheTool) {
    auto w = showQuadrants(QRect(220, 160, 360, 260), "Picked");
    auto other = showQuadrants(QRect(700, 200, 300, 300), "Other");
    // The target window was shown first and is not the front one, so a tool that simply took the
    // front window would return "Other" and fail.
    const QPoint target = w->quadrantCentre(2);
    xdotoolWhenOverlayShows({"mousemove", QString::number(target.x()), QString::number(target.y()), "sleep",
                             "0.3", "click", "1"});
    const QImage img = captured(CaptureKind::pickWindow, WindowBackgroundMode::trimmed);
    ASSERT_FALSE(img.isNull());
    std::optional<QRect> frame;
    for (const WindowInfo& info : WindowServer::windowList())
        if (info.number == quint32(w->winId())) frame = info.bounds;
    ASSERT_TRUE(frame);
    // "-o": no shadow margin.
    EXPECT_EQ(img.size(), frame->size());
    // The image starts exactly at the frame, so this point needs no offset, unlike in the trimmed
    // capture of the front window.
    EXPECT_EQ(at(img, w->quadrantCentre(2) - frame->topLeft()), blue);
    EXPECT_EQ(record.window, "Picked");
    EXPECT_EQ(record.area, QRectF(*frame));
}

TEST_F(CaptureX11, PickedWindowIsNamedEvenWhenAnotherCoversItsCentre) {
    auto picked = showQuadrants(QRect(200, 150, 400, 300), "Picked");
    // The picked window's centre, about (400, 300), lies under this one, which covers 330 to 489
    // across and 230 to 379 down. The click at about (300, 225) still hits the picked window, so
    // naming it by the middle of its area would give the wrong title.
    auto cover = showQuadrants(QRect(330, 230, 160, 150), "Cover");
    const QPoint target = picked->quadrantCentre(0);
    xdotoolWhenOverlayShows({"mousemove", QString::number(target.x()), QString::number(target.y()), "sleep",
                             "0.3", "click", "1"});
    const QImage img = captured(CaptureKind::pickWindow, WindowBackgroundMode::transparent);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(record.window, "Picked");

    // The window line names the window, also when the area line comes in a later chunk.
    record.window.clear();
    Capturer::OutputState state;
    state.dontRememberArea = true;
    const QRect c = cover->globalRect();
    // Feeds the parser the tool's two lines as separate chunks. The first names the picked window
    // by its id; the second gives the rectangle of the covering one, which would lead to "Cover"
    // if it replaced the name. The shared state object carries over what the first chunk settled.
    Capturer::parseCaptureOutput(
        "capture window id 0x" + QByteArray::number(qulonglong(picked->winId()), 16) + "\n", state, record);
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
    // Both points lie in the green quadrant, which reaches from x 200 to 399 and from y 0 to 149
    // in the client area. The drag spans 180 by 100 pixels.
    const QPoint from = client.topLeft() + QPoint(210, 20), to = client.topLeft() + QPoint(390, 120);
    xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())});
    ASSERT_TRUE(WaitFor::xEventsHandled());
    std::optional<QImage> got;
    std::optional<QRectF> gotRect;
    // Here the selector runs inside the test process and no tool is started. The rectangle goes
    // from the selector's callback to captureSelectedArea, which hands image and rectangle to the
    // inner callback.
    showRegionSelector(true, [&](const QRectF& rect) {
        Capturer::captureSelectedArea(record, false, rect, [&](const QImage& img, const QRectF& r) {
            got = img;
            gotRect = r;
            return true;
        });
    });
    xdotoolWhenOverlayShows({"mousedown", "1", "sleep", "0.1", "mousemove", QString::number(to.x()),
                             QString::number(to.y()), "sleep", "0.2", "mouseup", "1"});
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); }, 8000));
    EXPECT_EQ(*gotRect, QRectF(QRect(from, to - QPoint(1, 1))));
    EXPECT_EQ(got->size(), QSize(180, 100));
    EXPECT_EQ(at(*got, QPoint(3, 3)), green);
    EXPECT_EQ(record.area, gotRect);
    EXPECT_TRUE(spinUntil([] { return currentRegionSelector.isNull(); }, 1000));

    bool called = false;
    got.reset();
    // On Escape the outer callback still runs, so that its owner learns that the selection is
    // over, but captureSelectedArea does not reach the inner callback and no image arrives.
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
    // A colour that is nowhere on the real screen in this test, so finding it in the result proves
    // that the image was cut from the given picture.
    given.fill(QColor(200, 0, 200));
    xdotool({"mousemove", "300", "300"});
    ASSERT_TRUE(WaitFor::xEventsHandled());
    std::optional<QImage> got;
    // Handed over before the selector is shown, so that the overlay starts with this picture.
    setFrozenDesktop(given, screen);
    showRegionSelector(true, [&](const QRectF& rect) {
        Capturer::captureSelectedArea(record, false, rect, [&](const QImage& img, const QRectF&) {
            got = img;
            return true;
        });
        closeRegionSelector();
    });
    xdotoolWhenOverlayShows(
        {"mousedown", "1", "sleep", "0.1", "mousemove", "400", "380", "sleep", "0.2", "mouseup", "1"});
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); }, 8000));
    // The pointer went down at (300, 300) and up at (400, 380), and the release point is left out,
    // which gives 100 by 80.
    ASSERT_EQ(got->size(), QSize(100, 80));
    EXPECT_EQ(at(*got, QPoint(50, 40)), QColor(200, 0, 200));
}

TEST_F(CaptureX11, LiveOverlayWithoutACompositorShowsTheScreenNotBlack) {
    // The test session runs no compositing manager: a translucent overlay would be black here.
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    // The centre of the green quadrant, (300, 75) in a window of 400 by 300. The sample taken 30
    // pixels right and down of it is still well inside the green.
    const QPoint inGreen = w->globalRect().topLeft() + QPoint(300, 75);
    xdotool({"mousemove", QString::number(inGreen.x()), QString::number(inGreen.y())});
    ASSERT_TRUE(WaitFor::xEventsHandled());
    bool called = false;
    showRegionSelector(false, [&](const QRectF&) {
        called = true;
        closeRegionSelector();
    });
    ASSERT_TRUE(spinUntil([] { return currentRegionSelector && currentRegionSelector->isVisible(); }, 4000));
    // Being visible is not enough: the overlay must have reached its final place and drawn itself,
    // or the grab could show the screen from before it.
    ASSERT_TRUE(WaitFor::windowSettled(currentRegionSelector) && WaitFor::painted(currentRegionSelector));
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    // Away from the crosshair guides through the pointer.
    EXPECT_EQ(at(screen, inGreen + QPoint(30, 30)), green);
    xdotool({"key", "Escape"});
    ASSERT_TRUE(spinUntil([&] { return called; }, 8000));
    EXPECT_TRUE(spinUntil([] { return currentRegionSelector.isNull(); }, 1000));
}

TEST_F(CaptureX11, WallpaperFromRootPixmapElseDesktopSettings) {
    {
        // The inner block ends this object, and with it the root property, before the second half
        // of the test looks for a picture file.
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
    // Two groups are needed: the first ties containment 1 to screen 0, the second names the
    // picture of that same containment. The lookup has to join them by the number.
    rc.write("[Containments][1]\nlastScreen=0\nplugin=org.kde.plasma.folder\n\n"
             "[Containments][1][Wallpaper][org.kde.image][General]\nImage=file://" +
             QFile::encodeName(config) + "/wall.png\n");
    rc.close();
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    const QImage file = getWallpaper(0);
    ASSERT_FALSE(file.isNull());
    EXPECT_EQ(file.size(), QSize(64, 48));
    EXPECT_EQ(at(file, QPoint(1, 1)), QColor(5, 6, 7));
    // No containment in the file has screen 7 as its last screen, so the answer is a null image
    // and not the picture of some other screen.
    EXPECT_TRUE(getWallpaper(7).isNull());
}

// Two screens: a server of our own with two RandR monitors and an openbox on it, and this binary run
// again there with the child test below.
TEST_F(CaptureX11, FullScreenOfEachOfTwoScreens) {
    // The variable marks the run inside the second server. It keeps that run from starting another
    // server and yet another copy of itself.
    if (qEnvironmentVariableIsSet("GLIMRA_TWO_SCREENS")) GTEST_SKIP();
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
        QStandardPaths::findExecutable("openbox").isEmpty())
        GTEST_SKIP() << "Xvfb or openbox missing";
    QProcess xvfb;
    // With -displayfd the server picks a free display number itself and writes it to the given
    // descriptor, here its standard output, once it is ready. The line therefore gives the name to
    // connect to and also tells that connecting will work.
    xvfb.start("Xvfb",
               {"-displayfd", "1", "-screen", "0", "1920x800x24", "-nolisten", "tcp", "+extension", "RANDR"});
    ASSERT_TRUE(xvfb.waitForStarted());
    ASSERT_TRUE(spinUntil([&] { return xvfb.canReadLine(); }, 10000));
    const QString display = ":" + QString::fromLatin1(xvfb.readLine()).trimmed();
    // Stays open until the window manager has ended. An X server by default resets itself when its
    // last client leaves, and this connection prevents that between the setup and the child's
    // start.
    Display* d = XOpenDisplay(display.toLatin1().constData());
    ASSERT_NE(d, nullptr);
    const Window root = DefaultRootWindow(d);
    XRRScreenResources* res = XRRGetScreenResources(d, root);
    // The two monitors stand side by side and fill the width of 1920. The right one is only 480
    // high, so the part of the screen below it belongs to no monitor.
    const int widths[2] = {1280, 640}, heights[2] = {800, 480}, xs[2] = {0, 1280};
    for (int i = 0; i < 2; ++i) {
        // The first monitor takes over the output, so the automatic whole-screen monitor goes away.
        XRRMonitorInfo* monitor = XRRAllocateMonitor(d, i == 0 ? 1 : 0);
        if (i == 0) monitor->outputs[0] = res->outputs[0];
        monitor->name = XInternAtom(d, i == 0 ? "LEFT" : "RIGHT", False);
        monitor->x = xs[i];
        monitor->width = widths[i];
        monitor->height = heights[i];
        monitor->mwidth = widths[i] / 4;
        monitor->mheight = heights[i] / 4;
        monitor->primary = i == 0;
        XRRSetMonitor(d, root, monitor);
        XFree(monitor);
    }
    XRRFreeScreenResources(res);
    XSync(d, False);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    QProcess wm;
    wm.setProcessEnvironment(env);
    wm.start("openbox", {"--sm-disable"});
    // A window manager that follows the desktop standard sets this property on the root window, so
    // its presence shows that openbox has taken over and will place the child's windows.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    EXPECT_TRUE(spinUntil(
        [&] {
            Atom type;
            int format;
            unsigned long n, after;
            unsigned char* data = nullptr;
            XGetWindowProperty(d, root, check, 0, 1, False, AnyPropertyType, &type, &format, &n, &after,
                               &data);
            if (data) XFree(data);
            return n > 0;
        },
        10000));

    QProcess child;
    env.insert("GLIMRA_TWO_SCREENS", "1");
    // Makes the child use the X11 platform plugin whatever the surrounding environment asks for,
    // since it has to open its windows on the new server.
    env.insert("QT_QPA_PLATFORM", "xcb");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CaptureX11.TwoScreensChild"});
    ASSERT_TRUE(child.waitForFinished(90000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code alone is not enough: gtest also exits with 0 when a filter matches nothing or
    // the test was skipped. The count of one passed test proves that the child test really ran.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();

    wm.kill();
    wm.waitForFinished();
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
    // The screen's index, the window shown on it, and where to park the pointer. The window
    // pointers are borrowed; left and right own the windows and outlive the cases.
    struct Case {
        int screen;
        Quadrants* window;
        QPoint pointer;
    };
    // The pointer decides which screen gets captured, so each position lies on the wanted screen
    // but away from the window whose colours are checked.
    const Case cases[] = {{0, left.get(), QPoint(100, 700)}, {1, right.get(), QPoint(1800, 450)}};
    for (const Case& c : cases) {
        xdotool({"mousemove", QString::number(c.pointer.x()), QString::number(c.pointer.y())});
        ASSERT_TRUE(WaitFor::xEventsHandled());
        const QImage img = Capturer::fullscreen(record);
        ASSERT_EQ(img.size(), screens[c.screen].frame.size()) << c.screen;
        // The image starts at the screen's corner, not at that of the whole desktop, so global
        // points are moved by this origin: on the second screen x 1400 becomes 120.
        const QPoint origin = screens[c.screen].frame.topLeft();
        EXPECT_EQ(at(img, c.window->quadrantCentre(0) - origin), red) << c.screen;
        EXPECT_EQ(at(img, c.window->quadrantCentre(3) - origin), yellow) << c.screen;
        ASSERT_TRUE(record.screen);
        EXPECT_EQ(record.screen->frame, screens[c.screen].frame);

        // Takes the screen as an argument and leaves the pointer out. It must give the same pixels
        // as the call that found the screen by the pointer.
        const QImage direct = Capturer::fullscreen14(record, false, screens[c.screen]);
        EXPECT_EQ(direct, img) << c.screen;
    }

    // The pointer, now on the second screen, is drawn in at its place there.
    const QPoint origin = screens[1].frame.topLeft();
    // The same screen with and without the pointer, so that the difference is the pointer alone
    // and the background under it does not matter. Its place in the image is (1800, 450) less
    // (1280, 0), which is (520, 450), and the square around it still fits into the height of 480.
    const QImage with = Capturer::fullscreen14(record, true, screens[1]);
    const QImage without = Capturer::fullscreen14(record, false, screens[1]);
    int differing = 0;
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
    xdotoolWhenOverlayShows({"mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.2",
                             "mousedown", "1", "sleep", "0.1", "mousemove", QString::number(to.x()),
                             QString::number(to.y()), "sleep", "0.2", "mouseup", "1"});
    const QImage area = captured(CaptureKind::area, WindowBackgroundMode::transparent);
    ASSERT_FALSE(area.isNull());
    const QRect expected(from, to - QPoint(1, 1));
    EXPECT_EQ(record.area, QRectF(expected));
    EXPECT_EQ(area.size(), expected.size());
    EXPECT_EQ(at(area, QPoint(5, 5)), red);
    EXPECT_EQ(at(area, QPoint(area.width() - 5, area.height() - 5)), yellow);
}

TEST_F(CaptureX11, TranslucentWindowsGiveWayToOpaqueOnesAndFullScreen) {
    auto opaque = showQuadrants(QRect(200, 150, 800, 500), "Opaque");
    // Shown second, so it lies in front of the opaque window and would be the front window if its
    // opacity were not looked at.
    auto glass = showQuadrants(QRect(300, 200, 600, 400), "Glass");
    glass->setWindowOpacity(0.5);
    ASSERT_TRUE(WaitFor::xEventsHandled());
    Capturer::noteFrontmostWindow(record);
    EXPECT_EQ(record.window, "Opaque");

    // A translucent front window is captured as the whole screen.
    const QImage img = Capturer::window(record, WindowBackgroundMode::transparent);
    EXPECT_EQ(img.size(), WindowServer::mainScreen()->frame.size());
}

TEST_F(CaptureX11, NoWindowEndsFailedWithTheReason) {
    // A window left open by another test would make the capture succeed, so this is checked first
    // and names the culprit.
    for (const WindowInfo& w : WindowServer::windowList())
        ASSERT_NE(w.layer, 0) << "an ordinary window is open: " << w.describe().toStdString();
    // Tells why no image came back, which a null image alone cannot. The session turns the same
    // cause into the sentence checked at the end.
    Capturer::WindowMiss miss = Capturer::WindowMiss::none;
    EXPECT_TRUE(Capturer::window(record, WindowBackgroundMode::solid, &miss).isNull());
    EXPECT_EQ(miss, Capturer::WindowMiss::noWindow);
    const CaptureOutcome outcome = capture(CaptureKind::window, WindowBackgroundMode::solid);
    EXPECT_EQ(outcome.kind, CaptureOutcome::Kind::failed);
    EXPECT_EQ(outcome.reason, "No windows are present, try taking a fullscreen screenshot instead");
}

TEST_F(CaptureX11, RepeatWithoutAreaTellsAndSelectsInstead) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    Settings::shared().setString("custom", "notificationType");
    // Arranged before the capture, because the selection it has to end opens only while captured
    // is running.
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
    xdotoolWhenOverlayShows({"mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.2",
                             "mousedown", "1", "sleep", "0.1", "mousemove", QString::number(to.x()),
                             QString::number(to.y()), "sleep", "0.2", "mouseup", "1"});
    const QImage selected = captured(CaptureKind::repeatArea, WindowBackgroundMode::transparent);
    ASSERT_FALSE(selected.isNull());
    // The release point lies 120 and 90 pixels from the start, and since its own column and row
    // are left out, that is also the size.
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
    // -2147483648 is the smallest 32-bit integer, so it reads as a number but is refused by its
    // range. The other two cases are ordinary coordinates that touch no screen, which has its own
    // message.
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
    // Columns 0 to 9 of the image lie left of the screen and the rest on it. The image keeps the
    // size that was asked for, and the sample at x 2 falls into the black part.
    ASSERT_EQ(img.size(), QSize(20, 20));
    EXPECT_EQ(at(img, QPoint(2, 10)), QColor(Qt::black));
}

// The installed tool found at a path holding "=" is run as that path.
TEST_F(CaptureX11, ToolAtAPathHoldingAnEqualsSignCaptures) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("opt=glimra"));
    const QString tool = dir.filePath("opt=glimra/glimra-screencapture");
    // A link is enough, since it is the path that matters here and not the file behind it.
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
    // Asked for and checked while the disk still has room, so that what fails later is the writing
    // of the picture, and so that the captures really use the full disk.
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
    xdotoolWhenOverlayShows({"mousemove", QString::number(from.x()), QString::number(from.y()), "sleep",
                             "0.2", "mousedown", "1", "sleep", "0.1", "mousemove", QString::number(to.x()),
                             QString::number(to.y()), "sleep", "0.2", "mouseup", "1"});
    const CaptureOutcome area = capture(CaptureKind::area, WindowBackgroundMode::transparent);
    // Set by hand, so the second capture has an area to repeat whatever the failed one left in the
    // record.
    record.area = QRectF(client.topLeft() + QPoint(20, 20), QSize(100, 80));
    // Removes the notice of the first failure, so that the texts read below belong to the repeat.
    Notifier::shared().hideNow();
    const CaptureOutcome repeat = capture(CaptureKind::repeatArea, WindowBackgroundMode::transparent);
    const QString header = Notifier::shared().view() ? Notifier::shared().view()->header()->text() : "";
    const QString message = Notifier::shared().view() ? Notifier::shared().view()->message()->text() : "";
    const QString shown = Notifier::shared().state();
    // The texts are copied and the variable is put back before anything is checked, so the results
    // no longer depend on the full disk.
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

// The program itself, as a logout meets it: SIGTERM while its area capture waits for the user ends the
// program and its capture tool at once, without anyone pressing Escape.
TEST_F(CaptureX11, SigtermToTheProgramEndsItsAreaCapture) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkdir("run");
    // A runtime folder has to belong to its user alone, and Qt checks its permissions, so group
    // and others get no access.
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The program gets folders of its own for everything it stores, so it starts with default
    // settings and leaves the real user's files alone.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    // The test's own path to the tool would hide whether the program finds the tool by itself.
    env.remove("GLIMRA_SCREENCAPTURE");
    env.remove("QT_QPA_PLATFORM");
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(GLIMRA_BINARY_DIR "/glimra", {});
    ASSERT_TRUE(app.waitForStarted(5000));
    const qint64 appPid = app.processId();

    // A standby tool waits from the launch on, before any capture is asked for, and serves the first.
    ASSERT_TRUE(spinUntil([&] { return !toolChildrenOf(appPid).isEmpty(); }, 10000)) << "no standby tool";
    const QList<qint64> standby = toolChildrenOf(appPid);
    EXPECT_FALSE(overlayShows());

    // The area hotkey (Ctrl+Shift+2) once the program has grabbed it.
    const bool overlay = spinUntil(
        [&] {
            // The key is sent again after every 700 ms without an overlay, since a press before
            // the program has grabbed the key is lost. The whole attempt may take 20 seconds.
            xdotool({"key", "ctrl+shift+2"});
            return spinUntil(overlayShows, 700);
        },
        20000);
    // Taken while the capture is waiting. Once the program has ended, its tools have another
    // parent and could not be found this way any more.
    const QList<qint64> tools = toolChildrenOf(appPid);
    // An ASSERT would leave the program running, so it is killed and reaped first and the failure
    // is reported afterwards.
    if (tools.isEmpty() || !overlay) {
        app.kill();
        app.waitForFinished();
        FAIL() << "the area capture did not start";
    }
    EXPECT_EQ(tools, standby) << "the capture started a tool of its own";

    ::kill(pid_t(appPid), SIGTERM);
    const bool quit = app.waitForFinished(3000);
    if (!quit) app.kill();
    EXPECT_TRUE(quit) << "the program waited for the capture";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // Follows the pids noted before the signal. All of them have to end, within 2 seconds of the
    // program's own exit.
    const bool ended = spinUntil(
        [&] { return std::all_of(tools.begin(), tools.end(), [](qint64 pid) { return processEnded(pid); }); },
        2000);
    if (!ended)
        for (qint64 pid : tools)
            ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(ended) << "a capture tool outlived the program";
    EXPECT_TRUE(spinUntil([] { return !overlayShows(); }, 3000));
    app.waitForFinished();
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
    // Stands in for the desktop's settings tool: it waits 1.2 seconds and then prints the
    // picture's address in single quotes, the way gsettings prints a string.
    tool.write(QString("#!/bin/sh\nsleep 1.2\necho \"'file://%1'\"\n").arg(dir.filePath("wall.png")).toUtf8());
    tool.close();
    tool.setPermissions(tool.permissions() | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH"), desktop = qgetenv("XDG_CURRENT_DESKTOP");
    // The folder goes to the front of the search path, so the script is found before an installed
    // gsettings, while sh and sleep are still found behind it.
    qputenv("PATH", dir.path().toUtf8() + ":" + path);
    // Another test sets this to KDE, which would send the lookup to Plasma's settings file instead
    // of the script.
    qunsetenv("XDG_CURRENT_DESKTOP");
    auto w = showQuadrants(QRect(200, 150, 400, 300), "OverTheDesktop");

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // restart returns the time since the last tick and begins the next measurement, so the
        // largest value is the longest time the GUI thread did not get round to its timers.
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    sinceTick.start();
    ticker.start(10);
    const CaptureOutcome outcome = capture(CaptureKind::window, WindowBackgroundMode::wallpaper);
    ticker.stop();
    qputenv("PATH", path);
    if (!desktop.isEmpty()) qputenv("XDG_CURRENT_DESKTOP", desktop);

    ASSERT_EQ(outcome.kind, CaptureOutcome::Kind::captured) << outcome.reason.toStdString();
    const QImage& img = outcome.screenshot.image;
    EXPECT_TRUE(outcome.screenshot.backdropApplied);
    EXPECT_EQ(img.pixelColor(1, 1), QColor(200, 40, 90)); // the picture file, behind the shadow
    // The script alone takes 1200 ms. A GUI thread that waited for it would show a gap of at least
    // that, so the limit of 1000 tells the two apart and leaves room for a slow machine.
    EXPECT_LT(longestGap, 1000) << "the GUI thread waited for the desktop's settings tool";
}
