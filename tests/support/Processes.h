#pragma once
// What the tests learn of other processes from /proc.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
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

// The environment of a program run as a user of its own would run it: home, runtime, config, cache and
// data folders under root (made here; the runtime folder private, as a session's is).
inline QProcessEnvironment ownHome(const QString& root) {
    const QDir dir(root);
    for (const char* sub : {"runtime", "config", "cache", "data"}) dir.mkpath(sub);
    QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root);
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    return env;
}
