// glimra-screencapture: the capture tool the program drives as a child process.
//
//   glimra-screencapture [-x] [-i | -w | -R x,y,w,h] [-o] file
//
//   -x  no sound (there is none; accepted for the driver's command line)
//   -i  select an area; Space switches to picking a window and back
//   -w  pick a window
//   -o  a picked window comes without its shadow margin
//   -R  capture the given rectangle (global points, origin top left of the first screen) at once
//
// It writes a PNG file, prints the captured rectangle as "(x, y, w, h)" and, for a picked window,
// "capture window id 0x<hex>", and puts the rectangle as a property list into the file's extended
// attribute com.apple.metadata:kMDItemScreenCaptureGlobalRect. Exit status: 0 captured; 1 cancelled with
// Escape (no file); 2 bad arguments, or a -R rectangle outside the screens; 3 no X display; 4 nothing
// captured or the file could not be written (no file is left then). Failures print one line starting with
// "glimra-screencapture: ".
//
//   glimra-screencapture --standby
//
// The same run started ahead of need: it readies itself without reading the screen, waits for one line
// on its input holding the arguments above (Capturer::standbyRequest), and then runs as if started with
// them. Its input ending first ends it with status 1. GLIMRA_GRAB_SEGMENT in its environment names the
// program's own grab buffer (a System V shared-memory id): the tool grabs into that one rather than make
// its own, and writes into it only once asked.
//
// The file is written for the program to read back at once: a fast, low deflate level, RGB when opaque.
#include "capture/Capturer.h"
#include "capture/RegionSelector.h"
#include "platform/Defaults.h"
#include "platform/ImageIO.h"
#include "platform/PropertyList.h"
#include "platform/WindowServer.h"
#include "platform/Xattr.h"

#include <QApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Exit statuses.
enum : int { captured = 0, cancelled = 1, usageError = 2, noDisplay = 3, notWritten = 4 };

struct Options {
    enum class Kind { area, window, rect } kind = Kind::area;
    bool shadow = true;
    QRect rect;
    QString path;
};

void usage() {
    std::fprintf(stderr, "usage: glimra-screencapture [-x] [-i | -w | -R x,y,w,h] [-o] file\n");
}

// X coordinates are 16 bits: a rectangle the server cannot name is refused before any arithmetic on it.
bool withinScreenRange(qint64 x, qint64 y, qint64 w, qint64 h) {
    const qint64 low = -32768, high = 32767;
    return x >= low && y >= low && x <= high && y <= high && w <= high && h <= high && x + w - 1 <= high &&
           y + h - 1 <= high;
}

std::optional<QRect> parseRect(const QString& text) {
    const QStringList parts = text.split(',');
    if (parts.size() != 4) return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
    }
    if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
    if (!withinScreenRange(v[0], v[1], v[2], v[3])) {
        std::fprintf(stderr,
                     "glimra-screencapture: -R %s is outside the range of screen coordinates (x and y from "
                     "-32768 to 32767, the far edges no further)\n",
                     qPrintable(text));
        return std::nullopt;
    }
    return QRect(v[0], v[1], v[2], v[3]);
}

std::optional<Options> parse(const QStringList& args) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "-x") continue;
        if (a == "-i")
            o.kind = Options::Kind::area;
        else if (a == "-w")
            o.kind = Options::Kind::window;
        else if (a == "-o")
            o.shadow = false;
        else if (a.startsWith("-R")) {
            QString value = a.mid(2);
            if (value.isEmpty() && i + 1 < args.size()) value = args[++i];
            const auto rect = parseRect(value);
            if (!rect) return std::nullopt;
            o.kind = Options::Kind::rect;
            o.rect = *rect;
        } else if (a.startsWith('-') && a.size() > 1) {
            return std::nullopt;
        } else if (o.path.isEmpty()) {
            o.path = a;
        } else {
            return std::nullopt;
        }
    }
    if (o.path.isEmpty()) return std::nullopt;
    return o;
}

bool writeResult(const QImage& image, const QRect& rect, const QString& path) {
    if (image.isNull()) {
        std::fprintf(stderr, "glimra-screencapture: nothing was captured\n");
        return false;
    }
    // Encoded in memory first: every byte that reaches the disk is then one checked write. The program
    // decodes it once and encodes nothing until the user saves, so speed beats size here.
    ImageIO::Options encoding;
    encoding.pngLevel = 1;
    const std::optional<QByteArray> encoded = ImageIO::encodePng(image, encoding);
    if (!encoded || encoded->isEmpty()) {
        std::fprintf(stderr, "glimra-screencapture: the image could not be encoded\n");
        return false;
    }
    const QByteArray& png = *encoded;
    // The file appears whole or not at all: a failed write leaves nothing behind. Unbuffered, because a
    // buffered write that fails on a full disk at commit() still gives an empty file and success.
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                         file.write(png) == png.size() && file.commit();
    if (!written || QFileInfo(path).size() != png.size()) {
        std::fprintf(stderr, "glimra-screencapture: can't write %s: %s\n", qPrintable(path),
                     qPrintable(written ? QStringLiteral("the file came out short") : file.errorString()));
        if (written)
            QFile::remove(path);
        else
            file.cancelWriting();
        return false;
    }
    const QByteArray plist = PropertyList::toXml(
        QVariantList{double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())});
    QString error;
    if (!Xattr::set(path, Capturer::rectAttribute, plist, &error)) {
        std::fprintf(stderr, "glimra-screencapture: no capture attribute on the file: %s\n",
                     qPrintable(error));
    }
    std::printf("captured area (%d, %d, %d, %d)\n", rect.x(), rect.y(), rect.width(), rect.height());
    std::fflush(stdout);
    return true;
}

// Qt ends the process with an abort when its X connection fails: find out first, and say so.
bool displayReachable() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb")) return true; // Qt's platform decides
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty()) {
        std::fprintf(stderr, "glimra-screencapture: no X display: DISPLAY is not set\n");
        return false;
    }
    Display* display = XOpenDisplay(name.constData());
    if (!display) {
        std::fprintf(stderr, "glimra-screencapture: no X display: can't open \"%s\"\n", name.constData());
        return false;
    }
    XCloseDisplay(display);
    return true;
}

QRect desktopBounds() {
    QRect all;
    for (const ScreenInfo& s : WindowServer::screens())
        all = all.united(s.frame);
    return all;
}

// The overlay's frozen screens follow the program's captureCursor setting as its own selector does,
// read from its settings file when the overlay opens.
void provideFrozenScreens(QApplication& app) {
    frozenScreenSource.set(&app, [](const ScreenInfo& screen) -> std::optional<QImage> {
        const QString cursor = Defaults::standard()
                                   .stringForKey(QStringLiteral("captureCursor"))
                                   .value_or(QStringLiteral("auto"));
        if (cursor == QLatin1String("auto")) return std::nullopt;
        QImage image = WindowServer::grabRect(screen.frame);
        if (!image.isNull() && cursor == QLatin1String("include"))
            WindowServer::drawCursor(image, screen.frame, screen.scale);
        return image;
    });
}

// One capture: what was asked, and what the event loop's handlers share until it ends.
struct Run {
    Options options;
    QRect desktop;
    QImage snapshot;
    int status = cancelled;
};

// Starts the capture: the exit status when it is over at once, none when the event loop carries it on.
std::optional<int> start(QApplication& app, Run& run) {
    const Options& options = run.options;
    if (options.kind == Options::Kind::rect) {
        if (!desktopBounds().intersects(options.rect)) {
            std::fprintf(stderr, "glimra-screencapture: -R %d,%d,%d,%d lies outside every screen\n",
                         options.rect.x(), options.rect.y(), options.rect.width(), options.rect.height());
            return usageError;
        }
        const QImage image = WindowServer::grabRect(options.rect);
        return writeResult(image, options.rect, options.path) ? captured : notWritten;
    }

    // The whole desktop as it was before the overlay appeared: picked windows are cut from it.
    run.desktop = desktopBounds();
    run.snapshot = WindowServer::grabRect(run.desktop);
    setFrozenDesktop(run.snapshot, run.desktop);
    RegionSelector* selector = showRegionSelector(true, [&app, &run](const QRectF& rect) {
        if (rect.width() >= 1 && rect.height() >= 1) {
            const QImage image = croppedFrozenImage();
            run.status = writeResult(image, rect.toRect(), run.options.path) ? captured : notWritten;
        }
        closeRegionSelector();
        QTimer::singleShot(0, &app, [&app, &run] { app.exit(run.status); });
    });
    selector->allowWindowPick = true;
    selector->pickingWindow = options.kind == Options::Kind::window;
    selector->onWindowPicked = [&app, &run](const WindowInfo& w) {
        const QRect bounds = *w.bounds;
        QImage image = run.snapshot.copy(bounds.translated(-run.desktop.topLeft()));
        if (run.options.shadow) image = WindowServer::addShadowMargin(image);
        std::printf("capture window id 0x%x\n", w.number);
        std::fflush(stdout);
        run.status = writeResult(image, bounds, run.options.path) ? captured : notWritten;
        closeRegionSelector();
        QTimer::singleShot(0, &app, [&app, &run] { app.exit(run.status); });
    };
    selector->redraw();
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    // The overlay holds the keyboard: it must not outlive the program waiting for it.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return cancelled;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool standby = arguments.size() == 2 && arguments[1] == Capturer::standbyArgument;
    Run run;
    if (!standby) {
        const std::optional<Options> options = parse(arguments);
        if (!options) {
            usage();
            return usageError;
        }
        run.options = *options;
    }
    if (!displayReachable()) return noDisplay;
    QApplication app(argc, argv);
    if (!WindowServer::available()) {
        std::fprintf(stderr, "glimra-screencapture: no X display\n");
        return noDisplay;
    }
    provideFrozenScreens(app);
    if (!standby) {
        if (const std::optional<int> status = start(app, run)) return *status;
        return app.exec();
    }

    bool shared = false;
    const int segment = qEnvironmentVariableIntValue("GLIMRA_GRAB_SEGMENT", &shared);
    WindowServer::prepareGrabs(true, shared ? segment : -1);
    QByteArray request;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) return;
        if (n <= 0) {
            // The program let its standby tool go.
            input.setEnabled(false);
            app.exit(cancelled);
            return;
        }
        request.append(buffer, n);
        const qsizetype end = request.indexOf('\n');
        if (end < 0) return;
        input.setEnabled(false);
        const std::optional<QStringList> asked = Capturer::parseStandbyRequest(request.left(end + 1));
        const std::optional<Options> options =
            asked ? parse(QStringList{arguments[0]} + *asked) : std::nullopt;
        if (!options) {
            usage();
            app.exit(usageError);
            return;
        }
        run.options = *options;
        if (const std::optional<int> status = start(app, run)) app.exit(*status);
    });
    return app.exec();
}
