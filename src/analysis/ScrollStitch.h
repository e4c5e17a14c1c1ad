#pragma once
// The maths of scrolling capture: stitching shots at a fixed stride, placing the final whole-region
// shot by a row-signature search with a band-comparison fall-back, and measuring the real shift between
// two consecutive frames (X11 wheel clicks move the content by a distance each application picks, so a
// stride cannot be assumed; FrameStitcher stitches by those measured shifts).
//
// Pure functions on QImage: no widgets, no screen, safe from any thread. Images are 32-bit pixels
// (bytes b, g, r, a; Format_ARGB32_Premultiplied or Format_RGB32, other formats are converted), rows
// from the top. `direction` is -1 when new content comes in at the bottom of the region (scrolling
// toward the end of the document) and 1 when it comes in at the top. Heights are pixel rows unless
// a parameter says points; a points value becomes pixels as round(points x dpr), so fractional scale
// factors (1.25, 1.5) keep the stride right. Every read is bounds-checked against both images.
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class ScrollStitch {
public:
    // round(points x dpr): the pixel length of a length in points.
    static int scaled(int points, double dpr);

    // Fixed-stride stitching of all shots (the first the whole region, the others the strips at the
    // leading edge), each stride = scaled(stripeHeight, dpr) further than the one before; later shots
    // are drawn over earlier ones. `region` is not used. None when there are no shots or the canvas
    // cannot be made (both reported).
    static std::optional<QImage> combine(const QList<QImage>& shots, const QRectF& region, int direction,
                                         int stripeHeight, int rectOffset, double dpr);

    // How the final shot was placed by findShift.
    enum class Placement { Fast, Fallback, NotSearched };
    struct Found {
        QImage image;
        Placement placement = Placement::NotSearched;
        int overlap = 0;
    };

    // The comparison pass at the end of the document: all shots but the last two at the fixed stride,
    // then lastCapture (or the last shot) placed where it overlaps that image's end. Sends the "timer"
    // event of the probe "Overlay". It always gives an image the engine can complete with: with fewer
    // than two shots (reported) the first shot or lastCapture, when the final canvas cannot be made the
    // image stitched so far; none only when there is no image at all.
    static std::optional<Found> findShift(const QList<QImage>& shots, const std::optional<QImage>& lastCapture,
                                          int step, int rectOffset, double dpr, int direction,
                                          const QRectF& region);

    // A candidate of the fast search: the summed signature difference (lower is better) and the overlap
    // it stands for.
    struct Candidate {
        double score = 0;
        int overlap = 0;
    };
    // The fast search's candidates, ranked by score (stable): T = travel of them, or none when either
    // image cannot be read or the stamp does not fit the images.
    static std::vector<Candidate> stampCandidates(const QImage& img1, const QImage& img2, int travel,
                                                  int direction);
    // The acceptance rule on ranked candidates: more than five, the second score above 1.2 x the best and
    // the sixth above 1.4 x the best (both strict). Gives the best overlap or none; reports a refusal
    // with the six best scores, and an empty list as "no candidates".
    static std::optional<int> acceptStamp(const std::vector<Candidate>& ranked);
    // The fast search: stampCandidates then acceptStamp. img1 is the image so far, img2 the final shot.
    static std::optional<int> overlayShiftStamp(const QImage& img1, const QImage& img2, int travel,
                                                int direction);
    // The row signature of pixels [u, u + t) of one row: the mean absolute change of the first three
    // bytes from pixel to pixel, the pixel before u counting as zero.
    static double rowSignature(const uchar* row, int u, int t);

    // Summed absolute byte difference of a band inside overlap o of img1 (the image so far) and img2 (the
    // final shot), stopping early above threshold. 99999999 when the images cannot be read or o < area
    // (reported). A band that would reach outside either image reads nothing outside: each row outside
    // counts as wholly different (255 a byte), so such an overlap never wins.
    static quint64 overlayCompareSegment(const QImage& img1, const QImage& img2, int overlap, int area,
                                         int direction, quint64 threshold);
    static constexpr quint64 unreadable = 99999999;

    // The final composition: b and the tail of n (min((height(n) - step) / 2, height(n)) rows, step in
    // points as the engine gives it) drawn over b's end, height(b) + height(n) - overlap rows. None when
    // the canvas cannot be made.
    static std::optional<QImage> composeFinal(const QImage& b, const QImage& n, int overlap, int step,
                                              int direction);

    // --- Measured shifts between consecutive frames ---

    enum class Method {
        Unchanged,        // every compared row is the same: the content did not move
        Exact,            // the moving rows match at one shift, all but a few (a caret, a spinner)
        Nearest,          // no exact match; the shift whose pixels differ least, by a clear margin
        PhaseCorrelation, // neither; OpenCV phase correlation on the moving rows, checked on the pixels
    };
    struct Shift {
        // Rows the content moved toward the trailing edge: with direction -1 how far it moved up (new
        // rows at the bottom), with 1 how far it moved down (new rows at the top). 0 for Unchanged.
        int rows = 0;
        // Rows at the top and bottom that were the same in both frames, but for noise (a sticky header or
        // footer, or content that happens to be equal there).
        int stickyTop = 0;
        int stickyBottom = 0;
        Method method = Method::Unchanged;
    };
    // The shift of `next` against `previous` in `direction`, searched over the rows between the sticky
    // top and bottom, on the central 70 % of each row; on the whole rows when the centre finds no move
    // (content at an edge only). `hint` (the shift expected, 0 for none) breaks ties between equally good shifts,
    // which repeating content gives: the one nearest it wins. None when the sizes differ, the frames are empty, or no method
    // finds a shift it trusts (content moved against the direction also gives none).
    static std::optional<Shift> measureShift(const QImage& previous, const QImage& next, int direction,
                                             int hint = 0);
    // The same with the row checksums of both frames given (rowChecksums of each, in the same
    // direction), so a caller that measures every frame against the one before computes each once.
    static std::optional<Shift> measureShift(const QImage& previous, const std::vector<quint32>& previousRows,
                                             const QImage& next, const std::vector<quint32>& nextRows,
                                             int direction, int hint = 0);
    // zlib crc32 of the central 70 % of every row (wholeRows: of the whole row), in the order
    // measureShift compares them (from the bottom up for direction 1).
    static std::vector<quint32> rowChecksums(const QImage& frame, int direction, bool wholeRows = false);
    // Rows of overlap the measurement asks for at least, of a moving part that many rows high.
    static int minimumOverlap(int movingRows);
};
