#pragma once
// This process's resident memory, read from /proc/self/status, for tests that bound what an action costs.
#include <QByteArray>
#include <QFile>

namespace support {

// VmRSS in MiB; negative when it cannot be read.
inline double residentMiB() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

} // namespace support
