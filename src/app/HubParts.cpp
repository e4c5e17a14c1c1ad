/*
 * Builds and owns the long-lived parts of the hub and wires those that depend on each other. The
 * library and its indexer are a pair: both are made in the constructor when a screenshot folder is
 * set, otherwise by the first openLibrary call. Reading the library's records is a separate step,
 * so construction stays apart from loading.
 */
#include "app/HubParts.h"

#include "capture/ScrollCapturer.h"
#include "capture/VisionStitcher.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "export/Exporter.h"
#include "export/PinCommands.h"
#include "library/IndexMachine.h"
#include "library/ScreenLib.h"
#include "library/ThumbnailCache.h"
#include "preferences/Announcer.h"
#include "preferences/UpdateDownload.h"
#include "preferences/Updater.h"
#include "ui/Notifier.h"
#include "upload/CompanionUploader.h"
#include "upload/ServiceUploader.h"

#include <QApplication>
#include <QUrl>

namespace {

// What the library says of a file that did not go to the Trash.
void connectLibraryNotices(ScreenLib& library) {
    // The library is sender and context alike, so the connection ends with it.
    QObject::connect(&library, &ScreenLib::deleteFailed, &library, [](const QString& fileName) {
        Notifier::shared().show(QStringLiteral("Failed to delete ") + fileName,
                                QStringLiteral("Is file being used elsewhere?"), std::nullopt, QString(), true,
                                5.0);
        QApplication::beep();
    });
}

} // namespace

// Members are initialised in the header's declaration order, not in the order written here:
// lastCapture_ has to precede scrolling_, and updater_ has to precede updateDownload_, since the
// later ones take references to them.
HubParts::HubParts(PinHost& pinHost)
    : pins_(std::make_unique<PinCommands>(&pinHost)),
      thumbnails_(std::make_unique<ThumbnailCache>()),
      scrolling_(std::make_unique<ScrollCapturer>(lastCapture_)),
      stitcher_(std::make_unique<VisionStitcher>()), updater_(std::make_unique<Updater>()),
      updateDownload_(std::make_unique<UpdateDownload>(*updater_)),
      psa_(std::make_unique<Announcer>()),
      service_(std::make_unique<ServiceUploader>()),
      companion_(std::make_unique<CompanionUploader>(CompanionUploader::Hooks{
          [](const QString& path) { return Exporter::setXattr(path); },
          [](const QString& folder) { Exporter::cleanTempFolder(folder); }})) {
    // Events name the build's channel from the first one on (the hub's launch event follows).
    Telemetry::shared().setBeta(updater_->isBeta());
    QObject::connect(updater_.get(), &Updater::announcementReceived, psa_.get(), &Announcer::configure);
    // Without a folder library_ and indexer_ both stay null, which callers of library() and
    // indexer() must expect.
    if (const auto folder = Settings::shared().defaultFolderURL()) {
        library_ = std::make_unique<ScreenLib>(folder->toLocalFile(), Settings::shared());
        connectLibraryNotices(*library_);
        indexer_ = std::make_unique<IndexMachine>(*library_, Settings::shared());
    }
}

void HubParts::loadLibrary() {
    if (library_) library_->load();
}

ScreenLib& HubParts::openLibrary(const QString& folder) {
    // A later folder is switched inside the existing object, so the indexer's reference and
    // pointers held elsewhere stay valid.
    if (library_) {
        library_->reload(folder);
        return *library_;
    }
    library_ = std::make_unique<ScreenLib>(folder, Settings::shared());
    connectLibraryNotices(*library_);
    indexer_ = std::make_unique<IndexMachine>(*library_, Settings::shared());
    library_->load();
    return *library_;
}

// Defined here because the unique_ptr members need complete types, which the header just
// forward-declares. Members go in reverse order of declaration, so the indexer ends before its
// library.
HubParts::~HubParts() = default;
