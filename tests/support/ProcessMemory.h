#pragma once
// This process's memory, read from /proc/self/status, for tests that bound what an action costs.
#include <QByteArray>
#include <QFile>

namespace support {

// A field of /proc/self/status ("VmRSS", "RssShmem", ...) in MiB; negative when it cannot be read.
inline double statusMiB(const QByteArray& field) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

inline double residentMiB() {
    return statusMiB("VmRSS");
}

} // namespace support
