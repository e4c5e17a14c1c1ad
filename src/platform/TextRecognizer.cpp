#include "platform/TextRecognizer.h"

#include <QDir>
#include <QHash>
#include <QThread>

#include <dlfcn.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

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

using Engine = std::unique_ptr<tesseract::TessBaseAPI>;

// Engines reading one image at once.
constexpr int maxReaders = 6;

// Tesseract splits its network maths over OpenMP threads of its own; with several engines reading at once
// (and other programs busy) they only fight over the cores and spin. Parallel regions of the calling
// thread are made inactive instead: the engines run in parallel, each on one thread. libgomp reads its
// thread limit only at load, so this is done per thread through the run-time call.
void oneOpenMPThreadHere() {
    thread_local bool done = false;
    if (done) return;
    done = true;
    using SetInt = void (*)(int);
    if (auto levels = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) levels(0);
    if (auto threads = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) threads(1);
}

// Loaded engines not in use, by their data folder and languages. A function-level static: made after
// Tesseract's own globals, so it is torn down before them.
struct EnginePool {
    std::mutex mutex;
    std::multimap<QString, Engine> idle;
    static constexpr size_t maxIdle = 8;

    static EnginePool& shared() {
        static EnginePool pool;
        return pool;
    }
};

// One engine for the caller's thread while it lives; back to the pool afterwards.
class Lease {
public:
    explicit Lease(const QString& languages) : key_(TextRecognizer::dataPath() + '|' + languages) {
        oneOpenMPThreadHere();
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
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        api->SetVariable("debug_file", "/dev/null"); // no resolution guesses on stderr
        if (api->Init(TextRecognizer::dataPath().toLocal8Bit().constData(), languages.toLatin1().constData(),
                      tesseract::OEM_LSTM_ONLY) != 0)
            return;
        engine_ = std::move(api);
    }
    ~Lease() {
        if (!engine_) return;
        engine_->Clear();
        EnginePool& pool = EnginePool::shared();
        std::lock_guard lock(pool.mutex);
        if (pool.idle.size() < EnginePool::maxIdle) pool.idle.emplace(key_, std::move(engine_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    tesseract::TessBaseAPI* get() const { return engine_.get(); }
    explicit operator bool() const { return bool(engine_); }

private:
    QString key_; // the data folder and the languages
    Engine engine_;
};

// The grey image the engines read, enlarged for the accurate level.
struct Page {
    QImage gray;
    double scale = 1;

    Page(const QImage& image, TextRecognizer::Level level) {
        QImage g = image.convertToFormat(QImage::Format_Grayscale8);
        if (level == TextRecognizer::Level::Accurate) {
            scale = 2;
            g = g.scaled(g.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        gray = g;
    }
    void setOn(tesseract::TessBaseAPI& api) const {
        api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
        api.SetSourceResolution(int(96 * scale));
    }
    QRect toImage(int l, int t, int r, int b) const {
        return QRect(QPoint(int(std::floor(l / scale)), int(std::floor(t / scale))),
                     QPoint(int(std::ceil(r / scale)) - 1, int(std::ceil(b / scale)) - 1));
    }
};

bool isTextBlock(tesseract::PolyBlockType type) {
    // Rules and specks are not text; everything else may hold some (a picture block can be a logo).
    return type != tesseract::PT_HORZ_LINE && type != tesseract::PT_VERT_LINE && type != tesseract::PT_NOISE;
}

// The text lines the layout pass finds, in page order, in the page's pixels, each grown by a margin so
// the line reader sees its whole height.
std::vector<QRect> layoutLines(tesseract::TessBaseAPI& api, const Page& page) {
    page.setOn(api);
    api.SetPageSegMode(tesseract::PSM_AUTO);
    std::vector<QRect> lines;
    std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout());
    if (!it) return lines;
    const QRect bounds = page.gray.rect();
    do {
        int l, t, r, b;
        if (!isTextBlock(it->BlockType()) || !it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b))
            continue;
        if (r <= l || b <= t) continue;
        const int margin = std::max(2, (b - t) / 4);
        lines.push_back(QRect(QPoint(l, t), QPoint(r - 1, b - 1)).adjusted(-margin, -margin, margin, margin) &
                        bounds);
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return lines;
}

// Reads one line of the page into boxes in image pixels.
QList<TextRecognizer::TextBox> readLine(tesseract::TessBaseAPI& api, const Page& page, const QRect& line,
                                        const TextRecognizer::Options& options) {
    QList<TextRecognizer::TextBox> out;
    api.SetRectangle(line.x(), line.y(), line.width(), line.height());
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    if (api.Recognize(nullptr) != 0) return out;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return out;
    const auto level = options.granularity == TextRecognizer::Granularity::Words ? tesseract::RIL_WORD
                                                                                 : tesseract::RIL_TEXTLINE;
    do {
        int l, t, r, b;
        if (!it->BoundingBox(level, &l, &t, &r, &b)) continue;
        std::unique_ptr<char[]> text(it->GetUTF8Text(level));
        const QString s = text ? QString::fromUtf8(text.get()).trimmed() : QString();
        if (s.isEmpty()) continue;
        const QRect box = page.toImage(l, t, r, b);
        if (box.height() < options.minTextHeight) continue;
        out.append({box, s, it->Confidence(level)});
    } while (it->Next(level));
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
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    engine.get()->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    engine.get()->SetPageSegMode(tesseract::PSM_AUTO);
    std::unique_ptr<char[]> text(engine.get()->GetUTF8Text());
    if (!text) return std::nullopt;
    return QString::fromUtf8(text.get());
}

std::optional<QList<TextRecognizer::TextBox>> TextRecognizer::textBoxes(const QImage& image,
                                                                        const Options& options) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    const Running running;
    const Page page(image, options.level);
    const Lease first(options.languages);
    if (!first) return std::nullopt;
    const std::vector<QRect> lines = layoutLines(*first.get(), page);
    if (lines.empty()) return QList<TextBox>();

    // Each reader holds its own engine and takes the next line until none is left; the results keep the
    // lines' order.
    std::vector<QList<TextBox>> perLine(lines.size());
    std::atomic<size_t> next{0};
    const auto work = [&](tesseract::TessBaseAPI& api) {
        page.setOn(api);
        for (size_t i = next++; i < lines.size(); i = next++)
            perLine[i] = readLine(api, page, lines[i], options);
    };
    const int cores = std::max(1, QThread::idealThreadCount());
    const size_t readers = std::min<size_t>(lines.size(), size_t(std::clamp(cores / 2, 1, maxReaders)));
    std::vector<std::thread> helpers;
    for (size_t h = 1; h < readers; ++h)
        helpers.emplace_back([&] {
            // Without an engine of its own a helper leaves its share to the others.
            const Lease engine(options.languages);
            if (engine) work(*engine.get());
        });
    work(*first.get());
    for (std::thread& t : helpers)
        t.join();
    QList<TextBox> out;
    for (const auto& list : perLine)
        out.append(list);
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
