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
// attribute com.apple.metadata:kMDItemScreenCaptureGlobalRect. Escape cancels: no file, exit status 1.
#include "capture/Capturer.h"
#include "capture/RegionSelector.h"
#include "platform/PropertyList.h"
#include "platform/WindowServer.h"
#include "platform/Xattr.h"

#include <QApplication>
#include <QImageWriter>
#include <QSaveFile>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <optional>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

struct Options {
    enum class Kind { area, window, rect } kind = Kind::area;
    bool shadow = true;
    QRect rect;
    QString path;
};

void usage() {
    std::fprintf(stderr, "usage: glimra-screencapture [-x] [-i | -w | -R x,y,w,h] [-o] file\n");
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "glimra-screencapture: can't write %s\n", qPrintable(path));
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(image) || !file.commit()) {
        std::fprintf(stderr, "glimra-screencapture: can't write %s\n", qPrintable(path));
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

QRect desktopBounds() {
    QRect all;
    for (const ScreenInfo& s : WindowServer::screens())
        all = all.united(s.frame);
    return all;
}

} // namespace

int main(int argc, char** argv) {
    // The overlay holds the keyboard: it must not outlive the program waiting for it.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return 1;
    QApplication app(argc, argv);
    const std::optional<Options> options = parse(app.arguments());
    if (!options) {
        usage();
        return 2;
    }
    if (!WindowServer::available()) {
        std::fprintf(stderr, "glimra-screencapture: no X display\n");
        return 3;
    }
    if (options->kind == Options::Kind::rect) {
        return writeResult(WindowServer::grabRect(options->rect), options->rect, options->path) ? 0 : 1;
    }

    // The whole desktop as it was before the overlay appeared: picked windows are cut from it.
    const QRect desktop = desktopBounds();
    const QImage snapshot = WindowServer::grabRect(desktop);
    int status = 1;
    RegionSelector* selector = showRegionSelector(true, [&](const QRectF& rect) {
        if (rect.width() >= 1 && rect.height() >= 1) {
            const QImage image = croppedFrozenImage();
            if (writeResult(image, rect.toRect(), options->path)) status = 0;
        }
        closeRegionSelector();
        QTimer::singleShot(0, &app, [&] { app.exit(status); });
    });
    selector->allowWindowPick = true;
    selector->pickingWindow = options->kind == Options::Kind::window;
    selector->onWindowPicked = [&](const WindowInfo& w) {
        const QRect bounds = *w.bounds;
        QImage image = snapshot.copy(bounds.translated(-desktop.topLeft()));
        if (options->shadow) image = WindowServer::addShadowMargin(image);
        std::printf("capture window id 0x%x\n", w.number);
        std::fflush(stdout);
        if (writeResult(image, bounds, options->path)) status = 0;
        closeRegionSelector();
        QTimer::singleShot(0, &app, [&] { app.exit(status); });
    };
    selector->redraw();
    return app.exec();
}
