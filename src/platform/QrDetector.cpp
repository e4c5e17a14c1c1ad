/*
 * Hands non-empty images to the vision module's QR reader; without that module the result is
 * empty.
 */
#include "platform/QrDetector.h"

#include "platform/VisionModule.h"
#include "platform/vision/VisionApi.h"

QStringList QrDetector::messages(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
    const vision::Api* vision = VisionModule::api();
    return vision ? vision->qrMessages(image) : QStringList();
}
