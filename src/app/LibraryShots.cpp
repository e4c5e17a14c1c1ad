/*
 * Keeps the screenshot library in step with files the export commands write. A save signal leads
 * to indexerFor, which decides whether the file belongs to the library, then to indexing, then to
 * dropping the old thumbnail, and last to the caller's indexed callback.
 */
#include "app/LibraryShots.h"

#include "app/HubParts.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "export/ExportCommands.h"
#include "library/IndexMachine.h"
#include "library/ScreenLib.h"
#include "library/ThumbnailCache.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The indexer of the library whose folder holds file; none while the library is off or elsewhere.
IndexMachine* indexerFor(HubParts& parts, const QString& file) {
    if (!Settings::shared().libEnabled() || !parts.library() || !parts.indexer()) return nullptr;
    const QString folder = QDir::cleanPath(QFileInfo(file).absolutePath());
    // Both paths are cleaned, so "/shots/" and "/shots" match. The folder has to be the same one:
    // "/shots/sub/a.png" gives "/shots/sub" and is left out.
    if (folder != QDir::cleanPath(parts.library()->folder())) return nullptr;
    return parts.indexer();
}

} // namespace

// The connections last as long as context, and parts is held by reference, so it has to outlive
// context.
void LibraryShots::follow(ExportCommands& exports, HubParts& parts, QObject* context,
                          std::function<void()> indexed) {
    QObject::connect(&exports, &ExportCommands::shotSaved, context,
                     [&parts, indexed](const QString& file, const QMap<QString, QString>& metadata) {
                         indexSavedShot(parts, file, metadata, indexed);
                     });
    QObject::connect(&exports, &ExportCommands::shotSavedAs, context,
                     [&parts, indexed](const QString& file) { indexSavedAs(parts, file, indexed); });
}

void LibraryShots::indexSavedShot(HubParts& parts, const QString& file, const QMap<QString, QString>& metadata,
                                  std::function<void()> indexed) {
    IndexMachine* indexer = indexerFor(parts, file);
    if (!indexer) return;
    ThumbnailCache* thumbnails = &parts.thumbnails();
    // The job copies the file name, metadata and callback because it may run after this call has
    // returned; the indexer and the cache are plain pointers and must still exist then.
    indexer->inBackground([indexer, thumbnails, file, metadata, indexed] {
        timerStart("lib:indexShot");
        indexer->indexFile(file, metadata);
        Telemetry::shared().event("lib:indexShot", {{"timer", timerText("lib:indexShot")}});
        // Dropped before the callback, so a view refreshed by it does not find the old picture.
        thumbnails->remove(file);
        if (indexed) indexed();
    });
}

void LibraryShots::indexSavedAs(HubParts& parts, const QString& file, std::function<void()> indexed) {
    IndexMachine* indexer = indexerFor(parts, file);
    if (!indexer) return;
    ThumbnailCache* thumbnails = &parts.thumbnails();
    // The file name alone is enough for the lookup, as indexerFor has already matched the folder.
    // A known file, one saved over, is reindexed within this call, callback included.
    if (parts.library()->record(QFileInfo(file).fileName())) {
        indexer->reindexFile(file);
        thumbnails->remove(file);
        if (indexed) indexed();
        return;
    }
    indexer->inBackground([indexer, thumbnails, file, indexed] {
        // A new file is indexed with empty metadata, since shotSavedAs carries none.
        indexer->indexFile(file, {});
        thumbnails->remove(file);
        if (indexed) indexed();
    });
}
