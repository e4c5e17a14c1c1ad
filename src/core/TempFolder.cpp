/*
 * Picks a parent folder, creates the program's temporary folder in it and hands the path out after
 * checking owner, type and mode. Failures to create or verify the folder are reported through
 * Telemetry and give no path.
 */
#include "core/TempFolder.h"

#include "core/Telemetry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace TempFolder {

bool isPrivate(const QString& path) {
    // lstat does not follow links, so a link to a good folder fails the directory test. Mode 0750
    // fails too, as 0750 & 077 is 050.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

QString parent() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivate(runtime)) return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

std::optional<QString> path() {
    const QString base = parent();
    if (base.isEmpty()) return std::nullopt;
    if (!QDir().mkpath(base)) return std::nullopt;
    const QString folder = QDir(base).filePath(name);
    const QByteArray native = QFile::encodeName(folder);
    // An existing folder is accepted here because isPrivate checks it next.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        Telemetry::shared().oops("tempFolder()", "Can't create temp folder");
        return std::nullopt;
    }
    if (!isPrivate(folder)) {
        Telemetry::shared().oops("tempFolder()", "Temp folder is not private");
        return std::nullopt;
    }
    return folder;
}

} // namespace TempFolder
