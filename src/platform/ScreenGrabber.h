#pragma once
// What the display server shows: its screens, their pixels, the pointer and the cursor image. One
// backend per session kind (PlatformBackends picks it); WindowServer forwards to it.
//
// Global coordinates: points with the origin at the top left of the first screen, y down. Root
// coordinates are the display server's own; rootOrigin() is where the global origin lies in them.
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

class QScreen;

// What becomes of the grab buffer shared with a capture tool (ScreenGrabber::shareGrabSegment). GUI thread.
class GrabSegmentNotices : public QObject {
    Q_OBJECT
public:
    static GrabSegmentNotices& shared();
Q_SIGNALS:
    // A grab made it a screenshot: a tool given it must never write into it again.
    void taken();
    // The next one is made: shareGrabSegment names it.
    void replaced();
};

struct ScreenInfo {
    QString name;
    QRect frame; // global coordinates
    double scale = 1.0;
    bool primary = false;

    bool operator==(const ScreenInfo& o) const { return name == o.name && frame == o.frame; }
    // The Qt screen with the same geometry, for placing windows; none when Qt does not know it.
    QScreen* qscreen() const;
};

class ScreenGrabber {
public:
    struct CursorImage {
        QImage image;    // Format_ARGB32_Premultiplied
        QPoint hotspot;  // within the image
        QPoint position; // global position of the hotspot
    };

    virtual ~ScreenGrabber() = default;

    // False when no display server can be read: every other call then answers empty.
    virtual bool available() = 0;
    // The first is the primary screen; the others follow in the server's order. Empty without screens.
    virtual QList<ScreenInfo> screens() = 0;
    // What the screen shows in the rectangle (global coordinates), Format_ARGB32_Premultiplied; parts
    // outside every screen are black. Null image when the server cannot be read.
    virtual QImage grabRect(const QRect& global) = 0;
    // None when the pointer's position cannot be known.
    virtual std::optional<QPoint> pointer() = 0;
    // None when the server does not hand out the cursor image.
    virtual std::optional<CursorImage> cursorImage() = 0;
    virtual QPoint rootOrigin() = 0;
    // Readies what the first grab would otherwise pay for, without reading the screen. GUI thread; the
    // slow part runs on a worker. What is readied stays light while no grab comes (a long-lived process
    // idles small), unless forGrabSoon: a process started for one grab keeps it all at hand.
    // segment: a grab buffer another process of the program made and shares (shareGrabSegment), used
    // instead of a new one while it fits.
    virtual void prepareGrabs(bool forGrabSoon = false, int segment = -1) {
        (void)forGrabSoon;
        (void)segment;
    }
    // The id of the grab buffer prepareGrabs readied, for a capture tool to use instead of making its own;
    // -1 when there is none. A grab here that makes a shared one its image says so (GrabSegmentNotices).
    virtual int shareGrabSegment() { return -1; }
    // While lent (calls nest), a tool may write into the shared buffer: grabs here go without it.
    virtual void lendGrabSegment(bool lent) { (void)lent; }
    // Lets go now of what this process keeps for the next grab (the last screenshot's buffer, its own
    // mapping of the grab buffer), and keeps no buffer a screenshot gives back until grabs come again: the
    // screenshot is held for a while (an editor shows it), and the next grab is a while off.
    virtual void releaseGrabMemory() {}
};
