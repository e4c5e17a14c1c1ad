#include "platform/LaunchAtLogin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

QString LaunchAtLogin::entryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/autostart/glimra.desktop";
}

QString LaunchAtLogin::executable() {
    return QCoreApplication::applicationFilePath();
}

bool LaunchAtLogin::isEnabled() {
    QFile f(entryPath());
    if (!f.open(QIODevice::ReadOnly)) return false;
    // A user who switched the entry off in the desktop's settings keeps it off.
    const QByteArray text = f.readAll();
    return !text.contains("\nHidden=true") && !text.contains("X-GNOME-Autostart-enabled=false");
}

bool LaunchAtLogin::setEnabled(bool on) {
    const QString path = entryPath();
    if (!on) return !QFileInfo::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).path())) return false;
    QString exec = executable();
    // Exec quoting of the desktop entry format.
    if (exec.contains(QRegularExpression("[\\s\"'\\\\$`]"))) {
        exec.replace("\\", "\\\\").replace("\"", "\\\"").replace("$", "\\$").replace("`", "\\`");
        exec = "\"" + exec + "\"";
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write("[Desktop Entry]\nType=Application\nName=Glimra\nExec=" + exec.toUtf8() +
            "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    return f.commit();
}
