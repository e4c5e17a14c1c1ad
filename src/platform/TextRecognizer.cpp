#include "platform/TextRecognizer.h"

#include "platform/Dispatch.h"
#include "platform/VisionModule.h"
#include "platform/vision/VisionApi.h"

#include <QDir>
#include <QHash>
#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex activeMutex;
std::condition_variable becameIdle;
int active = 0;

struct Running {
    Running() {
        std::lock_guard lock(activeMutex);
        ++active;
    }
    ~Running() {
        std::lock_guard lock(activeMutex);
        if (--active == 0) becameIdle.notify_all();
    }
};

// Engines exist only once the module has loaded.
struct CloseEngine {
    void operator()(vision::OcrEngine* engine) const { VisionModule::api()->ocrClose(engine); }
};
using Engine = std::unique_ptr<vision::OcrEngine, CloseEngine>;

// Engines reading one image at once.
constexpr int maxReaders = 6;

// Loaded engines not in use, by their data folder and languages. A function-level static made after the
// module has loaded (and with it Tesseract's own globals), so it is torn down before them.
struct EnginePool {
    std::mutex mutex;
    std::multimap<QString, Engine> idle;
    static constexpr size_t maxIdle = 8;
    // An engine holds 12-15 MiB. The extra readers of a large page are let go once recognition has been
    // idle this long; one engine of each language set stays, so a short read never waits for a load.
    static constexpr double keepExtrasSeconds = 30;
    quint64 lastUse = 0; // counts leases, so a trim knows whether recognition ran since it was planned

    static EnginePool& shared() {
        static EnginePool pool;
        return pool;
    }

    // Called with the mutex held when an engine comes back.
    void planTrim() {
        const quint64 planned = ++lastUse;
        Dispatch::after(keepExtrasSeconds, [planned] {
            std::vector<Engine> extras;
            {
                EnginePool& pool = shared();
                std::lock_guard lock(pool.mutex);
                if (pool.lastUse != planned) return;
                for (auto it = pool.idle.begin(); it != pool.idle.end();) {
                    const auto next = pool.idle.upper_bound(it->first);
                    for (auto extra = std::next(it); extra != next;)
                        extras.push_back(std::move(extra->second)), extra = pool.idle.erase(extra);
                    it = next;
                }
            }
            if (!extras.empty())
                Dispatch::background([engines = std::make_shared<std::vector<Engine>>(std::move(extras))] {
                    engines->clear();
                    malloc_trim(0);
                });
        });
    }
};

// One engine for the caller's thread while it lives; back to the pool afterwards.
class Lease {
public:
    explicit Lease(const QString& languages) : key_(TextRecognizer::dataPath() + '|' + languages) {
        vision_ = VisionModule::api();
        if (!vision_) return;
        EnginePool& pool = EnginePool::shared();
        {
            std::lock_guard lock(pool.mutex);
            const auto it = pool.idle.find(key_);
            if (it != pool.idle.end()) {
                engine_ = std::move(it->second);
                pool.idle.erase(it);
                return;
            }
        }
        engine_.reset(vision_->ocrOpen(TextRecognizer::dataPath().toLocal8Bit(), languages.toLatin1()));
    }
    ~Lease() {
        if (!engine_) return;
        vision_->ocrClear(engine_.get());
        EnginePool& pool = EnginePool::shared();
        std::lock_guard lock(pool.mutex);
        if (pool.idle.size() < EnginePool::maxIdle) pool.idle.emplace(key_, std::move(engine_));
        pool.planTrim();
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    vision::OcrEngine* get() const { return engine_.get(); }
    const vision::Api& vision() const { return *vision_; }
    explicit operator bool() const { return bool(engine_); }

private:
    QString key_; // the data folder and the languages
    const vision::Api* vision_ = nullptr;
    Engine engine_;
};

// Where text may lie, found from the pixels alone: a cheap stand-in for Tesseract's page layout pass, which
// costs more than reading the text itself on a large screenshot and cannot be split over threads. The page
// is cut at blank rows and columns (a recursive XY cut) into blocks; the rows of ink in a block are its
// text lines. A block is then read in horizontal bands of a few lines, each band a single block to
// Tesseract, so it keeps the context of neighbouring lines that reading line by line loses.
class InkMap {
public:
    explicit InkMap(const QImage& gray) : w_(gray.width()), h_(gray.height()), ink_(size_t(w_) * size_t(h_)) {
        // Ink: a step in brightness between a pixel's left and right neighbours. Flat areas, gradients and
        // the insides of bars are not ink; letters of either polarity are.
        constexpr int step = 24;
        for (int y = 0; y < h_; ++y) {
            const uchar* row = gray.constScanLine(y);
            uchar* out = &ink_[size_t(y) * size_t(w_)];
            for (int x = 1; x + 1 < w_; ++x)
                out[x] = std::abs(int(row[x + 1]) - int(row[x - 1])) >= step;
        }
        // Long vertical edges are rules and window borders, not letters; left in, they would join every
        // row of the page into one. A rule crossing a border breaks its edge for a pixel or two.
        constexpr int longestStroke = 128, crossing = 3;
        struct Run {
            int x, first, last;
        };
        std::vector<Run> open(size_t(w_), Run{0, -1, -1}), rules;
        const auto close = [&](const Run& run) {
            if (run.first >= 0 && run.last - run.first >= longestStroke) rules.push_back(run);
        };
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                if (!at(x, y)) continue;
                Run& run = open[size_t(x)];
                if (run.first < 0 || y - run.last > crossing) {
                    close(run);
                    run = {x, y, y};
                }
                run.last = y;
            }
        for (const Run& run : open)
            close(run);
        for (const Run& rule : rules)
            for (int y = rule.first; y <= rule.last; ++y)
                ink_[size_t(y) * size_t(w_) + size_t(rule.x)] = 0;
    }
    bool at(int x, int y) const { return ink_[size_t(y) * size_t(w_) + size_t(x)] != 0; }

    // Which rows (or columns) of r hold ink.
    std::vector<char> rows(const QRect& r) const {
        std::vector<char> out(size_t(r.height()));
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const uchar* row = &ink_[size_t(y) * size_t(w_)];
            out[size_t(y - r.top())] =
                std::any_of(row + r.left(), row + r.right() + 1, [](uchar v) { return v; });
        }
        return out;
    }
    std::vector<char> columns(const QRect& r) const {
        std::vector<char> out(size_t(r.width()));
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const uchar* row = &ink_[size_t(y) * size_t(w_)];
            for (int x = r.left(); x <= r.right(); ++x)
                out[size_t(x - r.left())] |= row[x];
        }
        return out;
    }

private:
    int w_, h_;
    std::vector<uchar> ink_;
};

// Runs of set entries: [first, last] pairs.
std::vector<std::pair<int, int>> runsOf(const std::vector<char>& set) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0, n = int(set.size()); i < n;) {
        if (!set[size_t(i)]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && set[size_t(j)])
            ++j;
        out.push_back({i, j - 1});
        i = j;
    }
    return out;
}

int medianHeight(const std::vector<std::pair<int, int>>& runs) {
    std::vector<int> h;
    for (const auto& [a, b] : runs)
        h.push_back(b - a + 1);
    std::nth_element(h.begin(), h.begin() + ptrdiff_t(h.size() / 2), h.end());
    return h[h.size() / 2];
}

// A block of text: the free area it may be read from (up to the middle of the gaps around it) and its rows
// of ink, in image pixels.
struct Block {
    QRect area;
    QRect ink;
    std::vector<std::pair<int, int>> rows; // first and last row of each line
};

// The smallest rectangle of r that holds all its ink; empty when it holds none.
QRect inkBounds(const InkMap& map, const QRect& r) {
    const auto rows = runsOf(map.rows(r));
    if (rows.empty()) return {};
    const QRect band(r.left(), r.top() + rows.front().first, r.width(),
                     rows.back().second - rows.front().first + 1);
    const auto cols = runsOf(map.columns(band));
    return QRect(QPoint(r.left() + cols.front().first, band.top()),
                 QPoint(r.left() + cols.back().second, band.bottom()));
}

// Splits area at the gaps of at least minGap between runs; each piece reaches to the middle of its gaps.
std::vector<std::pair<int, int>> piecesAt(const std::vector<std::pair<int, int>>& runs, int from, int to,
                                          int minGap) {
    std::vector<std::pair<int, int>> out;
    int start = from;
    for (size_t i = 1; i < runs.size(); ++i) {
        const int gap = runs[i].first - runs[i - 1].second - 1;
        if (gap < minGap) continue;
        const int cut = runs[i - 1].second + 1 + gap / 2;
        out.push_back({start, cut - 1});
        start = cut;
    }
    if (!out.empty()) out.push_back({start, to});
    return out;
}

// Whether two pieces side by side hold the same rows, as the cells of a table or a label and its value
// do: most of the lines of each have a line of about its height level with it on the other side.
bool rowsLineUp(const std::vector<std::pair<int, int>>& a, const std::vector<std::pair<int, int>>& b) {
    const auto matched = [](const std::vector<std::pair<int, int>>& from,
                            const std::vector<std::pair<int, int>>& to) {
        size_t n = 0;
        for (const auto& [t, u] : from) {
            const int h = u - t + 1;
            n += std::any_of(to.begin(), to.end(), [&](const std::pair<int, int>& o) {
                const int g = o.second - o.first + 1;
                const int overlap = std::min(u, o.second) - std::max(t, o.first) + 1;
                return 2 * overlap >= std::min(h, g) && 3 * std::min(h, g) >= 2 * std::max(h, g);
            });
        }
        return 5 * n >= 3 * from.size();
    };
    return matched(a, b) && matched(b, a);
}

// Where the ink within the rectangle splits into pieces side by side: at a blank gap of at least two line
// heights of the lower text beside it, unless the rows on both sides line up (a table reads better row by
// row). Cuts in the middle of the gaps, in image columns.
std::vector<int> columnCuts(const InkMap& map, const QRect& ink) {
    const auto cols = runsOf(map.columns(ink));
    // Pieces between the gaps wide enough to look at, in columns of ink.
    constexpr int narrowest = 12;
    std::vector<std::pair<int, int>> pieces{{cols.front().first, cols.front().second}};
    for (size_t i = 1; i < cols.size(); ++i) {
        if (cols[i].first - pieces.back().second - 1 >= narrowest)
            pieces.push_back(cols[i]);
        else
            pieces.back().second = cols[i].second;
    }
    std::vector<int> cuts;
    if (pieces.size() < 2) return cuts;
    std::vector<std::vector<std::pair<int, int>>> rows;
    for (const auto& [a, b] : pieces) {
        const QRect piece(QPoint(ink.left() + a, ink.top()), QPoint(ink.left() + b, ink.bottom()));
        rows.push_back(runsOf(map.rows(piece)));
    }
    for (size_t i = 1; i < pieces.size(); ++i) {
        const int gap = pieces[i].first - pieces[i - 1].second - 1;
        const int line = std::min(medianHeight(rows[i - 1]), medianHeight(rows[i]));
        if (gap >= 2 * line && !rowsLineUp(rows[i - 1], rows[i]))
            cuts.push_back(ink.left() + pieces[i - 1].second + 1 + gap / 2);
    }
    return cuts;
}

// Columns side by side first, then paragraphs one above the other (a gap of one and a half line
// heights), so blocks come in reading order: top to bottom, and columns that stand side by side left to
// right.
void cutIntoBlocks(const InkMap& map, const QRect& area, std::vector<Block>& out, int depth = 0) {
    const QRect ink = inkBounds(map, area);
    if (ink.isEmpty()) return;
    auto rows = runsOf(map.rows(ink));
    const int line = medianHeight(rows);
    if (depth < 32) {
        const std::vector<int> cuts = columnCuts(map, ink);
        if (!cuts.empty()) {
            int left = area.left();
            for (const int cut : cuts) {
                cutIntoBlocks(map, QRect(QPoint(left, area.top()), QPoint(cut - 1, area.bottom())), out,
                              depth + 1);
                left = cut;
            }
            cutIntoBlocks(map, QRect(QPoint(left, area.top()), area.bottomRight()), out, depth + 1);
            return;
        }
        const auto down =
            piecesAt(rows, area.top() - ink.top(), area.bottom() - ink.top(), std::max(6, line * 3 / 2));
        if (!down.empty()) {
            for (const auto& [a, b] : down)
                cutIntoBlocks(map,
                              QRect(QPoint(area.left(), ink.top() + a), QPoint(area.right(), ink.top() + b)),
                              out, depth + 1);
            return;
        }
    }
    // The ends of rules and other specks: no line of text is that low.
    constexpr int lowest = 3;
    if (ink.height() < lowest) return;
    for (auto& r : rows)
        r = {r.first + ink.top(), r.second + ink.top()};
    out.push_back({area, ink, std::move(rows)});
}

// One piece of the page for one reader: where it lies in the image, the scale it is read at, and the band
// it was cut from when a long band is read in tiles.
struct Band {
    QRect rect;
    double scale = 1;
    size_t group = 0;
};

// Lines lower than this (from the top of the ascenders to the bottom of the descenders, about 12 px type)
// read better enlarged; larger type reads worse so.
constexpr int smallLine = 12;

// The bands of the blocks: runs of whole lines cut in the middle of the gaps between them, about perBand
// lines each, with a margin of half a line around their ink kept within the block's free area.
std::vector<Band> bandsOf(const std::vector<Block>& blocks, size_t perBand, TextRecognizer::Level level) {
    std::vector<Band> out;
    for (const Block& block : blocks) {
        const size_t n = block.rows.size();
        const size_t count = (n + perBand - 1) / perBand;
        for (size_t k = 0; k < count; ++k) {
            const size_t first = k * n / count, last = (k + 1) * n / count - 1;
            std::vector<std::pair<int, int>> lines(block.rows.begin() + ptrdiff_t(first),
                                                   block.rows.begin() + ptrdiff_t(last) + 1);
            const int line = medianHeight(lines);
            const int margin = std::clamp(line / 2, 3, 16);
            const int top = first == 0 ? block.area.top()
                                       : (block.rows[first - 1].second + block.rows[first].first + 1) / 2;
            const int bottom = last + 1 == n ? block.area.bottom()
                                             : (block.rows[last].second + block.rows[last + 1].first) / 2;
            const QRect ink(QPoint(block.ink.left(), lines.front().first),
                            QPoint(block.ink.right(), lines.back().second));
            const QRect free(QPoint(block.area.left(), top), QPoint(block.area.right(), bottom));
            Band band{ink.adjusted(-margin, -margin, margin, margin) & free, 1, out.size()};
            if (level == TextRecognizer::Level::Accurate && line < smallLine) band.scale = 2;
            out.push_back(band);
        }
    }
    return out;
}

// Tesseract reads nothing from an image much wider or taller than this (its limit is 32767), and its memory
// grows with the length of a line: longer pieces are read in tiles, and taller ones scaled down.
constexpr int maxPiece = 8000;

// Bands longer than maxPiece (at their scale) cut into tiles, at the middle of a blank gap between words
// where there is one near the limit; a band taller than that is read smaller instead.
std::vector<Band> tiled(const InkMap& map, const std::vector<Band>& bands) {
    std::vector<Band> out;
    for (Band band : bands) {
        if (band.rect.height() * band.scale > maxPiece) band.scale = double(maxPiece) / band.rect.height();
        const int longest = std::max(1, int(maxPiece / band.scale));
        if (band.rect.width() <= longest) {
            out.push_back(band);
            continue;
        }
        const std::vector<char> ink = map.columns(band.rect);
        int from = 0;
        const int width = band.rect.width();
        while (width - from > longest) {
            int cut = from + longest; // first column of the next tile
            for (int x = from + longest - 1; x > from + longest / 2; --x) {
                if (ink[size_t(x)]) continue;
                int start = x;
                while (start > from && !ink[size_t(start - 1)])
                    --start;
                if (x - start + 1 >= 2) {
                    cut = (start + x + 1) / 2;
                    break;
                }
                x = start;
            }
            out.push_back({QRect(band.rect.left() + from, band.rect.top(), cut - from, band.rect.height()),
                           band.scale, band.group});
            from = cut;
        }
        out.push_back({QRect(band.rect.left() + from, band.rect.top(), width - from, band.rect.height()),
                       band.scale, band.group});
    }
    return out;
}

// The boxes of the tiles of one band joined: a line that goes on in the next tile is one line.
void appendTile(QList<TextRecognizer::TextBox>& line, const QList<TextRecognizer::TextBox>& tile,
                bool words) {
    for (const TextRecognizer::TextBox& box : tile) {
        TextRecognizer::TextBox* before = nullptr;
        if (!words)
            for (TextRecognizer::TextBox& b : line) {
                const int overlap =
                    std::min(b.box.bottom(), box.box.bottom()) - std::max(b.box.top(), box.box.top());
                if (overlap * 2 >= std::min(b.box.height(), box.box.height()) &&
                    b.box.right() < box.box.left() && (!before || b.box.right() > before->box.right()))
                    before = &b;
            }
        if (!before) {
            line.append(box);
            continue;
        }
        before->text += QLatin1Char(' ') + box.text;
        before->box |= box.box;
        before->confidence = std::min(before->confidence, box.confidence);
    }
}

// Reads one band (as its own image: Tesseract's SetRectangle misreads a rectangle as wide as the page) into
// boxes in image pixels.
QList<TextRecognizer::TextBox> readBand(const Lease& engine, const QImage& gray, const Band& band,
                                        const TextRecognizer::Options& options) {
    QList<TextRecognizer::TextBox> out;
    QImage piece = gray.copy(band.rect);
    if (band.scale != 1)
        piece = piece.scaled(piece.size() * band.scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto found = engine.vision().ocrBlock(engine.get(), piece, int(96 * band.scale),
                                                options.granularity == TextRecognizer::Granularity::Words);
    if (!found) return out;
    // Tesseract's right and bottom edges lie one past the box.
    const auto toImage = [&](int l, int t, int r, int b) {
        const double s = band.scale;
        return QRect(QPoint(int(std::floor(l / s)), int(std::floor(t / s))),
                     QPoint(int(std::ceil(r / s)) - 1, int(std::ceil(b / s)) - 1))
            .translated(band.rect.topLeft());
    };
    for (const vision::OcrBox& read : *found) {
        const QRect& r = read.box;
        const QRect box = toImage(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
        if (box.height() < options.minTextHeight) continue;
        // A block is read as text whatever it holds: what a picture or noise gives comes with a
        // confidence far below that of real text (under 30 where print reads above 75).
        constexpr float guess = 40;
        if (read.confidence < guess) continue;
        out.append({box, read.text, read.confidence});
    }
    return out;
}

} // namespace

QString TextRecognizer::dataPath() {
    const QString folder = qEnvironmentVariable("GLIMRA_TESSDATA");
    return folder.isEmpty() ? QStringLiteral("/usr/share/tesseract-ocr/5/tessdata") : folder;
}

int TextRecognizer::activeCount() {
    std::lock_guard lock(activeMutex);
    return active;
}

bool TextRecognizer::waitUntilIdle(int timeoutMs) {
    std::unique_lock lock(activeMutex);
    return becameIdle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return active == 0; });
}

std::optional<QString> TextRecognizer::recognize(const QImage& image, const QString& languages) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    const Running running;
    const Lease engine(languages);
    if (!engine) return std::nullopt;
    return engine.vision().ocrPageText(engine.get(), image.convertToFormat(QImage::Format_Grayscale8));
}

std::optional<QList<TextRecognizer::TextBox>> TextRecognizer::textBoxes(const QImage& image,
                                                                        const Options& options) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    const Running running;
    const Lease first(options.languages);
    if (!first) return std::nullopt;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    std::vector<Block> blocks;
    const InkMap ink(gray);
    cutIntoBlocks(ink, gray.rect(), blocks);
    size_t lines = 0;
    for (const Block& b : blocks)
        lines += b.rows.size();
    if (lines == 0) return QList<TextBox>();

    // About two bands a reader, so one slow band does not hold up the rest, and never fewer than three
    // lines a band, so each keeps some context.
    const int cores = std::max(1, QThread::idealThreadCount());
    const size_t readers = size_t(std::clamp(cores / 2, 1, maxReaders));
    const size_t perBand = std::max<size_t>(3, (lines + 2 * readers - 1) / (2 * readers));
    const std::vector<Band> bands = tiled(ink, bandsOf(blocks, perBand, options.level));

    // Each reader holds its own engine and takes the next band until none is left; the results keep the
    // bands' order.
    std::vector<QList<TextBox>> perBandBoxes(bands.size());
    std::atomic<size_t> next{0};
    const auto work = [&](const Lease& engine) {
        for (size_t i = next++; i < bands.size(); i = next++)
            perBandBoxes[i] = readBand(engine, gray, bands[i], options);
    };
    // Helpers only for bands the first reader cannot take at once: a helper that must load its engine
    // (the first large page after launch, or after the extras were let go) starts while the first reads.
    std::vector<std::thread> helpers;
    for (size_t h = 1; h < std::min(readers, bands.size()); ++h)
        helpers.emplace_back([&] {
            // Without an engine of its own a helper leaves its share to the others.
            const Lease engine(options.languages);
            if (engine) work(engine);
        });
    work(first);
    for (std::thread& t : helpers)
        t.join();
    QList<TextBox> out;
    const bool words = options.granularity == Granularity::Words;
    for (size_t i = 0; i < bands.size();) {
        QList<TextBox> band;
        size_t j = i;
        for (; j < bands.size() && bands[j].group == bands[i].group; ++j)
            appendTile(band, perBandBoxes[j], words);
        out.append(band);
        i = j;
    }
    return out;
}

QString TextRecognizer::traineddataName(const QString& code) {
    static const QHash<QString, QString> names = {
        {"en-US", "eng"},        {"fr-FR", "fra"},        {"zh-Hans", "chi_sim"}, {"zh-Hant", "chi_tra"},
        {"it-IT", "ita"},        {"es-ES", "spa"},        {"de-DE", "deu"},       {"pt-BR", "por"},
        {"ko-KR", "kor"},        {"ja-JP", "jpn"},        {"uk-UA", "ukr"},       {"ru-RU", "rus"},
        {"yue-Hans", "chi_sim"}, {"yue-Hant", "chi_tra"}, {"th-TH", "tha"},       {"vi-VT", "vie"},
        {"ar-SA", "ara"},        {"ars-SA", "ara"},       {"tr-TR", "tur"},       {"id-ID", "ind"},
        {"cs-CZ", "ces"},        {"da-DK", "dan"},        {"nl-NL", "nld"},       {"no-NO", "nor"},
        {"nn-NO", "nor"},        {"nb-NO", "nor"},        {"ms-MY", "msa"},       {"pl-PL", "pol"},
        {"ro-RO", "ron"},        {"sv-SE", "swe"},        {"fi-FI", "fin"},       {"hi-IN", "hin"},
        {"mr-IN", "mar"}};
    return names.value(code);
}

QStringList TextRecognizer::installedLanguages() {
    QStringList out;
    for (const QString& f : QDir(dataPath()).entryList({"*.traineddata"}, QDir::Files, QDir::Name))
        out << f.chopped(int(QStringLiteral(".traineddata").size()));
    out.removeAll("osd");
    return out;
}

QString TextRecognizer::languagesFor(const QStringList& codes) {
    const QStringList installed = installedLanguages();
    QStringList names;
    for (const QString& code : codes) {
        const QString name = traineddataName(code);
        if (!name.isEmpty() && installed.contains(name) && !names.contains(name)) names << name;
    }
    return names.isEmpty() ? QStringLiteral("eng") : names.join('+');
}
