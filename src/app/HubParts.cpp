#include "app/HubParts.h"

#include "capture/ScrollCapturer.h"
#include "core/Telemetry.h"
#include "capture/VisionStitcher.h"
#include "export/PinCommands.h"
#include "library/ThumbnailCache.h"
#include "preferences/Updater.h"
#include "export/Exporter.h"
#include "upload/CompanionUploader.h"
#include "upload/ServiceUploader.h"

HubParts::HubParts(PinHost& pinHost)
    : pins_(std::make_unique<PinCommands>(&pinHost)),
      thumbnails_(std::make_unique<ThumbnailCache>()),
      scrolling_(std::make_unique<ScrollCapturer>(lastCapture_)),
      stitcher_(std::make_unique<VisionStitcher>()), updater_(std::make_unique<Updater>()),
      service_(std::make_unique<ServiceUploader>()),
      companion_(std::make_unique<CompanionUploader>(CompanionUploader::Hooks{
          [](const QString& path) { return Exporter::setXattr(path); },
          [](const QString& folder) { Exporter::cleanTempFolder(folder); }})) {
    // Events name the build's channel from the first one on (the hub's launch event follows).
    Telemetry::shared().setBeta(updater_->isBeta());
}

HubParts::~HubParts() = default;
