#pragma once
// What the tests learn of other processes from /proc.
#include <QByteArray>
#include <QFile>
#include <QString>

// The process has ended (gone, or a zombie nobody has reaped yet).
inline bool processEnded(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

// Shared-memory segments (System V) mapped into the process.
inline int sharedSegments(const QString& pid = QStringLiteral("self")) {
    QFile maps("/proc/" + pid + "/maps");
    if (!maps.open(QIODevice::ReadOnly)) return -1;
    return int(maps.readAll().count("SYSV"));
}
