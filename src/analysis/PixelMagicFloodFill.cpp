// Flood-fill selection: a queue-driven scanline fill over the cropped image that follows gradual colour
// changes (each pixel is compared with the neighbour it is reached from, not with the start pixel).
#include "analysis/AnalysisLog.h"
#include "analysis/CropPixels.h"
#include "analysis/PixelMagic.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"

#include <cmath>
#include <deque>
#include <vector>

namespace {

constexpr int kTolerance = 10;
constexpr qint64 kAreaLimit = 4'000'000;
constexpr int kOutside = 1000;

struct Fill {
    const CropPixels& px;
    long W, H; // the visited map's size: the uncropped screenshot
    std::vector<uchar> visited;
    std::deque<std::pair<long, long>> queue;
    long minX, minY, maxX, maxY;

    // One seed is queued per run of similar pixels in the neighbouring row; a distance of exactly the
    // tolerance neither starts nor ends a run.
    void neighbour(const uchar* neighbourRow, const uchar* pixel, long x, long n, bool& run) {
        const int d = neighbourRow ? CropPixels::distance(neighbourRow + x * 4, pixel) : kOutside;
        if (d < kTolerance && !run) {
            queue.emplace_back(x, n);
            run = true;
        } else if (d > kTolerance) {
            run = false;
        }
    }

    void scanline(long x, long y, int tolerance) {
        if (x < 0 || y < 0 || x >= W || y >= H) return;
        uchar* seen = visited.data() + size_t(y) * size_t(W);
        if (seen[x]) return;
        const uchar* row = px.row(y);
        const uchar* below = px.row(y - 1);
        const uchar* above = px.row(y + 1);
        long lo = x + 1, hi = x;
        bool runBelow = false, runAbove = false;
        const auto join = [&](long i) {
            lo = std::min(lo, i);
            hi = std::max(hi, i);
            const uchar* p = row + i * 4;
            neighbour(below, p, i, y - 1, runBelow);
            neighbour(above, p, i, y + 1, runAbove);
        };
        if (x < px.width()) {
            for (long i = x;; ++i) {
                // Marked before it is tested, so a pixel that stops a scan is never tested again.
                if (i >= W || seen[i]) break;
                seen[i] = 1;
                const int d =
                    i == x ? (row ? 0 : kOutside) : CropPixels::distance(row + i * 4, row + (i - 1) * 4);
                if (d < tolerance) join(i);
                if (!(i + 1 < px.width() && d < tolerance)) break;
            }
        }
        runBelow = runAbove = false;
        // Only a joined start pixel leads left; any other start is outside the crop and so is its left.
        for (long i = x - 1; row && i >= 0 && i + 1 < px.width(); --i) {
            if (seen[i]) break;
            seen[i] = 1;
            if (CropPixels::distance(row + i * 4, row + (i + 1) * 4) >= tolerance) break;
            join(i);
        }
        if (lo <= hi) {
            minX = std::min(minX, lo);
            maxX = std::max(maxX, hi);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
};

} // namespace

Rect PixelMagic::floodFillSelect(const PixelView& source, const Rect& crop, double x, double y) {
    timerStart("scanline floodfill");
    const CropPixels px(source, crop);
    if (!px.hasBits()) {
        qCInfo(lcAnalysis).noquote() << "";
        return Rect(x, y, 0, 0);
    }
    // A crop from another screenshot: no answer rather than one read from the wrong pixels.
    if (!px.fits()) return Rect(x, y, 0, 0);

    const long sx = long(x), sy = long(y);
    Fill fill{px,
              source.width,
              source.height,
              std::vector<uchar>(size_t(source.width) * size_t(source.height)),
              {},
              sx,
              sy,
              sx,
              sy};
    fill.queue.emplace_back(sx, sy);
    bool aborted = false;
    while (!fill.queue.empty()) {
        const auto [qx, qy] = fill.queue.front();
        fill.queue.pop_front();
        fill.scanline(qx, qy, kTolerance);
        if (qint64(fill.maxX - fill.minX) * qint64(fill.maxY - fill.minY) > kAreaLimit) {
            aborted = true;
            break;
        }
    }
    timerEnd("scanline floodfill");
    const long w = aborted ? 0 : fill.maxX - fill.minX + 1;
    const long h = aborted ? 0 : fill.maxY - fill.minY + 1;
    Telemetry::shared().event("floodfill-select", {{"aborted", aborted ? "true" : "false"},
                                                   {"width", qint64(w)},
                                                   {"height", qint64(h)},
                                                   {"timer", timerText("scanline floodfill")}});
    if (aborted) return Rect(x, y, 0, 0);
    return Rect(fill.minX, fill.minY, w, h);
}
