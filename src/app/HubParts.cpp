#include "app/HubParts.h"

#include "app/AppPinHost.h"
#include "capture/ScrollCapturer.h"
#include "capture/VisionStitcher.h"
#include "export/PinCommands.h"
#include "library/ThumbnailCache.h"
#include "preferences/Updater.h"

HubParts::HubParts()
    : pinHost_(std::make_unique<AppPinHost>()), pins_(std::make_unique<PinCommands>(pinHost_.get())),
      thumbnails_(std::make_unique<ThumbnailCache>()),
      scrolling_(std::make_unique<ScrollCapturer>(lastCapture_)),
      stitcher_(std::make_unique<VisionStitcher>()), updater_(std::make_unique<Updater>()) {}

HubParts::~HubParts() = default;

HubParts& hubParts() {
    static HubParts* parts = new HubParts;
    return *parts;
}
