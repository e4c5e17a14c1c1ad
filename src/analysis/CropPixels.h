#pragma once
// The cropped image's pixels inside the screenshot's buffer, y up, for the readers that walk many of
// them. Every read is checked against the crop and the buffer, so a crop left over from a bigger
// screenshot reads nothing outside the bits.
#include "analysis/PixelMagic.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

class CropPixels {
public:
    CropPixels(const PixelMagic::PixelView& source, const Rect& crop)
        : bits_(source.bits), bytesPerRow_(source.bytesPerRow), x0_(long(std::floor(crop.x1))),
          y0_(long(std::floor(crop.y1))), width_(long(std::floor(crop.width))),
          height_(long(std::floor(crop.height))) {
        fits_ = bits_ && source.width > 0 && source.height > 0 && x0_ >= 0 && y0_ >= 0 && width_ >= 0 &&
                height_ >= 0 && x0_ + width_ <= source.width && y0_ + height_ <= source.height &&
                qint64(source.width) * 4 <= bytesPerRow_;
    }

    // Whether there are pixels and the crop lies inside them.
    bool fits() const { return fits_; }
    bool hasBits() const { return bits_ != nullptr; }
    long width() const { return width_; }
    long height() const { return height_; }
    bool inside(long x, long y) const { return fits_ && x >= 0 && y >= 0 && x < width_ && y < height_; }

    // Bytes (b, g, r, a) of the cropped image's pixel (x, y), y up; null outside.
    const uchar* at(long x, long y) const { return inside(x, y) ? atUnchecked(x, y) : nullptr; }
    // The same with the row counted from the top.
    const uchar* atFromTop(long x, long row) const {
        return inside(x, row) ? bits_ + (y0_ + row) * bytesPerRow_ + (x0_ + x) * 4 : nullptr;
    }
    const uchar* atUnchecked(long x, long y) const {
        return bits_ + (y0_ + height_ - 1 - y) * bytesPerRow_ + (x0_ + x) * 4;
    }

    // The first pixel of row y (y up), or null outside the crop.
    const uchar* row(long y) const {
        return fits_ && y >= 0 && y < height_ ? bits_ + (y0_ + height_ - 1 - y) * bytesPerRow_ + x0_ * 4
                                              : nullptr;
    }

    static int distance(const uchar* a, const uchar* b) {
        quint32 wa, wb;
        std::memcpy(&wa, a, 4);
        std::memcpy(&wb, b, 4);
        // Most neighbours in a screenshot are the same colour.
        if (((wa ^ wb) & 0x00FFFFFF) == 0) return 0;
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    }

private:
    const uchar* bits_;
    qsizetype bytesPerRow_;
    long x0_, y0_, width_, height_;
    bool fits_ = false;
};
