// The standby tool's request line, apart from the rest of the driver: the capture tool reads it and links
// nothing more of the program for it.
#include "capture/Capturer.h"

#include <QFile>

// Each argument percent-encoded, so that spaces and newlines in a path cannot split it.
QByteArray Capturer::standbyRequest(const QStringList& arguments) {
    QByteArrayList parts;
    for (const QString& a : arguments)
        parts << QFile::encodeName(a).toPercentEncoding();
    return parts.join(' ') + '\n';
}

std::optional<QStringList> Capturer::parseStandbyRequest(const QByteArray& line) {
    QByteArray text = line;
    if (text.endsWith('\n')) text.chop(1);
    if (text.isEmpty() || text.contains('\n')) return std::nullopt;
    QStringList out;
    for (const QByteArray& part : text.split(' ')) {
        if (part.isEmpty()) return std::nullopt;
        out << QFile::decodeName(QByteArray::fromPercentEncoding(part));
    }
    return out;
}
