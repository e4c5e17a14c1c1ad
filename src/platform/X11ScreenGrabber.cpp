#include "platform/X11ScreenGrabber.h"

#include "platform/Dispatch.h"
#include "platform/X11Monitors.h"
#include "platform/XDisplay.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <future>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

// Root coordinates of the first screen's top left.
QPoint rootOriginOfFirstScreen(Display* d) {
    const QList<ScreenInfo> all = X11Monitors::get(d);
    return all.isEmpty() ? QPoint() : all.first().frame.topLeft();
}

// Whether one request that has a reply failed, without the round trips a full error trap makes: its error
// arrives with the reply. Errors of earlier requests go on to the handler that was set.
class ReplyTrap {
public:
    explicit ReplyTrap(Display* d) {
        from_ = NextRequest(d);
        failed_ = false;
        previous_ = XSetErrorHandler(record);
    }
    ~ReplyTrap() { XSetErrorHandler(previous_); }
    ReplyTrap(const ReplyTrap&) = delete;
    ReplyTrap& operator=(const ReplyTrap&) = delete;
    bool failed() const { return failed_; }

private:
    static int record(Display* d, XErrorEvent* e) {
        if (e->serial >= from_) {
            failed_ = true;
            return 0;
        }
        return previous_ ? previous_(d, e) : 0;
    }
    static inline unsigned long from_ = 0;
    static inline bool failed_ = false;
    static inline XErrorHandler previous_ = nullptr;
};

class ShmGrabber;
ShmGrabber& shmGrabber();

// One shared-memory segment the server copies the screen into, kept for every grab: made ahead and written
// once by the server (its first write to a page is a fault on its side, the most of a fresh segment's
// cost), then reused. Each grab copies its rows out into an image of its own, so that no image aliases the
// segment and a second grab never changes the first one's pixels. Local servers only; a server that
// refuses it (remote, no MIT-SHM) is not asked again. Never destroyed: the display may be gone at exit,
// and the segment is already marked for removal.
//
// A long-lived process keeps the segment's pages out of its own memory while it waits (the server holds
// them): a grab maps them on a few threads while the server writes, and lets them go once grabs have
// stopped for a moment. A process started for one grab keeps them mapped.
//
// The capture tool waiting ahead of need uses the program's segment rather than one of its own: it attaches
// it by id on its own connection (the server's pages are the same) and writes into it only when it grabs.
// While it may (lent), the program grabs without the segment. A shared one handed over as an image is
// announced (GrabSegmentNotices), so that the tool is replaced by one given the next segment. The segment
// is marked for removal from the start, so it lives while either process keeps it.
class ShmGrabber {
public:
    // Makes the segment for grabs up to this size on a worker and, back on the GUI thread, attaches it and
    // has the server write every page once (from a pixmap, not the screen), so that the first grab costs
    // what the later ones do. A new size (the screens changed) makes a new segment.
    void prepare(Display* d, QSize size, bool keepMapped) {
        if (broken_ || pending_.valid() || !XShmQueryExtension(d)) return;
        if (display_ && display_ != d) release();
        keepMapped_ = keepMapped_ || keepMapped;
        XImage* header = createHeader(d, size);
        if (!header) {
            broken_ = true;
            return;
        }
        const size_t bytes = bytesOf(header);
        dropHeader(header);
        if (info_.shmaddr && bytes == capacity_) return;
        releaseSegment();
        display_ = d;
        // The id at once (a tool started next is given it); the pages on a worker.
        const XShmSegmentInfo info = newSegment(bytes);
        if (!info.shmaddr) {
            broken_ = true;
            return;
        }
        pendingId_ = info.shmid;
        pending_ = std::async(std::launch::async, [info, bytes, keep = keepMapped_] {
            makePages(info, bytes, keep ? Pages::MakeAndKeep : Pages::MakeAndUnmap);
            Dispatch::main([] { shmGrabber().settle(); });
            return std::pair(info, bytes);
        });
    }

    // The segment another process of the program made, when it is there and fits a grab of this size:
    // attached here and on the server connection, nothing written (its pages exist in the server already).
    // False leaves things as they were.
    bool adoptShared(Display* d, QSize size, int shmid) {
        if (broken_ || pending_.valid() || shmid < 0 || !XShmQueryExtension(d)) return false;
        XImage* header = createHeader(d, size);
        if (!header) return false;
        const size_t bytes = bytesOf(header);
        dropHeader(header);
        shmid_ds stat{};
        if (shmctl(shmid, IPC_STAT, &stat) != 0 || stat.shm_segsz != bytes) return false;
        void* at = shmat(shmid, nullptr, 0);
        if (at == reinterpret_cast<void*>(-1)) return false;
        if (display_ && display_ != d) release();
        releaseSegment();
        display_ = d;
        info_ = XShmSegmentInfo{};
        info_.shmid = shmid;
        info_.shmaddr = static_cast<char*>(at);
        info_.readOnly = False;
        capacity_ = bytes;
        keepMapped_ = true;
        mapped_ = false; // mapped while the server writes the grab
        XDisplay::ErrorTrap trap;
        attached_ = XShmAttach(d, &info_) && !trap.failed();
        if (attached_) return true;
        shmdt(info_.shmaddr);
        info_ = XShmSegmentInfo{};
        capacity_ = 0;
        return false;
    }

    // The segment's id for a tool, -1 without one. From now on grabs here copy out of it.
    int share() {
        if (broken_) return -1;
        const int id = pending_.valid() ? pendingId_ : info_.shmaddr ? info_.shmid : -1;
        if (id >= 0) shared_ = true;
        return id;
    }

    void lend(bool lent) { lent_ = std::max(0, lent_ + (lent ? 1 : -1)); }

    // GUI thread. The spare image buffer, and (unless this process was started for a grab) its mapping of
    // the segment's pages (the server keeps them, so the next grab maps them again as the server writes);
    // without keepSpare, buffers given back from now until the next grab are let go as well.
    void letGo(bool keepSpare) {
        Buffer spare;
        {
            const std::lock_guard lock(spareLock_);
            spare = std::exchange(spare_, Buffer{});
            keepSpare_ = keepSpare;
        }
        freeBuffer(spare);
        if (mapped_ && !keepMapped_ && info_.shmaddr) {
            madvise(info_.shmaddr, capacity_, MADV_DONTNEED);
            mapped_ = false;
        }
    }

    // The grab in an image of its own, or a null image when the segment cannot be used.
    QImage grab(Display* d, Window root, const QRect& rect) {
        if (broken_ || lent_ > 0 || !XShmQueryExtension(d)) return {};
        if (display_ && display_ != d) release();
        display_ = d;
        if (pending_.valid() && !adopt()) return {};
        {
            const std::lock_guard lock(spareLock_);
            keepSpare_ = true;
        }
        if (!image_ || image_->width != rect.width() || image_->height != rect.height()) {
            // A new header over the same segment while it is large enough.
            dropHeader(image_);
            image_ = createHeader(d, rect.size());
            if (!image_) {
                broken_ = true;
                return {};
            }
        }
        const size_t bytes = bytesOf(image_);
        // Between a hand-over and the next segment, a smaller grab goes without one: a segment of its size
        // would stand in for the desktop's.
        if (!info_.shmaddr && bytes < refillBytes_) return {};
        if (bytes > capacity_) {
            // None since a hand-over, or larger than any made ahead (the screens grew): the server makes
            // the pages as it writes.
            releaseSegment();
            info_ = newSegment(bytes);
            if (!info_.shmaddr) {
                broken_ = true;
                return {};
            }
            capacity_ = bytes;
        }
        image_->data = info_.shmaddr;
        if (!attach(d)) return {};

        // With no buffer to reuse (the first grab after a pause, a process started for one grab, or the
        // last screenshot still held), the segment itself becomes the image: a fresh buffer's pages cost
        // more than the grab (at 4K, 10 ms more), and the next segment is made off the way of this one.
        const bool whole = bytes == capacity_ && !spareFor(bytes);
        QImage image;
        if (!whole) {
            image = newImage(rect.size());
            if (image.isNull()) return {};
        }
        // Rows reached from the bits taken once here: scanLine() on several threads would each ask to detach.
        const bool grabbed = whole ? grabInBands(d, root, rect, reinterpret_cast<uchar*>(info_.shmaddr),
                                                 image_->bytes_per_line)
                                   : grabInBands(d, root, rect, image.bits(), image.bytesPerLine());
        noteUse();
        if (!grabbed) return {};
        return whole ? handOver(d, rect.size()) : image;
    }

private:
    // The server writes the grab band by band, each its own request. While it writes the next band, a few
    // threads copy the rows of those it has written into the image with the alpha byte set (to may be the
    // segment itself), while they are still in the cache. First they map the segment's pages here when this
    // process does not (about as long as the server's first band; once mapped, they stay so while grabs
    // come). All of them are made before any starts: a new thread's stack is a new mapping, which waits for
    // a populating thread to finish.
    bool grabInBands(Display* d, Window root, const QRect& rect, uchar* to, qsizetype toStride) {
        const qsizetype stride = image_->bytes_per_line;
        const int width = rect.width(), height = rect.height();
        const size_t bytes = size_t(stride) * size_t(height);
        const int bands = int(std::clamp<size_t>(bytes / bandBytes, 1, size_t(height)));
        const auto bandStart = [height, bands](int band) { return int(qint64(height) * band / bands); };
        const int threads = threadsFor(bytes);
        const bool map = !mapped_;
        mapped_ = true;
        std::mutex lock;
        std::condition_variable arrived;
        int written = 0; // bands the server has written
        bool failed = false;
        std::latch allMade(threads);
        std::vector<std::thread> crew;
        crew.reserve(size_t(threads));
        for (int i = 0; i < threads; ++i) {
            crew.emplace_back([&, i] {
                allMade.arrive_and_wait();
                if (map) {
                    const size_t from = bytes * size_t(i) / size_t(threads);
                    const size_t till = bytes * size_t(i + 1) / size_t(threads);
                    populate(info_.shmaddr + from, till - from, false);
                }
                for (int band = 0; band < bands; ++band) {
                    {
                        std::unique_lock wait(lock);
                        arrived.wait(wait, [&] { return written > band || failed; });
                        if (failed) return;
                    }
                    const int y0 = bandStart(band), rows = bandStart(band + 1) - y0;
                    for (int y = y0 + rows * i / threads; y < y0 + rows * (i + 1) / threads; ++y)
                        opaqueCopy(reinterpret_cast<quint32*>(to + y * toStride),
                                   reinterpret_cast<const quint32*>(info_.shmaddr + y * stride), width);
                }
            });
        }
        XImage* header = nullptr;
        bool grabbed = true;
        for (int band = 0; band < bands && grabbed; ++band) {
            const int y0 = bandStart(band), rows = bandStart(band + 1) - y0;
            if (!header || header->height != rows) {
                dropHeader(header);
                header = createHeader(d, QSize(width, rows));
            }
            if (header) {
                header->data = info_.shmaddr + qsizetype(y0) * stride;
                ReplyTrap trap(d);
                grabbed = XShmGetImage(d, root, header, rect.x(), rect.y() + y0, AllPlanes) && !trap.failed();
            } else {
                grabbed = false;
            }
            {
                const std::lock_guard hold(lock);
                if (grabbed)
                    ++written;
                else
                    failed = true;
            }
            arrived.notify_all();
        }
        dropHeader(header);
        for (std::thread& t : crew)
            t.join();
        return grabbed;
    }

    // GUI thread, once the worker has made the segment.
    void settle() {
        if (!pending_.valid() || !adopt() || !display_ || !attach(display_)) return;
        touchServerPages(display_);
    }

    bool adopt() {
        const auto [info, bytes] = pending_.get();
        info_ = info;
        if (!info_.shmaddr) {
            broken_ = true;
            return false;
        }
        capacity_ = bytes;
        mapped_ = keepMapped_;
        return true;
    }

    bool attach(Display* d) {
        if (attached_) return true;
        XDisplay::ErrorTrap trap;
        attached_ = XShmAttach(d, &info_) && !trap.failed();
        if (!attached_) broken_ = true;
        return attached_;
    }

    // An image for a grab, in the buffer the last large one gave back when it has the size: its pages exist
    // already, where a fresh buffer's are made as the copy writes them (at 4K, the most of a grab's time).
    // The buffer comes back when the image's last copy goes, from whichever thread lets it go.
    QImage newImage(QSize size) {
        const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
        const size_t bytes = size_t(bytesPerLine) * size_t(size.height());
        if (bytes < smallestKept) return QImage(size, QImage::Format_ARGB32_Premultiplied);
        uchar* at = nullptr;
        {
            const std::lock_guard lock(spareLock_);
            if (spare_.at && spare_.bytes == bytes) std::swap(at, spare_.at);
        }
        if (!at) {
            at = static_cast<uchar*>(std::malloc(bytes));
            if (!at) return {};
            adviseHugePages(at, bytes);
        }
        auto* buffer = new Buffer{at, bytes};
        QImage image(
            at, size.width(), size.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied,
            [](void* b) { shmGrabber().giveBack(static_cast<Buffer*>(b)); }, buffer);
        if (image.isNull()) giveBack(buffer);
        return image;
    }

    struct Buffer {
        uchar* at = nullptr;
        size_t bytes = 0;
    };

    // The huge-page advice taken back first: the heap may hand the range to small blocks once the buffer
    // is freed, and each of them would then make a whole 2 MiB page (a 4K save's PNG bands took 30 MiB so).
    static void freeBuffer(const Buffer& buffer) {
        if (!buffer.at) return;
        adviseHugePages(buffer.at, buffer.bytes, false);
        std::free(buffer.at);
    }

    bool spareFor(size_t bytes) {
        const std::lock_guard lock(spareLock_);
        return spare_.at && spare_.bytes == bytes;
    }

    // The segment becomes the grab's image and goes away with the image's last copy. A long-lived process
    // has the next one made once the capture has settled; in a process started for one grab, a later grab
    // makes another.
    QImage handOver(Display* d, QSize size) {
        const bool wasShared = std::exchange(shared_, false);
        if (wasShared) Q_EMIT GrabSegmentNotices::shared().taken();
        XShmDetach(d, &info_);
        XFlush(d);
        char* const data = info_.shmaddr;
        const int width = image_->width, height = image_->height;
        const qsizetype bytesPerLine = image_->bytes_per_line;
        info_ = XShmSegmentInfo{};
        attached_ = false;
        mapped_ = false;
        capacity_ = 0;
        if (!keepMapped_) {
            refillBytes_ = size_t(bytesPerLine) * size_t(height);
            Dispatch::after(refillDelay, [size, wasShared] {
                ShmGrabber& shm = shmGrabber();
                shm.refillBytes_ = 0;
                if (shm.display_ == XDisplay::get() && !shm.info_.shmaddr)
                    shm.prepare(shm.display_, size, false);
                if (wasShared) Q_EMIT GrabSegmentNotices::shared().replaced();
            });
        }
        return QImage(
            reinterpret_cast<uchar*>(data), width, height, bytesPerLine, QImage::Format_ARGB32_Premultiplied,
            [](void* at) { shmdt(at); }, data);
    }

    // Any thread. The newest buffer is the one kept, unless released: then none.
    void giveBack(Buffer* buffer) {
        Buffer old;
        {
            const std::lock_guard lock(spareLock_);
            old = keepSpare_ ? std::exchange(spare_, *buffer) : *buffer;
        }
        delete buffer;
        freeBuffer(old);
        if (QCoreApplication::instance()) Dispatch::main([] { shmGrabber().noteUse(); });
    }

    // GUI thread. Once grabs have stopped for a while, this process lets go of what it keeps for them.
    void noteUse() {
        const quint64 use = ++uses_;
        Dispatch::after(idleSeconds, [use] {
            if (use == shmGrabber().uses_) shmGrabber().letGo(true);
        });
    }

    // Any thread: this process's page table entries for a range, and for writing the pages themselves, in
    // one call (far cheaper than a fault per page).
    static void populate(void* begin, size_t bytes, bool write) {
#if defined(MADV_POPULATE_READ) && defined(MADV_POPULATE_WRITE)
        static const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
        const quintptr first = reinterpret_cast<quintptr>(begin) & ~(page - 1);
        const quintptr last = reinterpret_cast<quintptr>(begin) + bytes;
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first,
                    write ? MADV_POPULATE_WRITE : MADV_POPULATE_READ);
#else
        (void)begin;
        (void)bytes;
        (void)write;
#endif
    }

    // The server's first write to a page of the segment is a page fault on its side. Made here band by
    // band from a small pixmap whose contents nobody reads; the next grab overwrites them.
    void touchServerPages(Display* d) {
        const int screen = DefaultScreen(d);
        const int width = std::max(1, int(capacity_ / 4 / 1024));
        const int rows =
            std::clamp(int((size_t(4) << 20) / (size_t(width) * 4)), 1, int(capacity_ / 4 / width));
        const Pixmap pixmap = XCreatePixmap(d, DefaultRootWindow(d), unsigned(width), unsigned(rows),
                                            unsigned(DefaultDepth(d, screen)));
        XImage* band = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, nullptr,
                                       &info_, unsigned(width), unsigned(rows));
        if (band) {
            const size_t bandBytes = bytesOf(band);
            XDisplay::ErrorTrap trap;
            for (size_t offset = 0; bandBytes <= capacity_ && offset < capacity_; offset += bandBytes) {
                band->data = info_.shmaddr + std::min(offset, capacity_ - bandBytes);
                if (!XShmGetImage(d, pixmap, band, 0, 0, AllPlanes) || trap.failed()) break;
            }
            dropHeader(band);
        }
        XFreePixmap(d, pixmap);
        if (!mapped_) madvise(info_.shmaddr, capacity_, MADV_DONTNEED);
    }

    static int threadsFor(size_t bytes) {
        const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
        return int(std::clamp<size_t>(bytes / (size_t(2) << 20), 1, size_t(std::min(cores, 6))));
    }

    // Pixels with the alpha byte set, sixteen bytes at a time (the compiler leaves the plain loop scalar at
    // this optimisation level); to and from may be the same.
    static void opaqueCopy(quint32* to, const quint32* from, qsizetype n) {
        using Block = quint32 __attribute__((vector_size(16)));
        constexpr Block alpha = {0xff000000u, 0xff000000u, 0xff000000u, 0xff000000u};
        qsizetype i = 0;
        for (; i + 4 <= n; i += 4) {
            Block b;
            std::memcpy(&b, from + i, sizeof b);
            b |= alpha;
            std::memcpy(to + i, &b, sizeof b);
        }
        for (; i < n; ++i)
            to[i] = from[i] | 0xff000000u;
    }

    // A fresh image's pages in 2 MiB pages where the kernel allows: made 4 KiB at a time, they were most of
    // a 4K grab's time.
    static void adviseHugePages(uchar* at, size_t bytes, bool on = true) {
        constexpr quintptr huge = quintptr(2) << 20;
        const quintptr first = (reinterpret_cast<quintptr>(at) + huge - 1) & ~(huge - 1);
        const quintptr last = (reinterpret_cast<quintptr>(at) + bytes) & ~(huge - 1);
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, on ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    }

    // Client side only: no request reaches the server. The image keeps a pointer to info_, whose
    // segment id XShmAttach fills in.
    XImage* createHeader(Display* d, QSize size) {
        const int screen = DefaultScreen(d);
        XImage* image = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap,
                                        nullptr, &info_, unsigned(size.width()), unsigned(size.height()));
        if (image && image->bits_per_pixel == 32) return image;
        if (image) XDestroyImage(image);
        return nullptr;
    }

    static void dropHeader(XImage* image) {
        if (!image) return;
        image->data = nullptr;
        XDestroyImage(image);
    }

    static size_t bytesOf(const XImage* image) {
        return size_t(image->bytes_per_line) * size_t(image->height);
    }

    enum class Pages {
        Later,        // the first write makes each
        MakeAndKeep,  // made now and kept mapped here
        MakeAndUnmap, // made now; the segment keeps them, but this process lets go of them
    };

    // Null shmaddr when the system refuses the segment; its pages come with the first write to each.
    static XShmSegmentInfo newSegment(size_t bytes) {
        XShmSegmentInfo info{};
        info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (info.shmid < 0) return info;
        void* at = shmat(info.shmid, nullptr, 0);
        // Marked for removal at once: it goes away with the last process that detaches.
        shmctl(info.shmid, IPC_RMID, nullptr);
        if (at == reinterpret_cast<void*>(-1)) return info;
        info.shmaddr = static_cast<char*>(at);
        info.readOnly = False;
        return info;
    }

    // Any thread.
    static void makePages(const XShmSegmentInfo& info, size_t bytes, Pages pages) {
        // Touching every page now gives the segment its memory, which spares the grab the faults that make
        // it. Unmapped again a chunk at a time, they never add up to this process's memory.
        constexpr size_t chunk = size_t(1) << 20;
        for (size_t at = 0; pages != Pages::Later && at < bytes; at += chunk) {
            const size_t n = std::min(chunk, bytes - at);
            std::memset(info.shmaddr + at, 0, n);
            if (pages == Pages::MakeAndUnmap) madvise(info.shmaddr + at, n, MADV_DONTNEED);
        }
    }

    void releaseSegment() {
        if (pending_.valid()) adopt();
        if (attached_ && display_) XShmDetach(display_, &info_);
        if (info_.shmaddr) shmdt(info_.shmaddr);
        info_ = XShmSegmentInfo{};
        attached_ = false;
        mapped_ = false;
        shared_ = false;
        capacity_ = 0;
    }

    void release() {
        releaseSegment();
        dropHeader(image_);
        image_ = nullptr;
        display_ = nullptr;
    }

    // Captures in a burst come closer than this; past it, the 32 MiB a 4K screen's mapping and spare
    // buffer hold are worth more to the desktop than the 4 ms the next grab saves with them.
    static constexpr double idleSeconds = 3;
    // Long enough for the editor or thumbnail a capture opens to be on the screen first.
    static constexpr double refillDelay = 0.5;
    // A band the server writes in one request: small enough to be in the cache still when it is copied out.
    static constexpr size_t bandBytes = size_t(4) << 20;
    // Buffers smaller than this are cheap to make afresh.
    static constexpr size_t smallestKept = size_t(2) << 20;

    XShmSegmentInfo info_{};
    size_t refillBytes_ = 0; // the size of the segment a hand-over has asked to be made again
    XImage* image_ = nullptr;
    Display* display_ = nullptr;
    std::future<std::pair<XShmSegmentInfo, size_t>> pending_;
    size_t capacity_ = 0; // bytes of the segment
    quint64 uses_ = 0;
    std::mutex spareLock_;
    Buffer spare_;
    bool keepSpare_ = true; // under spareLock_
    bool keepMapped_ = false;
    bool attached_ = false;
    bool mapped_ = false; // this process maps the segment's pages
    bool broken_ = false;
    bool shared_ = false; // a tool was given the segment's id
    int lent_ = 0;        // tool captures that may write into it
    int pendingId_ = -1;  // the id of the segment the worker readies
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
    out = X11Monitors::get(d);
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

void X11ScreenGrabber::prepareGrabs(bool forGrabSoon, int segment) {
    Display* d = XDisplay::get();
    if (!d || !direct32(d)) return;
    // Sized for the whole desktop, the grab the capture tool and a full-screen capture of one screen make.
    const QRect desktop = [this] {
        QRect all;
        for (const ScreenInfo& s : screens())
            all = all.united(s.frame);
        return all;
    }();
    if (desktop.isEmpty()) return;
    if (segment >= 0 && shmGrabber().adoptShared(d, desktop.size(), segment)) return;
    shmGrabber().prepare(d, desktop.size(), forGrabSoon);
}

int X11ScreenGrabber::shareGrabSegment() {
    return XDisplay::get() ? shmGrabber().share() : -1;
}

void X11ScreenGrabber::lendGrabSegment(bool lent) {
    shmGrabber().lend(lent);
}

void X11ScreenGrabber::releaseGrabMemory() {
    shmGrabber().letGo(false);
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
