/*
 * Checks that the two frames can be compared, then returns the vision module's answer unchanged,
 * or nothing when that module is unavailable.
 */
#include "platform/ImageRegistration.h"

#include "platform/VisionModule.h"
#include "platform/vision/VisionApi.h"

std::optional<ImageRegistration::Translation> ImageRegistration::translation(const QImage& reference,
                                                                             const QImage& moving) {
    if (reference.isNull() || moving.isNull() || reference.size() != moving.size()) return std::nullopt;
    // A side of 8 pixels passes; 7 on either axis gives no result.
    if (reference.width() < minSide || reference.height() < minSide) return std::nullopt;
    const vision::Api* vision = VisionModule::api();
    if (!vision) return std::nullopt;
    return vision->translation(reference, moving);
}
