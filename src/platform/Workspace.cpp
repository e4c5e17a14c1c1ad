/*
 * Looks up the desktop picture and passes file-manager requests on. The two setting readers work
 * on their own, one from the gsettings tool and one from Plasma's configuration file, and both put
 * what they read through existingFile, so a path they return named a regular file at that moment.
 * The other methods go to the backend from PlatformBackends::desktop(); on X11 that backend calls
 * the two readers in its turn.
 */
#include "platform/Workspace.h"

#include "platform/DesktopIntegration.h"
#include "platform/PlatformBackends.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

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
        // This blocks the caller, so the wait is capped at 2000 ms. A timeout, a crash or a
        // non-zero exit code all count as no picture.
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
        // For [Containments][7] rest is empty, and only there does lastScreen= count. The
        // wallpaper groups below it store their image under the same key 7, which is how the two
        // maps are joined after the loop.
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
        // Kept in case no containment with an existing picture matches the screen. The map sorts
        // its keys as strings, so "10" comes before "2".
        if (fallback.isEmpty()) fallback = path;
    }
    return fallback;
}

QString Workspace::desktopImageURL(int screenIndex) {
    return PlatformBackends::desktop().desktopImageURL(screenIndex);
}

QImage Workspace::rootPixmapImage(const QRect& global) {
    if (global.isEmpty()) return {};
    return PlatformBackends::desktop().rootPixmapImage(global);
}

bool Workspace::revealFile(const QString& path) {
    return bool(PlatformBackends::desktop().revealFile(path));
}

bool Workspace::revealFiles(const QStringList& paths) {
    return bool(PlatformBackends::desktop().revealFiles(paths));
}
