#pragma once
// The hub's parts from the rooms below the application, owned by the application object: the pin registry
// with the application's pin host, the library's thumbnail cache, the record of the latest capture (shared by
// every capture session of the program), the automatic and the manual scrolling capture and the version
// checker; the screenshot library while a screenshot folder is known; the upload targets. Each part is
// constructed with what it uses and reached through this owner.
#include "capture/LastCapture.h"

#include <memory>

class IndexMachine;
class PinCommands;
class QString;
class ScreenLib;
class PinHost;
class ScrollCapturer;
class ThumbnailCache;
class Updater;
class UpdateDownload;
class Announcer;
class CompanionUploader;
class ServiceUploader;
class VisionStitcher;

class HubParts {
public:
    explicit HubParts(PinHost& pinHost);
    ~HubParts();
    HubParts(const HubParts&) = delete;
    HubParts& operator=(const HubParts&) = delete;

    PinCommands& pins() { return *pins_; }
    ThumbnailCache& thumbnails() { return *thumbnails_; }
    LastCapture& lastCapture() { return lastCapture_; }
    ScrollCapturer& scrolling() { return *scrolling_; }
    VisionStitcher& stitcher() { return *stitcher_; }
    Updater& updater() { return *updater_; }
    // Fetching the newer build the version checker knows of.
    UpdateDownload& updateDownload() { return *updateDownload_; }
    // The web service's announcement, configured by each version reply.
    Announcer& psa() { return *psa_; }
    // The screenshot library: made when a screenshot folder is known, not loaded until loadLibrary().
    ScreenLib* library() { return library_.get(); }
    // Reads the library's record file in the background (after the launch, once the tray's icon shows).
    void loadLibrary();
    // The library over the folder: made and loaded for the first folder, switched for a later one.
    ScreenLib& openLibrary(const QString& folder);
    // The library's folder indexer, made with the library; it goes first.
    IndexMachine* indexer() { return indexer_.get(); }
    // The upload targets: the web service and the companion uploader.
    ServiceUploader& service() { return *service_; }
    CompanionUploader& companion() { return *companion_; }

private:
    LastCapture lastCapture_;
    std::unique_ptr<PinCommands> pins_;
    std::unique_ptr<ThumbnailCache> thumbnails_;
    std::unique_ptr<ScrollCapturer> scrolling_;
    std::unique_ptr<VisionStitcher> stitcher_;
    std::unique_ptr<Updater> updater_;
    std::unique_ptr<UpdateDownload> updateDownload_;
    std::unique_ptr<Announcer> psa_;
    std::unique_ptr<ScreenLib> library_;
    std::unique_ptr<IndexMachine> indexer_;
    std::unique_ptr<ServiceUploader> service_;
    std::unique_ptr<CompanionUploader> companion_;
};
