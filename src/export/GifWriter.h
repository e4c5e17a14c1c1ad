#pragma once
// The two-frame Before/After GIF: both frames brought to one size, each reduced to its own 256-colour
// palette, shown in turn for the same delay, looping for ever.
#include "export/Exporter.h"

#include <QImage>
#include <QString>

#include <optional>

class Document;

class GifWriter {
public:
    // Frames are drawn at the larger width and the larger height of the two (a smaller one is stretched
    // without interpolation), first frame first. delayCs in hundredths of a second.
    static SaveResult writeTwoFrames(const QImage& first, const QImage& second, int delayCs,
                                     const QString& path);
    // Into the folder (made when missing), named by the file-name template with ".gif", "-2", "-3", ...
    // added while the name is taken.
    static SaveResult saveToFolder(const Document& doc, const QImage& first, const QImage& second,
                                   int delayCs, const QString& folder);
    // The Before/After command: into the default folder (the Pictures folder when none is set), with the
    // first-time explanation, the notice that reveals the file, or the error notice and beep.
    static SaveResult saveBeforeAfter(const Document& doc, const QImage& overlay, const QImage& screenshot);
    // A palette of at most 256 colours for the image and each pixel's index into it (median cut).
    struct Indexed {
        std::vector<QRgb> palette;
        std::vector<unsigned char> indices;
    };
    static Indexed quantize(const QImage& image);
};
