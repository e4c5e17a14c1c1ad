#include "analysis/FrameStitcher.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

QImage as32(const QImage& image) {
    const auto f = image.format();
    if (image.isNull() || f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGB32 ||
        f == QImage::Format_ARGB32)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

FrameStitcher::FrameStitcher(int direction) : direction_(direction == 1 ? 1 : -1) {}

const uchar* FrameStitcher::rowOf(const Band& band, int r) const {
    const int H = size_.height();
    if (r < band.from || r >= H) return nullptr;
    const int row = direction_ == 1 ? H - 1 - r : r - band.from;
    if (row < 0 || row >= band.rows.height()) return nullptr;
    return band.rows.constScanLine(row);
}

FrameStitcher::Result FrameStitcher::add(const QImage& input, int expected) {
    Result result;
    const QImage frame = as32(input);
    if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0) return result;
    if (bands_.empty()) {
        size_ = frame.size();
        bands_.push_back({frame, 0, 0});
        previous_ = frame;
        previousRows_ = ScrollStitch::rowChecksums(frame, direction_);
        result.added = Added::First;
        return result;
    }
    if (frame.size() != size_) return result;

    std::vector<quint32> rows = ScrollStitch::rowChecksums(frame, direction_);
    const auto shift = ScrollStitch::measureShift(previous_, previousRows_, frame, rows, direction_,
                                                  expected > 0 ? expected : lastShift_);
    if (!shift) {
        result.added = Added::Unmatched;
        return result;
    }
    result.shift = *shift;
    if (shift->rows == 0) {
        previous_ = frame;
        previousRows_ = std::move(rows);
        result.added = Added::Unmoved;
        return result;
    }

    const int H = size_.height();
    // Bars in normalised rows: the leading edge's bar is the bottom one.
    const int top = direction_ == 1 ? shift->stickyBottom : shift->stickyTop;
    const int bottom = direction_ == 1 ? shift->stickyTop : shift->stickyBottom;
    tops_.push_back(top);
    bottoms_.push_back(bottom);
    offset_ += shift->rows;
    // The rows this frame adds, and below them its bar, which the last frame gives the result. A bar
    // that changed in this pair (a pager's prompt line) looks like new content here: some rows more are
    // kept, so that the bar the other pairs agree on still leaves no gap.
    const int from = std::max(0, H - bottom - shift->rows - H / 8);
    reach_ = std::min(reach_, H - shift->rows - from);
    const QImage band = direction_ == 1 ? frame.copy(0, 0, frame.width(), H - from)
                                        : frame.copy(0, from, frame.width(), H - from);
    bands_.push_back({band, from, offset_});
    shifts_.push_back(shift->rows);
    lastShift_ = shift->rows;
    previous_ = frame;
    previousRows_ = std::move(rows);
    result.added = Added::Appended;
    return result;
}

int FrameStitcher::header() const {
    if (tops_.empty()) return 0;
    // What most frames agree on: one pair where the header itself changed (it collapsed or recoloured
    // as the page began to scroll) must not turn the header into content that repeats. A header taller
    // than the frames' moving rows allow would leave a gap: it is cut to fit.
    std::vector<int> sorted = tops_;
    std::sort(sorted.begin(), sorted.end());
    const int quantile = sorted[sorted.size() / 4];
    const int widest = *std::max_element(shifts_.begin(), shifts_.end());
    return std::max(0, std::min(quantile, size_.height() - footer() - widest));
}

int FrameStitcher::footer() const {
    if (bottoms_.empty()) return 0;
    // The smallest seen (content that happened to look the same in one pair is not taken for it), but
    // leaving out the first and the last pair once there are others: a status line that read otherwise
    // as the scrolling began and as it ended (a pager's file name, then its prompt, then its end mark) is
    // still a bar, shown once from the last frame. It is at most what every frame's kept rows cover.
    const auto from = bottoms_.size() >= 3 ? bottoms_.begin() + 1 : bottoms_.begin();
    const auto to = bottoms_.size() >= 3 ? bottoms_.end() - 1 : bottoms_.end();
    return std::max(0, std::min(*std::min_element(from, to), reach_));
}

int FrameStitcher::frames() const {
    return int(bands_.size());
}

bool FrameStitcher::uniformShift(int stride) const {
    return std::all_of(shifts_.begin(), shifts_.end(), [stride](int s) { return s == stride; });
}

int FrameStitcher::height() const {
    return bands_.empty() ? 0 : size_.height() + offset_;
}

int FrameStitcher::stickyTop() const {
    return direction_ == 1 ? footer() : header();
}

int FrameStitcher::stickyBottom() const {
    return direction_ == 1 ? header() : footer();
}

std::optional<QImage> FrameStitcher::compose() const {
    if (bands_.empty()) return std::nullopt;
    if (bands_.size() == 1) return bands_.front().rows;
    const int W = size_.width();
    const int H = size_.height();
    const qint64 total = qint64(H) + offset_;
    if (total > std::numeric_limits<int>::max() / 4) return std::nullopt;
    QImage out(W, int(total), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return std::nullopt;
    out.fill(Qt::transparent); // every row is drawn below; a gap would show as transparent, not garbage
    const int top = header(); // normalised
    const int bottom = footer();
    const size_t bytes = size_t(W) * 4;
    // Normalised canvas row c is real row c, or counted from the bottom for direction 1.
    auto put = [&](int c, const uchar* src) {
        if (!src || c < 0 || c >= out.height()) return;
        const int real = direction_ == 1 ? out.height() - 1 - c : c;
        std::memcpy(out.scanLine(real), src, bytes);
    };
    // The header once, from the first frame; the moving rows of every frame at its content position,
    // later frames over earlier ones; the footer once, from the last frame.
    const Band& first = bands_.front();
    for (int r = 0; r < top; ++r) put(r, rowOf(first, r));
    for (const Band& band : bands_)
        for (int r = std::max(band.from, top); r < H - bottom; ++r) put(band.offset + r, rowOf(band, r));
    const Band& last = bands_.back();
    for (int r = H - bottom; r < H; ++r) put(last.offset + r, rowOf(last, r));
    return out;
}
