#pragma once
// The foreground of an image, as a mask: OpenCV's grabCut seeded with the image's outermost ring of
// pixels as certain background and everything inside it as probable foreground, so colours that also
// run along the border are taken for background wherever they are.
//
// Synchronous and slow (a few iterations over every pixel, large images segmented at a reduced size):
// call it from a worker.
// Safe from any thread; it shares nothing.
#include <QImage>

#include <optional>

class ForegroundMask {
public:
    // Format_Grayscale8 of the image's size, 255 for the foreground and 0 for the background. None when
    // the image is too small to learn both colour models from, when the model cannot be built, or when
    // the result removes nothing but the seed ring or keeps nothing at all.
    static std::optional<QImage> mask(const QImage& image);

    // The smallest side the models can be learned from.
    static constexpr int minSide = 8;
};
