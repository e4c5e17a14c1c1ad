#pragma once
// What the hotkey benches share: the capture hotkeys pressed by a second X client (XTest), so they reach
// the real global-shortcut grab; a busy screen (the root window's picture) with a marker box whose colour
// changes every round; and a watch on a second connection that reads one row of the screen back from the
// X server until the awaited window's frame is on it (the marker's new colour shown where it was not).
#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QRect>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace hotkeybench {

// Ctrl+Shift and the key: the program's default capture hotkeys (1 full screen, 2 area).
inline void pressCtrlShift(Display* d, KeySym key) {
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), shift = XKeysymToKeycode(d, XK_Shift_L),
                  code = XKeysymToKeycode(d, key);
    for (KeyCode k : {ctrl, shift, code})
        XTestFakeKeyEvent(d, k, True, CurrentTime);
    for (KeyCode k : {code, shift, ctrl})
        XTestFakeKeyEvent(d, k, False, CurrentTime);
    XFlush(d);
}

inline void pressFullscreenHotkey(Display* d) {
    pressCtrlShift(d, XK_1);
}

// Runs the event loop for ms milliseconds.
inline void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

// The marker's colour in a round: far from the picture's colours and from the last round's.
inline QRgb markerColour(int round) {
    static const QRgb colours[] = {0xffff00ff, 0xff00ff40, 0xff00e0ff, 0xffffe000};
    return colours[round % 4];
}

// A photo-like busy picture of the screen's size: a noisy gradient under 400 coloured boxes, the same
// pixels every run, with the marker box (the middle fifth of the screen each way) in the round's colour.
class BusyScreen {
public:
    BusyScreen() : d_(XOpenDisplay(nullptr)) {
        const Window root = DefaultRootWindow(d_);
        XWindowAttributes a{};
        XGetWindowAttributes(d_, root, &a);
        size_ = QSize(a.width, a.height);
        base_ = QImage(size_, QImage::Format_RGB32);
        QPainter p(&base_);
        QLinearGradient g(0, 0, size_.width(), size_.height());
        g.setColorAt(0, QColor(30, 60, 120));
        g.setColorAt(1, QColor(220, 200, 160));
        p.fillRect(base_.rect(), g);
        QRandomGenerator rng(7);
        const int scale = std::max(1, size_.width() / 1920);
        for (int i = 0; i < 400; ++i)
            p.fillRect(rng.bounded(size_.width()), rng.bounded(size_.height()), scale * (10 + rng.bounded(200)),
                       scale * (5 + rng.bounded(100)), QColor::fromRgb(rng.generate() | 0xff000000));
        p.end();
        // Sensor-like noise, so no two neighbours are alike.
        for (int y = 0; y < size_.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(base_.scanLine(y));
            for (int x = 0; x < size_.width(); ++x) {
                const int n = int(rng.bounded(13)) - 6;
                const QRgb c = line[x];
                line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                               std::clamp(qBlue(c) + n, 0, 255));
            }
        }
    }

    ~BusyScreen() { XCloseDisplay(d_); }
    BusyScreen(const BusyScreen&) = delete;
    BusyScreen& operator=(const BusyScreen&) = delete;

    QSize size() const { return size_; }
    QRect marker() const {
        return {size_.width() * 2 / 5, size_.height() * 2 / 5, size_.width() / 5, size_.height() / 5};
    }

    // The root window shows the picture with the round's marker.
    void show(int round) {
        QImage img = base_;
        QPainter(&img).fillRect(marker(), QColor::fromRgb(markerColour(round)));
        const Window root = DefaultRootWindow(d_);
        const int screen = DefaultScreen(d_);
        Pixmap pm = XCreatePixmap(d_, root, unsigned(size_.width()), unsigned(size_.height()),
                                  unsigned(DefaultDepth(d_, screen)));
        XImage* xi = XCreateImage(d_, DefaultVisual(d_, screen), unsigned(DefaultDepth(d_, screen)), ZPixmap, 0,
                                  reinterpret_cast<char*>(img.bits()), unsigned(size_.width()),
                                  unsigned(size_.height()), 32, int(img.bytesPerLine()));
        GC gc = XCreateGC(d_, pm, 0, nullptr);
        XPutImage(d_, pm, gc, xi, 0, 0, 0, 0, unsigned(size_.width()), unsigned(size_.height()));
        XFreeGC(d_, gc);
        xi->data = nullptr; // the QImage owns the pixels
        XDestroyImage(xi);
        XSetWindowBackgroundPixmap(d_, root, pm);
        XFreePixmap(d_, pm);
        XClearWindow(d_, root);
        XSync(d_, False);
    }

private:
    Display* d_;
    QSize size_;
    QImage base_;
};

// One row of the screen as the X server has it, as pixels.
inline std::vector<QRgb> screenRow(Display* d, int y, int width) {
    std::vector<QRgb> row;
    XImage* xi = XGetImage(d, DefaultRootWindow(d), 0, y, unsigned(width), 1, AllPlanes, ZPixmap);
    if (!xi) return row;
    row.resize(size_t(width));
    for (int x = 0; x < width; ++x)
        row[size_t(x)] = QRgb(XGetPixel(xi, x, 0)) | 0xff000000;
    XDestroyImage(xi);
    return row;
}

// The longest run of pixels of a colour in a row (a scaled solid box keeps its colour inside): its start
// and length.
struct Run {
    int start = 0, length = 0;
};
inline Run longestRun(const std::vector<QRgb>& row, QRgb colour) {
    Run best, run;
    for (int x = 0; x < int(row.size()); ++x) {
        if (row[size_t(x)] != colour) {
            run.length = 0;
            continue;
        }
        if (run.length == 0) run.start = x;
        if (++run.length > best.length) best = run;
    }
    return best;
}

// Watches the screen from a thread with its own connection: done once a row through the marker shows the
// marker's colour at least minRun long, but not where the screen itself showed it when armed: a window
// shows the new capture, scaled or moved. (A window mapped before it has drawn shows what was under it;
// a frame of the capture before has the last round's colour.) The event loop runs meanwhile as the
// program runs it.
class ScreenWatch {
public:
    ScreenWatch() : d_(XOpenDisplay(nullptr)) {}
    ~ScreenWatch() {
        if (d_) XCloseDisplay(d_);
    }
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;
    Display* display() const { return d_; }

    // Runs `press` and waits (at most 10 s) until the frame is on the screen; the seconds from the press,
    // or a negative number when it never showed.
    template <typename Press>
    double pressAndWait(int y, QRgb marker, int minRun, Press press) {
        const int width = DisplayWidth(d_, DefaultScreen(d_));
        const Run before = longestRun(screenRow(d_, y, width), marker);
        std::atomic<bool> stop{false};
        std::atomic<qint64> seenNs{-1};
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        std::thread poll([&] {
            Display* d = XOpenDisplay(nullptr);
            while (!stop) {
                const Run now = longestRun(screenRow(d, y, width), marker);
                if (now.length >= minRun &&
                    (std::abs(now.start - before.start) > 2 || std::abs(now.length - before.length) > 2)) {
                    seenNs = clock.nsecsElapsed();
                    break;
                }
                if (clock.elapsed() > 10000) break;
            }
            XCloseDisplay(d);
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        press(d_);
        loop.exec();
        stop = true;
        poll.join();
        return seenNs < 0 ? -1 : double(seenNs) / 1e9;
    }

private:
    Display* d_;
};

// Medians of a list of samples (Google Benchmark's aggregates come with the repetitions as well).
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace hotkeybench
