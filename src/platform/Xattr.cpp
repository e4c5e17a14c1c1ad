/*
 * Wraps the Linux xattr calls: each operation encodes the path for the file system, prefixes the
 * name through linuxName, and on failure puts the system's reason into the optional error string.
 */
#include "platform/Xattr.h"

#include <QFile>

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace {
// Has to run right after the failed call, before another call can overwrite errno.
void report(QString* error) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

bool Xattr::set(const QString& path, const QString& name, const QByteArray& value, QString* error) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray key = linuxName(name).toUtf8();
    if (::setxattr(file.constData(), key.constData(), value.constData(), size_t(value.size()), 0) != 0) {
        report(error);
        return false;
    }
    return true;
}

std::optional<QByteArray> Xattr::get(const QString& path, const QString& name, QString* error) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray key = linuxName(name).toUtf8();
    // Size and value take two calls, so a value that keeps growing is tried three times and then
    // reported as ERANGE.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::getxattr(file.constData(), key.constData(), nullptr, 0);
        if (size < 0) break;
        QByteArray value(qsizetype(size), Qt::Uninitialized);
        const ssize_t got = ::getxattr(file.constData(), key.constData(), value.data(), size_t(size));
        if (got >= 0) {
            // The value may also have shrunk in between: 20 bytes announced and 12 read leaves 12.
            value.truncate(qsizetype(got));
            return value;
        }
        if (errno != ERANGE) break; // ERANGE: it grew between the two calls
    }
    report(error);
    return std::nullopt;
}

bool Xattr::remove(const QString& path, const QString& name, QString* error) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray key = linuxName(name).toUtf8();
    if (::removexattr(file.constData(), key.constData()) != 0) {
        report(error);
        return false;
    }
    return true;
}
