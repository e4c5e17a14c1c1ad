#include "platform/X11ScreenGrabber.h"

#include "platform/Dispatch.h"
#include "platform/XDisplay.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

// Root coordinates of the first screen's top left.
QPoint rootOriginOfFirstScreen(Display* d) {
    int n = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(d, DefaultRootWindow(d), True, &n);
    QPoint origin;
    if (monitors && n > 0) {
        int first = 0;
        for (int i = 0; i < n; ++i)
            if (monitors[i].primary) first = i;
        origin = QPoint(monitors[first].x, monitors[first].y);
    }
    if (monitors) XRRFreeMonitors(monitors);
    return origin;
}

class ShmGrabber;
ShmGrabber& shmGrabber();

// A shared-memory image the server copies the screen into. Local servers only; a server that refuses it
// (remote, no MIT-SHM) is not asked again. Never destroyed: the display may be gone at exit, and the
// segment is already marked for removal.
//
// The segment's pages are made ahead, on both sides (the grab would otherwise pay for making them). A grab
// of the whole desktop takes the segment itself as the image's memory: no copy, and the next segment is
// made ahead a little later. Smaller grabs, and grabs in a burst, copy their rows out and leave the
// segment. While it waits, this process does not map the segment's pages: they are not its resident memory.
class ShmGrabber {
public:
    // Makes the segment for a grab of this size on a worker and, back on the GUI thread, attaches it and
    // has the server write every page once (from a pixmap, not the screen), so that the first grab costs
    // what the later ones do.
    void prepare(Display* d, QSize size, bool keepMapped) {
        if (broken_ || image_ || pending_.valid() || !XShmQueryExtension(d)) return;
        keepMapped_ = keepMapped;
        preparedSize_ = size;
        if (!createImage(d, size)) {
            broken_ = true;
            return;
        }
        display_ = d;
        pending_ = std::async(std::launch::async, [bytes = segmentBytes(), keepMapped] {
            XShmSegmentInfo info = makeSegment(bytes, keepMapped ? Pages::MakeAndKeep : Pages::MakeAndUnmap);
            Dispatch::main([] { shmGrabber().settle(); });
            return info;
        });
    }

    // The grab, or a null image when the segment cannot be used.
    QImage grab(Display* d, Window root, const QRect& rect) {
        if (broken_ || !XShmQueryExtension(d)) return {};
        if (display_ != d) {
            if (pending_.valid()) adopt();
            release();
            display_ = d;
        }
        if (pending_.valid() && !adopt()) return {};
        if (!image_ || image_->width != rect.width() || image_->height != rect.height()) {
            // A new header over the same segment while it is large enough: the segment stays.
            if (image_) {
                image_->data = nullptr;
                XDestroyImage(image_);
            }
            if (!createImage(d, rect.size())) {
                broken_ = true;
                return {};
            }
            if (segmentBytes() > capacity_) {
                // None made ahead (grabs in quick succession): the server makes the pages as it writes.
                releaseSegment();
                info_ = makeSegment(segmentBytes(), Pages::Later);
                if (!info_.shmaddr) {
                    broken_ = true;
                    return {};
                }
                capacity_ = segmentBytes();
            }
            image_->data = info_.shmaddr;
        }
        if (!attach(d)) return {};
        XDisplay::ErrorTrap trap;
        if (!XShmGetImage(d, root, image_, rect.x(), rect.y(), AllPlanes) || trap.failed()) return {};
        // In a burst of grabs (a scrolling capture of the whole screen) the segment stays and each grab
        // copies out of it: handing every one over would make every segment the slow way.
        const bool whole =
            QSize(image_->width, image_->height) == preparedSize_ && segmentBytes() == capacity_;
        const bool burst = sinceGrab_.isValid() && sinceGrab_.elapsed() < qint64(refillDelay * 1000);
        sinceGrab_.start();
        if (whole && seasoned_ && !burst) return handOver(d);
        seasoned_ = seasoned_ || whole;
        QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return {};
        copyRows(image_, rect.size(), image, !keepMapped_);
        return image;
    }

private:
    // The segment becomes the grab's image: the server lets go of it now, and the segment goes away with
    // the image's last copy. A long-lived process has the next one made once the capture has settled; a
    // process started for one grab is done.
    QImage handOver(Display* d) {
        XShmDetach(d, &info_);
        XFlush(d);
        setOpaque(image_, !keepMapped_);
        char* const data = info_.shmaddr;
        QImage image(
            reinterpret_cast<uchar*>(data), image_->width, image_->height, image_->bytes_per_line,
            QImage::Format_ARGB32_Premultiplied, [](void* at) { shmdt(at); }, data);
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
        info_ = XShmSegmentInfo{};
        attached_ = false;
        seasoned_ = false;
        capacity_ = 0;
        if (!keepMapped_ && !refillQueued_) {
            refillQueued_ = true;
            Dispatch::after(refillDelay, [] {
                ShmGrabber& shm = shmGrabber();
                shm.refillQueued_ = false;
                if (shm.display_ == XDisplay::get()) shm.prepare(shm.display_, shm.preparedSize_, false);
            });
        }
        return image;
    }

    // GUI thread, once the worker has made the segment.
    void settle() {
        if (!pending_.valid() || !adopt() || !display_ || !attach(display_)) return;
        touchServerPages(display_);
        seasoned_ = true;
    }

    bool adopt() {
        info_ = pending_.get();
        if (!info_.shmaddr) {
            broken_ = true;
            return false;
        }
        capacity_ = segmentBytes();
        image_->data = info_.shmaddr;
        return true;
    }

    bool attach(Display* d) {
        if (attached_) return true;
        XDisplay::ErrorTrap trap;
        attached_ = XShmAttach(d, &info_) && !trap.failed();
        if (!attached_) broken_ = true;
        return attached_;
    }

    // The server's first write to a page of the segment is a page fault on its side. Made here band by
    // band from a small pixmap whose contents nobody reads; the next grab overwrites them.
    void touchServerPages(Display* d) {
        const int screen = DefaultScreen(d);
        const int width = image_->width;
        const int rows =
            std::clamp(int((size_t(4) << 20) / size_t(image_->bytes_per_line)), 1, image_->height);
        const Pixmap pixmap = XCreatePixmap(d, DefaultRootWindow(d), unsigned(width), unsigned(rows),
                                            unsigned(DefaultDepth(d, screen)));
        XImage* band = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, nullptr,
                                       &info_, width, rows);
        if (band) {
            const size_t bandBytes = size_t(band->bytes_per_line) * size_t(rows);
            XDisplay::ErrorTrap trap;
            for (size_t offset = 0; offset < capacity_; offset += bandBytes) {
                band->data = info_.shmaddr + std::min(offset, capacity_ - bandBytes);
                if (!XShmGetImage(d, pixmap, band, 0, 0, AllPlanes) || trap.failed()) break;
            }
            band->data = nullptr;
            XDestroyImage(band);
        }
        XFreePixmap(d, pixmap);
        if (!keepMapped_) madvise(info_.shmaddr, capacity_, MADV_DONTNEED);
    }

    static int threadsFor(size_t bytes) {
        const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
        return int(std::clamp<size_t>(bytes / (size_t(4) << 20), 1, size_t(std::min(cores, 4))));
    }

    // The alpha byte set in place, in bands on a few threads. Unless the pages are mapped already, each
    // thread maps its band's pages in one call first (far cheaper than a fault per page).
    static void setOpaque(const XImage* image, bool mapPages) {
        const auto band = [image, mapPages](int y0, int y1) {
            char* const begin = image->data + qsizetype(y0) * image->bytes_per_line;
            const qsizetype bytes = qsizetype(y1 - y0) * image->bytes_per_line;
#ifdef MADV_POPULATE_WRITE
            if (mapPages) {
                static const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
                const quintptr first = reinterpret_cast<quintptr>(begin) & ~(page - 1);
                madvise(reinterpret_cast<void*>(first),
                        reinterpret_cast<quintptr>(begin) + quintptr(bytes) - first, MADV_POPULATE_WRITE);
            }
#else
            (void)mapPages;
#endif
            auto* pixel = reinterpret_cast<quint32*>(begin);
            for (qsizetype i = 0, n = bytes / 4; i < n; ++i)
                pixel[i] |= 0xff000000u;
        };
        // Mapping pages gains from more threads than copying does.
        inBands(image->height, threadsFor(size_t(image->bytes_per_line) * size_t(image->height) * 2), band);
    }

    // Rows into the image with the alpha byte set, in bands on a few threads: a new image faults its pages
    // in as the copy goes, and faults on separate bands run side by side. With release, each thread maps
    // the segment's pages a chunk at a time (one call, far cheaper than a fault per page) and lets them go
    // once copied, so that no more than a few MiB of the segment are ever this process's memory.
    static void copyRows(const XImage* from, QSize size, QImage& into, bool release) {
        const auto* src = reinterpret_cast<const quint32*>(from->data);
        const qsizetype stride = from->bytes_per_line / 4;
        const int width = size.width(), height = size.height();
        const int chunkRows = std::max(1, int((size_t(1) << 20) / size_t(from->bytes_per_line)));
        // Rows reached from the bits taken once here: scanLine() on several threads would each ask to detach.
        uchar* const bits = into.bits();
        const qsizetype bytesPerLine = into.bytesPerLine();
        const auto pages = [from](int y0, int y1, int advice) {
            static const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
            const auto begin =
                reinterpret_cast<quintptr>(from->data) + quintptr(y0) * quintptr(from->bytes_per_line);
            const auto end =
                reinterpret_cast<quintptr>(from->data) + quintptr(y1) * quintptr(from->bytes_per_line);
            const quintptr first = begin & ~(page - 1), last = (end + page - 1) & ~(page - 1);
            madvise(reinterpret_cast<void*>(first), last - first, advice);
        };
        const auto band = [&](int y0, int y1) {
            for (int c0 = y0; c0 < y1; c0 += chunkRows) {
                const int c1 = std::min(y1, c0 + chunkRows);
#ifdef MADV_POPULATE_READ
                if (release) pages(c0, c1, MADV_POPULATE_READ);
#endif
                for (int y = c0; y < c1; ++y) {
                    auto* row = reinterpret_cast<quint32*>(bits + y * bytesPerLine);
                    const quint32* in = src + y * stride;
                    for (int x = 0; x < width; ++x)
                        row[x] = in[x] | 0xff000000u;
                }
                if (release) pages(c0, c1, MADV_DONTNEED);
            }
        };
        inBands(height, threadsFor(size_t(width) * size_t(height) * 4), band);
    }

    // band(y0, y1) over the rows split among the threads, the calling thread taking the first share.
    template <typename Band>
    static void inBands(int height, int threads, const Band& band) {
        std::vector<std::thread> workers;
        workers.reserve(size_t(threads - 1));
        for (int i = 1; i < threads; ++i)
            workers.emplace_back(band, height * i / threads, height * (i + 1) / threads);
        band(0, height / threads);
        for (std::thread& t : workers)
            t.join();
    }

    // Client side only: no request reaches the server. The image keeps a pointer to info_, whose
    // segment id XShmAttach fills in.
    bool createImage(Display* d, QSize size) {
        const int screen = DefaultScreen(d);
        image_ = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, nullptr,
                                 &info_, size.width(), size.height());
        if (image_ && image_->bits_per_pixel == 32) return true;
        if (image_) XDestroyImage(image_);
        image_ = nullptr;
        return false;
    }

    size_t segmentBytes() const {
        return size_t(image_->bytes_per_line) * size_t(image_->height);
    }

    enum class Pages {
        Later,        // the first write makes each
        MakeAndKeep,  // made now and kept mapped here
        MakeAndUnmap, // made now; the segment keeps them, but this process lets go of them
    };

    // Any thread. Null shmaddr when the system refuses the segment.
    static XShmSegmentInfo makeSegment(size_t bytes, Pages pages) {
        XShmSegmentInfo info{};
        info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (info.shmid < 0) return info;
        void* at = shmat(info.shmid, nullptr, 0);
        // Marked for removal at once: it goes away with the last process that detaches.
        shmctl(info.shmid, IPC_RMID, nullptr);
        if (at == reinterpret_cast<void*>(-1)) return info;
        info.shmaddr = static_cast<char*>(at);
        info.readOnly = False;
        // Touching every page now gives the segment its memory, which spares the grab the faults that make
        // it. Unmapped again a chunk at a time, they never add up to this process's memory.
        constexpr size_t chunk = size_t(1) << 20;
        for (size_t at = 0; pages != Pages::Later && at < bytes; at += chunk) {
            const size_t n = std::min(chunk, bytes - at);
            std::memset(info.shmaddr + at, 0, n);
            if (pages == Pages::MakeAndUnmap) madvise(info.shmaddr + at, n, MADV_DONTNEED);
        }
        return info;
    }

    void releaseSegment() {
        if (attached_ && display_) XShmDetach(display_, &info_);
        if (info_.shmaddr) shmdt(info_.shmaddr);
        info_ = XShmSegmentInfo{};
        attached_ = false;
        seasoned_ = false;
        capacity_ = 0;
    }

    void release() {
        releaseSegment();
        if (image_) {
            image_->data = nullptr;
            XDestroyImage(image_);
        }
        image_ = nullptr;
        display_ = nullptr;
    }

    // Long enough for the editor or thumbnail a capture opens to be on the screen first; grabs closer
    // together than this are a burst.
    static constexpr double refillDelay = 0.5;

    XShmSegmentInfo info_{};
    XImage* image_ = nullptr;
    Display* display_ = nullptr;
    QSize preparedSize_;
    QElapsedTimer sinceGrab_;
    bool refillQueued_ = false;
    std::future<XShmSegmentInfo> pending_;
    size_t capacity_ = 0; // bytes of the segment
    bool keepMapped_ = false;
    bool attached_ = false;
    bool seasoned_ = false; // the server has written every page once
    bool broken_ = false;
};

ShmGrabber& shmGrabber() {
    static auto* shm = new ShmGrabber;
    return *shm;
}

// The server's pixels are 0x00RRGGBB words in our byte order: rows copy straight into a QImage.
bool direct32(Display* d) {
    const int screen = DefaultScreen(d);
    const Visual* visual = DefaultVisual(d, screen);
    const int depth = DefaultDepth(d, screen);
    return (depth == 24 || depth == 32) && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
           visual->blue_mask == 0xff && ImageByteOrder(d) == LSBFirst;
}

} // namespace

bool X11ScreenGrabber::available() {
    return XDisplay::get() != nullptr;
}

QList<ScreenInfo> X11ScreenGrabber::screens() {
    QList<ScreenInfo> out;
    Display* d = XDisplay::get();
    if (!d) return out;
    int n = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(d, DefaultRootWindow(d), True, &n);
    for (int i = 0; monitors && i < n; ++i) {
        ScreenInfo s;
        char* name = XGetAtomName(d, monitors[i].name);
        s.name = name ? QString::fromLatin1(name) : QString::number(i);
        if (name) XFree(name);
        s.frame = QRect(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height);
        s.primary = monitors[i].primary;
        if (s.primary)
            out.prepend(s);
        else
            out.append(s);
    }
    if (monitors) XRRFreeMonitors(monitors);
    if (out.isEmpty()) {
        // Servers without RandR monitors (Xinerama): Qt's screens, else the root window.
        for (QScreen* qs : QGuiApplication::screens())
            out << ScreenInfo{qs->name(), qs->geometry(), 1.0, false};
        if (out.isEmpty()) {
            out << ScreenInfo{
                QStringLiteral("root"),
                QRect(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))), 1.0,
                true};
        }
        out.first().primary = true;
    }
    const QPoint origin = out.first().frame.topLeft();
    for (ScreenInfo& s : out)
        s.frame.translate(-origin);
    return out;
}

QPoint X11ScreenGrabber::rootOrigin() {
    Display* d = XDisplay::get();
    return d ? rootOriginOfFirstScreen(d) : QPoint();
}

QImage X11ScreenGrabber::grabRect(const QRect& global) {
    Display* d = XDisplay::get();
    if (!d || global.isEmpty()) return {};
    const Window root = DefaultRootWindow(d);
    const QPoint origin = rootOriginOfFirstScreen(d);
    const QRect rootRect = global.translated(origin);
    const int screen = DefaultScreen(d);
    const QRect rootBounds(0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen));
    const QRect part = rootRect.intersected(rootBounds);

    const bool direct = direct32(d);
    if (direct && part == rootRect) {
        QImage image = shmGrabber().grab(d, root, part);
        if (!image.isNull()) return image;
    }
    QImage image(global.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    if (part != rootRect) image.fill(Qt::black);
    if (part.isEmpty()) return image;

    XDisplay::ErrorTrap trap;
    Visual* visual = DefaultVisual(d, screen);
    const int depth = DefaultDepth(d, screen);
    const QPoint at = part.topLeft() - rootRect.topLeft();
    if (direct) {
        // The server writes straight into the image's own rows: no second copy on the way.
        XImage* target = XCreateImage(d, visual, depth, ZPixmap, 0, reinterpret_cast<char*>(image.bits()),
                                      image.width(), image.height(), 32, int(image.bytesPerLine()));
        if (!target) return {};
        XImage* result = XGetSubImage(d, root, part.x(), part.y(), part.width(), part.height(), AllPlanes,
                                      ZPixmap, target, at.x(), at.y());
        target->data = nullptr;
        XDestroyImage(target);
        if (!result || trap.failed()) return {};
        for (int y = at.y(); y < at.y() + part.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(image.scanLine(y)) + at.x();
            for (int x = 0; x < part.width(); ++x)
                row[x] |= 0xff000000u;
        }
        return image;
    }
    XImage* ximage = XGetImage(d, root, part.x(), part.y(), part.width(), part.height(), AllPlanes, ZPixmap);
    if (!ximage || trap.failed()) {
        if (ximage) XDestroyImage(ximage);
        return {};
    }
    auto shiftOf = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    auto scale = [](unsigned long v, unsigned long mask, int shift) {
        const unsigned long max = mask >> shift;
        return max ? int((v & mask) >> shift) * 255 / int(max) : 0;
    };
    const int rs = shiftOf(visual->red_mask), gs = shiftOf(visual->green_mask),
              bs = shiftOf(visual->blue_mask);
    for (int y = 0; y < part.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(at.y() + y)) + at.x();
        for (int x = 0; x < part.width(); ++x) {
            const unsigned long p = XGetPixel(ximage, x, y);
            row[x] = qRgb(scale(p, visual->red_mask, rs), scale(p, visual->green_mask, gs),
                          scale(p, visual->blue_mask, bs));
        }
    }
    XDestroyImage(ximage);
    return image;
}

void X11ScreenGrabber::prepareGrabs(bool forGrabSoon) {
    Display* d = XDisplay::get();
    if (!d || !direct32(d)) return;
    // Sized for the whole desktop, the grab the capture tool and a full-screen capture of one screen make.
    const QRect desktop = [this] {
        QRect all;
        for (const ScreenInfo& s : screens())
            all = all.united(s.frame);
        return all;
    }();
    if (!desktop.isEmpty()) shmGrabber().prepare(d, desktop.size(), forGrabSoon);
}

std::optional<QPoint> X11ScreenGrabber::pointer() {
    Display* d = XDisplay::get();
    if (!d) return {};
    Window rootReturn = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &rootReturn, &child, &rx, &ry, &wx, &wy, &mask)) return {};
    return QPoint(rx, ry) - rootOriginOfFirstScreen(d);
}

std::optional<ScreenGrabber::CursorImage> X11ScreenGrabber::cursorImage() {
    Display* d = XDisplay::get();
    if (!d) return std::nullopt;
    int event = 0, error = 0;
    if (!XFixesQueryExtension(d, &event, &error)) return std::nullopt;
    XFixesCursorImage* cursor = XFixesGetCursorImage(d);
    if (!cursor) return std::nullopt;
    CursorImage out;
    out.image = QImage(cursor->width, cursor->height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < cursor->height; ++y) {
        auto* row = reinterpret_cast<quint32*>(out.image.scanLine(y));
        for (int x = 0; x < cursor->width; ++x)
            row[x] = quint32(cursor->pixels[y * cursor->width + x]);
    }
    out.hotspot = QPoint(cursor->xhot, cursor->yhot);
    out.position = QPoint(cursor->x, cursor->y) - rootOriginOfFirstScreen(d);
    XFree(cursor);
    return out;
}
