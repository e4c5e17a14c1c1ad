#include "platform/Workspace.h"

#include "platform/WindowServer.h"
#include "platform/XDisplay.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

QString existingFile(QString text) {
    text = text.trimmed();
    if (text.startsWith('\'') && text.endsWith('\'') && text.size() >= 2) text = text.mid(1, text.size() - 2);
    if (text.isEmpty()) return {};
    const QUrl url(text);
    const QString path = url.isLocalFile() ? url.toLocalFile() : text;
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

QString Workspace::gnomeDesktopImage() {
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty()) return {};
    auto read = [&](const QString& key) {
        QProcess p;
        p.start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.background"), key});
        if (!p.waitForFinished(2000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return QString();
        return existingFile(QString::fromUtf8(p.readAllStandardOutput()));
    };
    return read(QStringLiteral("picture-uri"));
}

QString Workspace::kdeDesktopImage(const QString& appletsrcPath, int screenIndex) {
    QFile file(appletsrcPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    // Containments carry their screen as lastScreen; their wallpaper lives in the group
    // [Containments][N][Wallpaper][org.kde.image][General] under Image=.
    static const QRegularExpression group(QStringLiteral(R"(^\[Containments\]\[(\d+)\](.*)$)"));
    QMap<QString, int> screenOf;
    QMap<QString, QString> imageOf;
    QString current, rest;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith('[')) {
            const auto m = group.match(line);
            current = m.hasMatch() ? m.captured(1) : QString();
            rest = m.hasMatch() ? m.captured(2) : QString();
            continue;
        }
        if (current.isEmpty()) continue;
        if (rest.isEmpty() && line.startsWith(QLatin1String("lastScreen="))) {
            screenOf[current] = line.mid(11).toInt();
        } else if (rest.startsWith(QLatin1String("[Wallpaper]")) &&
                   line.startsWith(QLatin1String("Image="))) {
            imageOf[current] = line.mid(6);
        }
    }
    QString fallback;
    for (auto it = imageOf.begin(); it != imageOf.end(); ++it) {
        const QString path = existingFile(it.value());
        if (path.isEmpty()) continue;
        if (screenOf.value(it.key(), -1) == screenIndex) return path;
        if (fallback.isEmpty()) fallback = path;
    }
    return fallback;
}

QString Workspace::desktopImageURL(int screenIndex) {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    const QString appletsrc = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                              QStringLiteral("/plasma-org.kde.plasma.desktop-appletsrc");
    if (desktop.contains(QLatin1String("KDE"))) {
        const QString kde = kdeDesktopImage(appletsrc, screenIndex);
        if (!kde.isEmpty()) return kde;
    }
    const QString gnome = gnomeDesktopImage();
    if (!gnome.isEmpty()) return gnome;
    return kdeDesktopImage(appletsrc, screenIndex);
}

QImage Workspace::rootPixmapImage(const QRect& global) {
    Display* d = XDisplay::get();
    if (!d || global.isEmpty()) return {};
    XDisplay::ErrorTrap trap;
    const Window root = DefaultRootWindow(d);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Pixmap pixmap = 0;
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        if (XGetWindowProperty(d, root, XInternAtom(d, name, False), 0, 1, False, XA_PIXMAP, &type, &format,
                               &items, &after, &data) == Success &&
            data && items == 1 && format == 32) {
            pixmap = Pixmap(*reinterpret_cast<unsigned long*>(data));
        }
        if (data) XFree(data);
        data = nullptr;
        if (pixmap) break;
    }
    if (!pixmap) return {};
    Window r = 0;
    int px = 0, py = 0;
    unsigned int pw = 0, ph = 0, border = 0, depth = 0;
    if (!XGetGeometry(d, pixmap, &r, &px, &py, &pw, &ph, &border, &depth) || trap.failed()) return {};
    const QRect rootRect(WindowServer::globalToRoot(global.topLeft()), global.size());
    const QRect part = rootRect.intersected(QRect(0, 0, int(pw), int(ph)));
    if (part.isEmpty()) return {};
    XImage* ximage =
        XGetImage(d, pixmap, part.x(), part.y(), part.width(), part.height(), AllPlanes, ZPixmap);
    if (!ximage || trap.failed()) {
        if (ximage) XDestroyImage(ximage);
        return {};
    }
    QImage out(global.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    const QPoint at = part.topLeft() - rootRect.topLeft();
    Visual* visual = DefaultVisual(d, DefaultScreen(d));
    for (int y = 0; y < part.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(at.y() + y)) + at.x();
        for (int x = 0; x < part.width(); ++x) {
            const unsigned long p = XGetPixel(ximage, x, y);
            if (visual->red_mask == 0xff0000)
                row[x] = 0xff000000u | quint32(p & 0xffffff);
            else
                row[x] = qRgb(int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff));
        }
    }
    XDestroyImage(ximage);
    return out;
}
