#pragma once
// Translational registration of two frames of the same size (OpenCV phase correlation on grey values
// under a Hann window), for scrolling captures whose frames are aligned by what they show.
//
// The frames are compared whole: crop them to the part that moves before the call. Sub-pixel result;
// callers round. Synchronous (a few FFTs of the frame's size): fine per frame, but keep it off the GUI
// thread for large frames. Safe from any thread; it shares nothing.
#include <QImage>

#include <optional>

class ImageRegistration {
public:
    struct Translation {
        // How far the content of `moving` lies from where it was in `reference`, in pixels: dx to the
        // right, dy upward (content that scrolled up by 40 rows gives dy = 40).
        double dx = 0;
        double dy = 0;
        // The correlation peak's share of the response, 0 to 1: near 1 for a clean shift, low for
        // frames that have little in common.
        double confidence = 0;
    };

    // None when either frame is null or smaller than minSide, when the sizes differ, or when OpenCV
    // fails.
    static std::optional<Translation> translation(const QImage& reference, const QImage& moving);

    static constexpr int minSide = 8;
};
