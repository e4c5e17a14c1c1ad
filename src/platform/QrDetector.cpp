#include "platform/QrDetector.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

QStringList QrDetector::messages(const QImage& image) {
    QStringList out;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return out;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()), 1);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
        if (!r.isValid()) continue;
        const QString text = QString::fromStdString(r.text());
        if (!text.isEmpty()) out << text;
    }
    return out;
}
