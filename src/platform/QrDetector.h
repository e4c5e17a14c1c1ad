#pragma once
// QR codes in an image, read with zxing-cpp. Safe to call from any thread.
#include <QImage>
#include <QStringList>

class QrDetector {
public:
    // The messages of the QR codes found, in the order the reader reports them; empty when there is none
    // (or the image is empty).
    static QStringList messages(const QImage& image);
};
