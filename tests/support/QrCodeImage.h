#pragma once
// A QR code drawn with zxing-cpp's writer, black on white with a four-module quiet zone. Only for test
// binaries that link zxing-cpp themselves.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QImage>
#include <QString>

inline QImage qrCodeImage(const QString& text, int side) {
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(4);
    writer.setEncoding(ZXing::CharacterSet::UTF8);
    const ZXing::BitMatrix bits = writer.encode(text.toStdString(), side, side);
    QImage out(bits.width(), bits.height(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            out.setPixel(x, y, bits.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return out;
}
