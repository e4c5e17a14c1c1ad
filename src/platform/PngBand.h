#pragma once
// One horizontal band of a PNG's rows, filtered and deflated on its own into one IDAT chunk. The bands of
// an image, laid one after another, hold a single zlib stream: the first chunk starts it with the zlib
// header, each band is primed with the 32 KiB of filtered rows before it (so a match may reach back
// across the seam, as it would in one deflate) and ends on a byte boundary with a sync flush, and the
// last ends the stream; its Adler-32 is the caller's to add, from the bands' checksums.
//
// Rows are filtered and deflated a stretch of about 64 KiB at a time, so that what deflate reads is still
// in the cache and no band-sized buffer of filtered rows exists.
#include "platform/ImageIO.h"

#include <QByteArray>
#include <QImage>

#include <zlib.h>

namespace png {

// What every band of one image shares. The image is 32-bit (RGB32, ARGB32 or its premultiplied form).
struct Rows {
    const QImage* image = nullptr;
    bool alpha = false; // RGBA samples, else RGB
    bool premultiplied = false;
    ImageIO::PngFilter filter = ImageIO::PngFilter::Up;
    // zlib level 0...9, or ImageIO::pngLevelByContent.
    int level = ImageIO::pngLevelByContent;
    bool runLength = false;

    int bytesPerPixel() const { return alpha ? 4 : 3; }
    qsizetype rowBytes() const { return qsizetype(image->width()) * bytesPerPixel(); }
    // Filtered bytes of the rows [row0, row1): a filter type byte and the samples for each.
    qsizetype filteredBytes(int row0, int row1) const { return qsizetype(row1 - row0) * (rowBytes() + 1); }
};

struct Band {
    int row0 = 0, row1 = 0;
    bool first = false, last = false;
    // The IDAT chunk, whole for every band but the last, whose CRC still lacks the Adler-32 that closes
    // the stream: the caller appends those 4 bytes and the CRC.
    QByteArray chunk;
    // The chunk's CRC so far (type and data) and the Adler-32 of the band's filtered bytes.
    uLong crc = 0;
    uLong adler = 1;
    bool ok = false;
};

// The most bytes encode() can write for the band, so the caller can set the chunk's room aside.
qsizetype chunkBound(const Rows& rows, const Band& band);

// Fills band.chunk, crc, adler and ok. Any thread; bands of one image may run at once.
void encode(const Rows& rows, Band& band);

} // namespace png
