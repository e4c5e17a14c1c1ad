#include "export/Exporter.h"

#include "core/Telemetry.h"
#include "core/TempFolder.h"
#include "core/Trace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool Exporter::isPrivateFolder(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

QString Exporter::tempFolderParent() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime)) return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

std::optional<QString> Exporter::tempFolder() {
    return TempFolder::path();
}

void Exporter::cleanTempFolder(const std::optional<QString>& folder, const QDateTime& now) {
    std::optional<QString> path = folder;
    if (!path) {
        // Only look at the folder when it already exists: cleaning must not create it.
        const QString candidate = QDir(tempFolderParent()).filePath(tempFolderName);
        if (!QFileInfo(candidate).exists()) return;
        path = tempFolder();
        if (!path) return;
    }
    QDir dir(*path);
    if (!dir.exists()) return;
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (tracing()) std::printf("cleanTempFolder: %s\n", qPrintable(names.join(QStringLiteral(", "))));
    std::fflush(stdout);
    auto stop = [] {
        if (tracing()) std::printf("OOPS: Can't cleanup test folder\n");
        std::fflush(stdout);
    };
    for (const QString& name : names) {
        const QString entry = dir.filePath(name);
        const QByteArray native = QFile::encodeName(entry);
        // The entry itself, never what a link points at.
        struct statx st {};
        if (::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME | STATX_TYPE,
                    &st) != 0)
            return stop();
        // Without a birth time (some file systems), the last change stands in: these files are written once.
        const statx_timestamp& ts = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime;
        const QDateTime created = QDateTime::fromMSecsSinceEpoch(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
        if (created.secsTo(now) <= tempFileMaxAgeSeconds) continue;
        // removeRecursively takes links inside away without entering them; QFile::remove unlinks a link.
        const bool removed = S_ISDIR(st.stx_mode) ? QDir(entry).removeRecursively() : QFile::remove(entry);
        if (!removed) return stop();
    }
}
