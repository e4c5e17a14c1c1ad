// Whole-screen grabs against the real X server: each image keeps the pixels the screen showed when it was
// taken, while later grabs reuse the grabber's shared segment and image buffers.
#include "platform/WindowServer.h"
#include "platform/XDisplay.h"

#include "support/ScreenFixtures.h"
#include "support/SpinUntil.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace {

using namespace ScreenFixtures;

// The root window's pixels read without shared memory, as the reference for what the screen shows.
QImage screenAsServerSends(const QRect& rect) {
    Display* d = XDisplay::get();
    XImage* x = XGetImage(d, DefaultRootWindow(d), rect.x(), rect.y(), unsigned(rect.width()),
                          unsigned(rect.height()), AllPlanes, ZPixmap);
    if (!x) return {};
    QImage out(rect.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < rect.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x0 = 0; x0 < rect.width(); ++x0)
            row[x0] = QRgb(XGetPixel(x, x0, y)) | 0xff000000u;
    }
    XDestroyImage(x);
    return out;
}

bool showsRedAt(QPoint p) {
    const QImage spot = WindowServer::grabRect(QRect(p, QSize(1, 1)));
    return !spot.isNull() && QColor(spot.pixel(0, 0)) == red;
}

class ScreenGrabX11 : public testing::Test {
protected:
    void SetUp() override {
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        screen = WindowServer::screens().first().frame;
    }
    void laterGrabsLeaveEarlierImagesAlone();
    QRect screen;
};

// A second grab while the first image lives, and a third into the buffer the first gave back: every image
// equals what the screen showed at its grab, and none changes when a later one is taken.
TEST_F(ScreenGrabX11, LaterGrabsLeaveEarlierImagesAlone) {
    WindowServer::prepareGrabs();
    laterGrabsLeaveEarlierImagesAlone();
}

// Resident kilobytes of this process's mappings of shared-memory segments.
int sharedSegmentKilobytes() {
    QFile smaps("/proc/self/smaps");
    if (!smaps.open(QIODevice::ReadOnly)) return -1;
    static const QRegularExpression mapping("^[0-9a-f]+-[0-9a-f]+ ");
    int total = 0;
    bool inSegment = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (mapping.match(QString::fromLatin1(line)).hasMatch())
            inSegment = line.contains("/SYSV");
        else if (inSegment && line.startsWith("Rss:"))
            total += line.mid(4).trimmed().split(' ').first().toInt();
    }
    return total;
}

// A long-lived process maps the segment's pages while grabs come and lets them go once they have stopped.
TEST_F(ScreenGrabX11, IdleProcessLetsGoOfTheSegmentsPages) {
    WindowServer::prepareGrabs();
    QImage image = WindowServer::grabRect(screen);
    image = WindowServer::grabRect(screen);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(sharedSegmentKilobytes(), 0) << "the segment was not mapped while grabbing";
    image = QImage();
    EXPECT_TRUE(spinUntil([] { return sharedSegmentKilobytes() == 0; }, 20000))
        << "still mapped once grabs stopped: " << sharedSegmentKilobytes() << " KiB";
}

// The same in a process readied for one grab soon (the standby capture tool), whose first grab takes the
// shared segment itself as its pixels: the grabs after it use a segment of their own.
TEST_F(ScreenGrabX11, LaterGrabsLeaveEarlierImagesAloneWhenReadiedForOneGrab) {
    WindowServer::prepareGrabs(true);
    laterGrabsLeaveEarlierImagesAlone();
}

void ScreenGrabX11::laterGrabsLeaveEarlierImagesAlone() {
    auto before = showQuadrants(QRect(100, 100, 200, 160), "Before");
    const QPoint was = before->quadrantCentre(0);
    ASSERT_TRUE(spinUntil([&] { return showsRedAt(was); }, 5000)) << "the first window never showed";
    QImage first = WindowServer::grabRect(screen);
    const QImage firstTruth = screenAsServerSends(screen);
    before.reset();

    auto after = showQuadrants(QRect(500, 400, 200, 160), "After");
    const QPoint now = after->quadrantCentre(0);
    ASSERT_TRUE(spinUntil([&] { return showsRedAt(now) && !showsRedAt(was); }, 5000))
        << "the second window never showed";
    const QImage second = WindowServer::grabRect(screen);
    const QImage secondTruth = screenAsServerSends(screen);

    ASSERT_EQ(first.size(), screen.size());
    EXPECT_EQ(first.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(QColor(first.pixel(was)), red);
    EXPECT_EQ(first, firstTruth) << "the first image changed with the second grab";
    EXPECT_EQ(QColor(second.pixel(now)), red);
    EXPECT_EQ(second, secondTruth);

    // The first image's buffer goes back; the next grab of the same size writes into it.
    first = QImage();
    after.reset();
    ASSERT_TRUE(spinUntil([&] { return !showsRedAt(now); }, 5000)) << "the second window never went";
    const QImage third = WindowServer::grabRect(screen);
    EXPECT_EQ(third, screenAsServerSends(screen));
    EXPECT_NE(QColor(third.pixel(now)), red);
    EXPECT_EQ(second, secondTruth) << "the third grab changed the second image";

    // Painting into one image touches no other.
    QImage painted = second;
    painted.fill(Qt::white);
    EXPECT_EQ(second, secondTruth);
    EXPECT_EQ(third, screenAsServerSends(screen));
}

// The screen becomes smaller and larger again (RandR): grabs follow its size and still read its pixels.
TEST_F(ScreenGrabX11, GrabsFollowAScreenSizeChange) {
    Display* d = XDisplay::get();
    const Window root = DefaultRootWindow(d);
    const int s = DefaultScreen(d);
    const QSize full(DisplayWidth(d, s), DisplayHeight(d, s));
    ASSERT_FALSE(WindowServer::grabRect(QRect(QPoint(), full)).isNull());
    const QSize smaller = full - QSize(200, 100);
    XRRSetScreenSize(d, root, smaller.width(), smaller.height(), DisplayWidthMM(d, s), DisplayHeightMM(d, s));
    XSync(d, False);
    const auto rootSize = [d, root] {
        XWindowAttributes a;
        XGetWindowAttributes(d, root, &a);
        return QSize(a.width, a.height);
    };
    if (rootSize() != smaller) GTEST_SKIP() << "the test server does not resize its screen";
    const QImage small = WindowServer::grabRect(QRect(QPoint(), smaller));
    XRRSetScreenSize(d, root, full.width(), full.height(), DisplayWidthMM(d, s), DisplayHeightMM(d, s));
    XSync(d, False);
    ASSERT_EQ(rootSize(), full);
    WindowServer::prepareGrabs();
    const QImage large = WindowServer::grabRect(QRect(QPoint(), full));

    EXPECT_EQ(small.size(), smaller);
    EXPECT_EQ(large.size(), full);
    EXPECT_EQ(large, screenAsServerSends(QRect(QPoint(), full)));
}

// Another program adds a monitor and takes it away again (RandR): the screens read here follow each change,
// and a grab still reads the screen's pixels after it.
TEST_F(ScreenGrabX11, ScreensFollowAMonitorAddedAndRemoved) {
    const QList<ScreenInfo> before = WindowServer::screens();
    ASSERT_FALSE(WindowServer::grabRect(screen).isNull());
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window root = DefaultRootWindow(other);
    const Atom name = XInternAtom(other, "GLIMRA-TEST", False);
    XRRMonitorInfo* monitor = XRRAllocateMonitor(other, 0);
    monitor->name = name;
    monitor->x = screen.width() / 2;
    monitor->width = screen.width() / 2;
    monitor->height = screen.height() / 2;
    monitor->mwidth = monitor->width / 4;
    monitor->mheight = monitor->height / 4;
    XRRSetMonitor(other, root, monitor);
    XFree(monitor);
    XSync(other, False);
    const bool added = spinUntil([&] { return WindowServer::screens().size() == before.size() + 1; });
    XRRDeleteMonitor(other, root, name);
    XSync(other, False);
    const bool removed = spinUntil([&] { return WindowServer::screens() == before; });
    XCloseDisplay(other);

    EXPECT_TRUE(added) << "the added monitor never showed among the screens";
    EXPECT_TRUE(removed) << "the removed monitor stayed among the screens";
    EXPECT_EQ(WindowServer::grabRect(screen), screenAsServerSends(screen));
}

} // namespace
