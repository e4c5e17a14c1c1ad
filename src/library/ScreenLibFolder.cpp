// The library against its folder: synchronisation with the folder's entries and moving files to the Trash.
#include "library/ScreenLib.h"

#include "core/Telemetry.h"
#include "core/Trace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Beyond this many seconds gone, a record leaves the library.
constexpr qint64 kGoneLimit = 2592000;

} // namespace

bool ScreenLib::sync(const QSet<QString>& files) {
    return sync(files, nowSeconds());
}

bool ScreenLib::sync(const QSet<QString>& files, qint64 now) {
    bool markedOrBack = false;
    bool changed = false;
    {
        std::lock_guard lock(recLock_);
        for (const GrabPtr& grab : records_) {
            const QString name = grab->filename();
            const bool present = files.contains(name);
            if (!present && grab->gone() == 0) {
                grab->setGone(now);
                qCDebug(lcTrace).noquote() << "MARKED FOR DELETION  |  " << name;
                markedOrBack = changed = true;
            } else if (present && grab->gone() > 0) {
                grab->setGone(0);
                qCDebug(lcTrace).noquote() << "RESURRECTED          |  " << name;
                markedOrBack = changed = true;
            }
            if (grab->gone() > 0 && now - grab->gone() > kGoneLimit) {
                grab->deleteMePlease = true;
                qCDebug(lcTrace).noquote() << "REMOVED FROM THE LIB |     " << name;
                changed = true;
            }
        }
        dropMarkedLocked();
    }
    if (changed) requestSave();
    return markedOrBack;
}

void ScreenLib::deleteFiles(const QList<QUrl>& urls) {
    const QString libraryFolder = QDir::cleanPath(QDir(folder()).absolutePath());
    QStringList failed;
    bool dropped = false;
    // Qt makes the Trash inside the user's data folder only when that folder exists; without it the
    // trashed files would land in the working folder.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    {
        std::lock_guard lock(recLock_);
        const qsizetype before = records_.size();
        for (const QUrl& url : urls) {
            const QString path = QDir::cleanPath(url.toLocalFile());
            const QFileInfo info(path);
            // Only a file of this library's folder: a name alike elsewhere is not ours to move.
            if (!url.isLocalFile() || QDir::cleanPath(info.absolutePath()) != libraryFolder) continue;
            const auto at = getIndByFilename(info.fileName());
            if (!at) continue;
            QFile file(path);
            if (file.moveToTrash()) {
                records_[*at]->deleteMePlease = true;
            } else {
                Telemetry::shared().oops(QStringLiteral("delete(urls:)"),
                                         QStringLiteral("Deletion error: ") + file.errorString());
                failed.append(info.fileName());
            }
        }
        dropMarkedLocked();
        dropped = records_.size() < before;
    }
    // The notices come once the records are free again, so a window showing them may ask the library.
    for (const QString& name : failed)
        Q_EMIT deleteFailed(name);
    // The window's delete returns at once; the rewrite follows in the background.
    if (dropped) inBackground([this] { requestSave(); });
}
