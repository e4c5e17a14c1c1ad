#include "analysis/ScrollStitch.h"

#include "analysis/AnalysisLog.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "platform/ImageRegistration.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

const QString kCombine = QStringLiteral("combine(shots:region:direction:stripeHeight:rectOffset:dpr:)");
const QString kFindShift = QStringLiteral("findShift(shots:lastCapture:step:rectOffset:dpr:direction:region:)");
const QString kStamp = QStringLiteral("overlayShiftStamp(img1:img2:travel:direction:)");
const QString kSegment = QStringLiteral("overlayCompareSegment(img1:img2:overlap:area:direction:threshold:)");

bool is32(const QImage& image) {
    const auto f = image.format();
    return f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGB32 || f == QImage::Format_ARGB32;
}

// The image with 4-byte pixels (b, g, r, a), converting only when it has another layout.
QImage as32(const QImage& image) {
    if (image.isNull() || is32(image)) return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A transparent canvas of that size, or a null image when it cannot be made (too large, no memory).
QImage canvas(qint64 width, qint64 height) {
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() / 4 ||
        height > std::numeric_limits<int>::max() / 4)
        return {};
    QImage out(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (!out.isNull()) out.fill(Qt::transparent);
    return out;
}

// Copies rows [srcTop, srcTop + rows) of src to dst from row dstTop down, clipped to both images.
void blit(QImage& dst, const QImage& src, int srcTop, int rows, int dstTop) {
    const qsizetype bytes = qsizetype(std::min(dst.width(), src.width())) * 4;
    for (int r = 0; r < rows; ++r) {
        const int s = srcTop + r;
        const int d = dstTop + r;
        if (s < 0 || s >= src.height() || d < 0 || d >= dst.height()) continue;
        std::memcpy(dst.scanLine(d), src.constScanLine(s), size_t(bytes));
    }
}

// Columns the searches read: the central 70 % of a row of that width.
struct Columns {
    int u = 0;
    int t = 0;
};
Columns centralColumns(int width) {
    const double margin = (1.0 - 0.7) * 0.5;
    return {int(std::floor(width * margin)), int(std::floor(width * 0.7))};
}

// Whether ranked candidates have a clear winner: one that stands out from the next and the sixth.
bool clearWinner(const std::vector<ScrollStitch::Candidate>& ranked) {
    if (ranked.size() <= 5) return false;
    const double best = ranked[0].score;
    return ranked[1].score > 1.2 * best && ranked[5].score > best * 1.4;
}

// measureShift on the given columns of each row (ha and hb: the row checksums of those columns).
std::optional<ScrollStitch::Shift> measureOn(const QImage& a, const std::vector<quint32>& ha, const QImage& b,
                                             const std::vector<quint32>& hb, int direction, int hint,
                                             Columns cols);

} // namespace

int ScrollStitch::scaled(int points, double dpr) {
    return int(std::lround(double(points) * dpr));
}

std::optional<QImage> ScrollStitch::combine(const QList<QImage>& shots, const QRectF&, int direction,
                                            int stripeHeight, int rectOffset, double dpr) {
    if (shots.isEmpty()) {
        Telemetry::shared().oops(kCombine, QStringLiteral("OOPS: Trying to combine zero images"));
        return std::nullopt;
    }
    const int stride = scaled(stripeHeight, dpr);
    const int offset = scaled(rectOffset, dpr);
    const QImage first = as32(shots.first());
    const qint64 height = qint64(first.height()) + qint64(shots.size() - 1) * stride;
    QImage out = canvas(first.width(), height);
    if (out.isNull()) {
        Telemetry::shared().oops(kCombine, QStringLiteral("Can't create context"));
        return std::nullopt;
    }
    const int H = out.height();
    // y is the bottom-up position of a shot's lower edge; a shot h rows high at y starts at row
    // H - y - h from the top.
    const int y0 = direction == -1 ? H - first.height() : 0;
    blit(out, first, 0, first.height(), H - y0 - first.height());
    int y = direction == -1 ? y0 : y0 + first.height() - offset;
    for (qsizetype i = 1; i < shots.size(); ++i) {
        const QImage shot = as32(shots[i]);
        if (direction == -1) {
            y -= stride;
            blit(out, shot, 0, shot.height(), H - y - shot.height());
        } else {
            blit(out, shot, 0, shot.height(), H - y - shot.height());
            y += shot.height() - offset;
        }
    }
    return out;
}

std::optional<ScrollStitch::Found> ScrollStitch::findShift(const QList<QImage>& shots,
                                                           const std::optional<QImage>& lastCapture, int step,
                                                           int rectOffset, double dpr, int direction,
                                                           const QRectF& region) {
    if (shots.size() < 2) {
        Telemetry::shared().oops(kFindShift, QStringLiteral("OOPS: findShift called, not enough shots taken"));
        // Still something to complete with: the region as it was, or as it is now.
        if (!shots.isEmpty()) return Found{as32(shots.first()), Placement::NotSearched, 0};
        if (lastCapture && !lastCapture->isNull()) return Found{as32(*lastCapture), Placement::NotSearched, 0};
        return std::nullopt;
    }
    const QList<QImage> rest = shots.mid(0, shots.size() - 2);
    QImage b;
    if (auto combined = combine(rest, region, direction, step, rectOffset, dpr)) b = *combined;
    else b = as32(shots.first());
    const QImage n = as32(lastCapture && !lastCapture->isNull() ? *lastCapture : shots.last());

    const QString probe = QStringLiteral("Overlay");
    timerStart(probe);
    const int travel = scaled(step, dpr);
    Placement placement = Placement::Fast;
    int overlap = 0;
    if (auto l = overlayShiftStamp(b, n, travel, direction)) {
        overlap = *l;
    } else {
        placement = Placement::Fallback;
        quint64 best = 999999999999ULL;
        for (int i = 1; i <= travel; ++i) {
            const int o = n.height() - travel + i;
            const quint64 d = overlayCompareSegment(b, n, o, travel, direction, best);
            if (d < best) {
                best = d;
                overlap = o;
            }
            if (best == 0) break;
        }
    }
    timerEnd(probe);
    const double ms = timerTake(probe);
    Telemetry::shared().event(QStringLiteral("timer"),
                              {{QStringLiteral("timername"), QStringLiteral("overlay")},
                               {QStringLiteral("timer"), ms},
                               {QStringLiteral("algo"), placement == Placement::Fast ? QStringLiteral("fast")
                                                                                     : QStringLiteral("fallback")}});

    auto final = composeFinal(b, n, overlap, step, direction);
    if (!final) {
        Telemetry::shared().oops(kFindShift, QStringLiteral("Can't create context"));
        return Found{b, placement, overlap};
    }
    return Found{*final, placement, overlap};
}

double ScrollStitch::rowSignature(const uchar* row, int u, int t) {
    if (!row || t <= 0) return 0;
    long sum = 0;
    int prev[3] = {0, 0, 0};
    const uchar* p = row + qsizetype(u) * 4;
    for (int x = 0; x < t; ++x, p += 4) {
        for (int c = 0; c < 3; ++c) {
            sum += std::abs(int(p[c]) - prev[c]);
            prev[c] = p[c];
        }
    }
    return double(sum) / double(3 * t);
}

std::vector<ScrollStitch::Candidate> ScrollStitch::stampCandidates(const QImage& image1, const QImage& image2,
                                                                   int travel, int direction) {
    const QImage img1 = as32(image1);
    const QImage img2 = as32(image2);
    if (img1.isNull() || img2.isNull() || travel <= 0) return {};
    const int h1 = img1.height();
    const int h2 = img2.height();
    const int stamp = int(std::floor(h2 * 0.5)) - travel;
    const int margin = (h2 - stamp - travel) / 2;
    const int a = direction == -1 ? h1 - stamp - margin : margin;
    const int b = direction == -1 ? h2 - stamp - travel - margin : margin;
    const Columns cols = centralColumns(img1.width());
    if (stamp <= 0 || a < 0 || a + stamp > h1 || b < 0 || b + stamp + travel > h2 || cols.t <= 0 ||
        cols.u + cols.t > img2.width())
        return {};

    std::vector<double> p1(static_cast<size_t>(stamp)), p2(static_cast<size_t>(stamp + travel));
    for (int j = 0; j < stamp; ++j) p1[size_t(j)] = rowSignature(img1.constScanLine(a + j), cols.u, cols.t);
    for (int j = 0; j < stamp + travel; ++j)
        p2[size_t(j)] = rowSignature(img2.constScanLine(b + j), cols.u, cols.t);

    std::vector<Candidate> out;
    out.reserve(size_t(travel));
    for (int i = 0; i < travel; ++i) {
        double score = 0;
        for (int j = 0; j < stamp; ++j) score += std::abs(p1[size_t(j)] - p2[size_t(i + j)]);
        out.push_back({score, direction == -1 ? h2 - travel + i : h2 - i});
    }
    std::stable_sort(out.begin(), out.end(), [](const Candidate& l, const Candidate& r) { return l.score < r.score; });
    return out;
}

std::optional<int> ScrollStitch::acceptStamp(const std::vector<Candidate>& ranked) {
    if (ranked.empty()) {
        Telemetry::shared().oops(kStamp, QStringLiteral("Stamp overlay: no candidates"));
        return std::nullopt;
    }
    if (ranked.size() <= 5) return std::nullopt;
    if (clearWinner(ranked)) return ranked[0].overlap;
    QStringList scores;
    for (size_t i = 0; i < 6; ++i) scores << millisecondsText(ranked[i].score);
    Telemetry::shared().oops(kStamp, QStringLiteral("Stamp based overlay failed, ") + scores.join(QStringLiteral(", ")));
    return std::nullopt;
}

std::optional<int> ScrollStitch::overlayShiftStamp(const QImage& img1, const QImage& img2, int travel,
                                                   int direction) {
    if (img1.isNull() || img2.isNull()) return std::nullopt;
    return acceptStamp(stampCandidates(img1, img2, travel, direction));
}

quint64 ScrollStitch::overlayCompareSegment(const QImage& image1, const QImage& image2, int overlap, int area,
                                            int direction, quint64 threshold) {
    const QImage img1 = as32(image1);
    const QImage img2 = as32(image2);
    if (img1.isNull() || img2.isNull()) return unreadable;
    if (overlap < area) {
        Telemetry::shared().oops(kSegment, QStringLiteral("Scrolling capture overlay failed, area > overlap"));
        return unreadable;
    }
    const int h1 = img1.height();
    const int h2 = img2.height();
    const int e = int(std::floor(area * 0.2));
    int from, to;       // band rows i in [from, to]
    int shift1, shift2; // row of img1 = i + shift1, row of img2 = i + shift2
    if (direction == -1) {
        from = overlap - area;
        to = overlap - e - 1;
        shift1 = h1 - overlap;
        shift2 = 0;
    } else {
        const int g = (overlap - area) * 2 / 3;
        from = g + e;
        to = g + area - 1;
        shift1 = 0;
        shift2 = h2 - overlap;
        if (to >= from) {
            if (to + shift1 >= h1)
                Telemetry::shared().oops(kSegment, QStringLiteral("rangey is likely out of bound (1): %1, %2")
                                                       .arg(to + shift1)
                                                       .arg(h1));
            if (to + shift2 >= h2)
                Telemetry::shared().oops(kSegment, QStringLiteral("rangey is likely out of bound (2): %1, %2")
                                                       .arg(to + shift2)
                                                       .arg(h2));
            if (from + shift2 < 0)
                Telemetry::shared().oops(kSegment, QStringLiteral("is st2 supposed to be negative? %1")
                                                       .arg(qint64(from + shift2) * img2.bytesPerLine()));
        }
    }
    if (to < from) return 0;

    Columns cols = centralColumns(img1.width());
    cols.t = std::max(0, std::min(cols.t, std::min(img1.width(), img2.width()) - cols.u));
    const qsizetype bytes = qsizetype(cols.t) * 4;
    const quint64 outside = quint64(bytes) * 255;
    quint64 sum = 0;
    for (int i = from; i <= to; ++i) {
        const int r1 = i + shift1;
        const int r2 = i + shift2;
        if (r1 < 0 || r1 >= h1 || r2 < 0 || r2 >= h2) {
            sum += outside;
        } else {
            const uchar* p = img1.constScanLine(r1) + qsizetype(cols.u) * 4;
            const uchar* q = img2.constScanLine(r2) + qsizetype(cols.u) * 4;
            quint32 row = 0;
            for (qsizetype k = 0; k < bytes; ++k) row += quint32(std::abs(int(p[k]) - int(q[k])));
            sum += row;
        }
        if (sum > threshold) return sum;
    }
    return sum;
}

std::optional<QImage> ScrollStitch::composeFinal(const QImage& image1, const QImage& image2, int overlap,
                                                 int step, int direction) {
    const QImage b = as32(image1);
    const QImage n = as32(image2);
    if (b.isNull() || n.isNull()) return std::nullopt;
    const qint64 height = qint64(b.height()) + n.height() - overlap;
    QImage out = canvas(b.width(), height);
    if (out.isNull()) return std::nullopt;
    const int Y = out.height();
    const int c = std::min((n.height() - step) / 2, n.height());
    // The tail: its first row in n and its height.
    int tailTop = 0, tailRows = n.height();
    if (c > 0 && c != n.height()) {
        tailRows = c;
        tailTop = direction == 1 ? 0 : n.height() - c;
    }
    if (direction == 1) {
        blit(out, b, 0, b.height(), Y - b.height());
        blit(out, n, tailTop, tailRows, 0);
    } else {
        blit(out, b, 0, b.height(), 0);
        blit(out, n, tailTop, tailRows, Y - tailRows);
    }
    return out;
}

int ScrollStitch::minimumOverlap(int movingRows) {
    return std::max(8, movingRows / 8);
}

std::vector<quint32> ScrollStitch::rowChecksums(const QImage& frame, int direction, bool wholeRows) {
    const QImage img = as32(frame);
    const Columns cols = wholeRows ? Columns{0, img.width()} : centralColumns(img.width());
    const int u = cols.t > 0 ? cols.u : 0;
    const int t = cols.t > 0 ? cols.t : img.width();
    std::vector<quint32> out(size_t(std::max(0, img.height())));
    for (int r = 0; r < img.height(); ++r) {
        const uchar* p = img.constScanLine(r) + qsizetype(u) * 4;
        const quint32 h = quint32(crc32(0L, p, uInt(t) * 4));
        out[size_t(direction == 1 ? img.height() - 1 - r : r)] = h;
    }
    return out;
}

std::optional<ScrollStitch::Shift> ScrollStitch::measureShift(const QImage& previous, const QImage& next,
                                                              int direction, int hint) {
    return measureShift(previous, rowChecksums(previous, direction), next, rowChecksums(next, direction),
                        direction, hint);
}

std::optional<ScrollStitch::Shift> ScrollStitch::measureShift(const QImage& previous,
                                                              const std::vector<quint32>& ha,
                                                              const QImage& next,
                                                              const std::vector<quint32>& hb, int direction,
                                                              int hint) {
    const QImage a = as32(previous);
    const QImage b = as32(next);
    if (a.isNull() || b.isNull() || a.size() != b.size() || (direction != -1 && direction != 1) ||
        ha.size() != size_t(a.height()) || hb.size() != size_t(b.height()))
        return std::nullopt;
    // The centre of the rows first: it keeps scroll bars and other edge widgets out. Content that lies
    // at an edge only (a terminal's short lines at the left) leaves the centre blank, or too bare to
    // tell one shift from another: the whole rows tell then.
    const std::optional<Shift> central = measureOn(a, ha, b, hb, direction, hint, centralColumns(a.width()));
    if (central && central->rows != 0) return central;
    const std::vector<quint32> wa = rowChecksums(a, direction, true), wb = rowChecksums(b, direction, true);
    if (central && wa == wb) return central;
    const std::optional<Shift> whole = measureOn(a, wa, b, wb, direction, hint, Columns{0, a.width()});
    return whole ? whole : central;
}

namespace {

std::optional<ScrollStitch::Shift> measureOn(const QImage& a, const std::vector<quint32>& ha, const QImage& b,
                                             const std::vector<quint32>& hb, int direction, int hint,
                                             Columns cols) {
    using Shift = ScrollStitch::Shift;
    using Method = ScrollStitch::Method;
    const int H = a.height();

    Shift shift;
    // The search runs on normalised rows (new content at the bottom); the bars are reported as they lie.
    auto done = [direction](Shift sh) {
        if (direction == 1) std::swap(sh.stickyTop, sh.stickyBottom);
        return std::optional<Shift>(sh);
    };
    // Rows at one place in both frames that are the same, or the same but for noise (frames that are
    // not pixel-exact still have their bars found).
    const Columns barCols = cols;
    const int bu = barCols.t > 0 ? barCols.u : 0;
    const qsizetype bbytes = qsizetype(barCols.t > 0 ? barCols.t : a.width()) * 4;
    auto same = [&](int r) {
        if (ha[size_t(r)] == hb[size_t(r)]) return true;
        const int real = direction == 1 ? H - 1 - r : r;
        const uchar* p = a.constScanLine(real) + qsizetype(bu) * 4;
        const uchar* q = b.constScanLine(real) + qsizetype(bu) * 4;
        for (qsizetype k = 0; k < bbytes; ++k)
            if (std::abs(int(p[k]) - int(q[k])) > 4) return false;
        return true;
    };
    int top = 0;
    while (top < H && same(top)) ++top;
    if (top == H) {
        shift.stickyTop = H;
        return done(shift);
    }
    int bottom = 0;
    while (bottom < H - top && same(H - 1 - bottom)) ++bottom;
    shift.stickyTop = top;
    shift.stickyBottom = bottom;
    const int moving = H - top - bottom;
    const int minOverlap = ScrollStitch::minimumOverlap(moving);
    const int maxShift = moving - minOverlap;
    if (maxShift < 1) return std::nullopt;

    // Exact: next's moving rows are previous's rows `s` further on. A few rows may differ (a caret, a
    // spinner); the shift with the fewest differing rows wins, ties going to the one nearest the hint,
    // then the smaller.
    int bestShift = 0, bestMisses = std::numeric_limits<int>::max();
    for (int s = 1; s <= maxShift; ++s) {
        const int rows = moving - s;
        const int allowed = std::min(rows / 50, bestMisses);
        int misses = 0;
        for (int r = top; r < H - bottom - s && misses <= allowed; ++r)
            if (hb[size_t(r)] != ha[size_t(r + s)]) ++misses;
        if (misses > allowed) continue;
        const bool better = misses < bestMisses ||
                            (misses == bestMisses && hint > 0 && std::abs(s - hint) < std::abs(bestShift - hint));
        if (better) {
            bestMisses = misses;
            bestShift = s;
        }
    }
    if (bestShift > 0) {
        shift.rows = bestShift;
        shift.method = Method::Exact;
        return done(shift);
    }
    // A header that changed (it shrank or recoloured as the page began to scroll) matches nowhere: the
    // shift whose rows match from the leading edge up the furthest, over at least half its overlap,
    // stands, and the changed rows above that run count with the bar.
    int runShift = 0, longest = 0;
    for (int s = 1; s <= maxShift; ++s) {
        int misses = 0, run = 0;
        for (int r = H - bottom - s - 1; r >= top; --r) {
            if (hb[size_t(r)] != ha[size_t(r + s)] && ++misses > 2 + run / 50) break;
            ++run;
        }
        if (run > longest ||
            (run == longest && hint > 0 && std::abs(s - hint) < std::abs(runShift - hint))) {
            longest = run;
            runShift = s;
        }
    }
    if (runShift > 0 && longest >= std::max(minOverlap, (moving - runShift) / 2)) {
        shift.rows = runShift;
        shift.stickyTop = H - bottom - runShift - longest;
        shift.method = Method::Exact;
        return done(shift);
    }
    // Something in the page keeps changing (an animation, a video): the shift whose rows match but for
    // a part of them, when no shift more than two rows away comes near it.
    std::vector<double> missRatio(size_t(maxShift + 1), 1.0);
    for (int s = 1; s <= maxShift; ++s) {
        int misses = 0;
        for (int r = top; r < H - bottom - s; ++r)
            if (hb[size_t(r)] != ha[size_t(r + s)]) ++misses;
        missRatio[size_t(s)] = double(misses) / double(moving - s);
    }
    int fewest = 1;
    for (int s = 2; s <= maxShift; ++s)
        if (missRatio[size_t(s)] < missRatio[size_t(fewest)]) fewest = s;
    bool clear = missRatio[size_t(fewest)] <= 0.35;
    for (int s = 1; s <= maxShift && clear; ++s)
        if (std::abs(s - fewest) > 2 && missRatio[size_t(s)] < 2 * missRatio[size_t(fewest)] + 0.05) clear = false;
    if (clear) {
        shift.rows = fewest;
        shift.method = Method::Exact;
        return done(shift);
    }

    // Not pixel-exact (smoothing, noise): every shift is scored on a coarse grid of the moving rows, and
    // the best few are checked on every pixel. A shift is taken only when it is the one among them whose
    // rows all match but for noise, so repeating content (rows of a list that differ in a few glyphs)
    // gives no shift rather than a wrong one.
    const int u = cols.t > 0 ? cols.u : 0;
    const int t = cols.t > 0 ? cols.t : a.width();
    auto meanDiff = [&](int s, int rowStep, int pixelStep) {
        quint64 sum = 0, count = 0;
        for (int r = top; r < H - bottom - s; r += rowStep) {
            const int rb = direction == 1 ? H - 1 - r : r;
            const int ra = direction == 1 ? H - 1 - (r + s) : r + s;
            const uchar* p = b.constScanLine(rb) + qsizetype(u) * 4;
            const uchar* q = a.constScanLine(ra) + qsizetype(u) * 4;
            quint32 row = 0;
            for (int x = 0; x < t; x += pixelStep)
                for (int c = 0; c < 3; ++c) row += quint32(std::abs(int(p[x * 4 + c]) - int(q[x * 4 + c])));
            sum += row;
            count += quint64((t + pixelStep - 1) / pixelStep) * 3;
        }
        return count ? double(sum) / double(count) : 1e9;
    };
    // Rows with a pixel that differs by more than noise: a wrong shift of repeating content differs only
    // in a few glyphs, which the mean hides but these rows show.
    auto differingRows = [&](int s, int limit) {
        int n = 0;
        for (int r = top; r < H - bottom - s && n <= limit; ++r) {
            const int rb = direction == 1 ? H - 1 - r : r;
            const int ra = direction == 1 ? H - 1 - (r + s) : r + s;
            const uchar* p = b.constScanLine(rb) + qsizetype(u) * 4;
            const uchar* q = a.constScanLine(ra) + qsizetype(u) * 4;
            int worst = 0;
            for (qsizetype k = 0; k < qsizetype(t) * 4; ++k) worst = std::max(worst, std::abs(int(p[k]) - int(q[k])));
            if (worst > 48) ++n;
        }
        return n;
    };
    // The coarse grid: every pixelStep-th pixel of each moving row, packed once per frame, so scoring a
    // shift is one pass over short contiguous rows.
    const int rowStep = std::max(1, moving / 128);
    const int pixelStep = std::max(1, t / 64);
    const int packed = (t + pixelStep - 1) / pixelStep * 3;
    auto pack = [&](const QImage& img) {
        std::vector<uchar> out(size_t(moving) * size_t(packed));
        for (int r = 0; r < moving; ++r) {
            const int real = direction == 1 ? H - 1 - (top + r) : top + r;
            const uchar* p = img.constScanLine(real) + qsizetype(u) * 4;
            uchar* o = out.data() + size_t(r) * size_t(packed);
            for (int x = 0; x < t; x += pixelStep, o += 3) std::memcpy(o, p + qsizetype(x) * 4, 3);
        }
        return out;
    };
    const std::vector<uchar> pa = pack(a), pb = pack(b);
    std::vector<double> coarse(size_t(maxShift + 1));
    for (int s = 0; s <= maxShift; ++s) {
        quint64 sum = 0, count = 0;
        for (int r = 0; r < moving - s; r += rowStep) {
            const uchar* p = pb.data() + size_t(r) * size_t(packed);
            const uchar* q = pa.data() + size_t(r + s) * size_t(packed);
            quint32 row = 0;
            for (int k = 0; k < packed; ++k) row += quint32(std::abs(int(p[k]) - int(q[k])));
            sum += row;
            count += quint64(packed);
        }
        coarse[size_t(s)] = count ? double(sum) / double(count) : 1e9;
    }
    // The shifts that differ least on the grid, each more than two rows from the others, are checked on
    // every pixel; the one shift that passes is taken (the one nearest the hint, when several pass).
    std::vector<int> order(static_cast<size_t>(maxShift));
    for (int s = 1; s <= maxShift; ++s) order[size_t(s - 1)] = s;
    std::stable_sort(order.begin(), order.end(),
                     [&](int l, int r) { return coarse[size_t(l)] < coarse[size_t(r)]; });
    std::vector<int> picked;
    for (int s : order) {
        if (picked.size() >= 8) break;
        if (coarse[size_t(s)] >= coarse[0]) break; // no better than not moving at all
        if (std::any_of(picked.begin(), picked.end(), [s](int p) { return std::abs(p - s) <= 2; })) continue;
        picked.push_back(s);
    }
    auto passes = [&](int s) { return differingRows(s, (moving - s) / 50) <= (moving - s) / 50; };
    // The grid may rank a neighbour of the true shift first: each pick stands for itself and the two
    // shifts on either side, and the one of them with the fewest differing rows answers for it.
    std::vector<int> passing;
    for (int p : picked) {
        int found = 0, fewest = std::numeric_limits<int>::max();
        for (int s = std::max(1, p - 2); s <= std::min(maxShift, p + 2); ++s) {
            const int limit = (moving - s) / 50;
            const int n = differingRows(s, limit);
            if (n <= limit && n < fewest) {
                fewest = n;
                found = s;
            }
        }
        if (found) passing.push_back(found);
    }
    if (hint > 0 && passing.size() > 1) {
        const int nearest = *std::min_element(passing.begin(), passing.end(), [hint](int l, int r) {
            return std::abs(l - hint) < std::abs(r - hint);
        });
        passing = {nearest};
    }
    if (passing.size() == 1 && meanDiff(passing[0], 1, 1) <= 16) {
        shift.rows = passing[0];
        shift.method = Method::Nearest;
        return done(shift);
    }

    // Phase correlation on the moving rows (real orientation), checked against the pixels the same way.
    const int realTop = direction == 1 ? bottom : top;
    const auto pc = ImageRegistration::translation(a.copy(0, realTop, a.width(), moving),
                                                   b.copy(0, realTop, b.width(), moving));
    if (pc && pc->confidence >= 0.3 && std::abs(pc->dx) < 1.5) {
        const int s = int(std::lround(direction == -1 ? pc->dy : -pc->dy));
        if (s >= 1 && s <= maxShift && coarse[size_t(s)] < 0.5 * coarse[0] && meanDiff(s, 1, 1) <= 16 &&
            passes(s)) {
            shift.rows = s;
            shift.method = Method::PhaseCorrelation;
            return done(shift);
        }
    }
    qCDebug(lcAnalysis) << "no shift found between scrolling frames of" << a.size();
    return std::nullopt;
}

} // namespace
