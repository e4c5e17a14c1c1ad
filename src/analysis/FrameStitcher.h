#pragma once
// Stitching a scrolling capture by measured shifts: the engine adds every whole-region frame as it
// arrives, each is measured against the previous one (ScrollStitch::measureShift), and compose() lays
// them out once at the end.
//
// Sticky bars: rows at the top and bottom of the region that stay the same from frame to frame (a fixed
// header or footer) appear once in the result, the header from the first frame and the footer from the
// last; only the moving rows between them are stitched. A bar taken too high costs nothing (the rows
// under it are content that other frames show at its place), one taken too low repeats, so the
// leading-edge bar is the smallest seen over the frames that moved but the first and the last pair (content
// that happened to look the same in one pair is not taken for it; a pager's status line that reads
// otherwise as the scrolling begins and ends is) and the trailing-edge bar is what most pairs agree on (a
// header that changed once as the page began to scroll is not repeated).
//
// Only what the result needs is kept: the first frame whole, of every later frame the rows it adds, an
// eighth of the frame above them and its bottom bar, and the latest frame as the reference for the next. A value class: use it from one
// thread at a time (the engine may measure on a worker).
#include "analysis/ScrollStitch.h"

#include <QImage>

#include <limits>
#include <optional>
#include <vector>

class FrameStitcher {
public:
    // direction -1: new content at the bottom (scrolling toward the end); 1: at the top.
    explicit FrameStitcher(int direction);

    enum class Added {
        First,     // the first frame: the start of the image
        Appended,  // measured and added
        Unmoved,   // same content as the previous frame: nothing added
        Unmatched, // no trusted shift (or moved against the direction): skipped, the previous frame stays
                   // the reference
        Refused,   // another size than the first frame, or an empty image: skipped
    };
    struct Result {
        Added added = Added::Refused;
        ScrollStitch::Shift shift; // the measurement, for Appended and Unmoved
    };
    // `expected`: the shift the engine expects from the scroll it made (0: none), to choose between
    // shifts that fit equally well on repeating content; without it the shift of the frame before.
    Result add(const QImage& frame, int expected = 0);

    // Frames that went into the image (the first and every appended one).
    int frames() const;
    // The shifts of the appended frames, in order (pixel rows).
    const std::vector<int>& shifts() const { return shifts_; }
    // Whether every appended frame moved exactly `stride` rows (then the fixed-stride combine gives the
    // same image); true while no frame was appended.
    bool uniformShift(int stride) const;
    // The height compose() gives now (0 before the first frame): for the engine's height limit.
    int height() const;
    int stickyTop() const;
    int stickyBottom() const;

    // The stitched image; none before the first frame or when the canvas cannot be made.
    std::optional<QImage> compose() const;

private:
    // Rows are counted in the normalised frame, where new rows come in at the bottom (the real frame
    // upside down for direction 1).
    struct Band {
        QImage rows;    // the frame's normalised rows [from, frame height), kept as real rows
        int from = 0;   // first normalised row the band holds
        int offset = 0; // content position of the frame's row 0 (sum of the shifts so far)
    };
    // Pixels of normalised row r (from <= r < frame height) of a band.
    const uchar* rowOf(const Band& band, int r) const;

    int direction_;
    QImage previous_;  // the reference for the next frame
    std::vector<quint32> previousRows_; // its row checksums
    QSize size_;       // of the first frame
    int lastShift_ = 0;
    std::vector<Band> bands_; // the first frame whole, then one band per appended frame
    std::vector<int> shifts_;
    // The header the result keeps once, in normalised rows.
    int header() const;
    std::vector<int> tops_; // normalised top bar of every appended frame
    int footer() const;     // the bar the result keeps once at its end, in normalised rows
    std::vector<int> bottoms_; // normalised bottom bar of every appended frame
    int reach_ = std::numeric_limits<int>::max(); // fewest kept rows below the added ones of any frame
    int offset_ = 0;   // content position of the latest appended frame's row 0
};
