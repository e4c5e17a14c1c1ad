#include "export/Exporter.h"

#include "core/Telemetry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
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
    const QString parent = tempFolderParent();
    if (parent.isEmpty()) return std::nullopt;
    if (!QDir().mkpath(parent)) return std::nullopt;
    const QString path = QDir(parent).filePath(tempFolderName);
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        Telemetry::shared().oops("tempFolder()", "Can't create temp folder");
        return std::nullopt;
    }
    if (!isPrivateFolder(path)) {
        Telemetry::shared().oops("tempFolder()", "Temp folder is not private");
        return std::nullopt;
    }
    return path;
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
    bool failed = false;
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries) {
        QDateTime created = info.birthTime();
        if (!created.isValid()) created = info.lastModified();
        if (!created.isValid() || created.secsTo(now) <= tempFileMaxAgeSeconds) continue;
        // QFile::remove takes a link away without touching its target.
        if (!QFile::remove(info.filePath())) failed = true;
    }
    if (failed) Telemetry::shared().oops("cleanTempFolder(url:)", "OOPS: Can't cleanup test folder");
}
