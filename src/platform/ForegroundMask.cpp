/*
 * Turns away null images and those under minSide on either side, then delegates to the vision
 * module, if available.
 */
#include "platform/ForegroundMask.h"

#include "platform/VisionModule.h"
#include "platform/vision/VisionApi.h"

std::optional<QImage> ForegroundMask::mask(const QImage& image) {
    if (image.isNull() || image.width() < minSide || image.height() < minSide) return std::nullopt;
    const vision::Api* vision = VisionModule::api();
    if (!vision) return std::nullopt;
    return vision->foregroundMask(image);
}
