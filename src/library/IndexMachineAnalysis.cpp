// Indexing single files: a new record from a file and its capture's metadata, a forced re-analysis of a
// file saved again, and the analysis itself.
#include "library/IndexMachine.h"

#include "analysis/ColorMagic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "library/GrabData.h"
#include "library/LibraryAnalysis.h"
#include "library/ScreenLib.h"
#include "platform/ImageFileLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>
#include <sys/stat.h>

namespace {

const QString kAnalyze = QStringLiteral("analyzeFile(_:rec:forced:)");
const QString kReindex = QStringLiteral("reindexFile(_:)");

void oops(const QString& function, const QString& message) { Telemetry::shared().oops(function, message); }

QString fileNameOf(const QString& path) { return path.section('/', -1); }

// The shortest text that reads back as the same number, whole numbers with ".0": "2" → "2.0", "x" → "0.0".
QString dprText(const QString& value) {
    // Surrounding spaces are trimmed before parsing, so " 2 " reads as 2.
    bool ok = false;
    double dpr = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(dpr)) dpr = 0;
    QString text = QString::number(dpr, 'g', QLocale::FloatingPointShortest);
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]+$"));
    // A bare run of digits gets the suffix. "1.5" has its point already, and a number written with
    // an exponent fails the match and stays as it is.
    if (whole.match(text).hasMatch()) text += QStringLiteral(".0");
    return text;
}

// A signed decimal integer and nothing else; 0 otherwise.
qint64 timestampOf(const QString& value) {
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    // The pattern refuses the whole text instead of reading a part of it: "1700000000.5" gives 0,
    // not 1700000000.
    if (!integer.match(value).hasMatch()) return 0;
    bool ok = false;
    // A number too long for 64 bits passes the pattern but clears ok, so it ends as 0 too.
    const qint64 n = value.toLongLong(&ok);
    return ok ? n : 0;
}

// Ends a probe and drops it, so a run over many files leaves no probes behind.
void probeEnd(const QString& name) {
    timerEnd(name);
    timerTake(name);
}

} // namespace

// The name and the creation time both go to CaptureDate::of. Without a time source nullopt is
// passed, because calling an empty std::function would throw.
qint64 IndexMachine::captureDate(const QString& path) const {
    return CaptureDate::of(fileNameOf(path), creationTime_ ? creationTime_(path) : std::nullopt, zone_);
}

// A run calls this for a queued file with nothing but the mode, so the date then comes from
// captureDate. The record starts without text and colours, which is why analyzeFile fills both
// (text if OCR is allowed) although forced is false.
void IndexMachine::indexFile(const QString& path, const QMap<QString, QString>& dict) {
    if (!settings_.libEnabled()) return;
    if (!lib_.loaded()) {
        oops(QStringLiteral("indexFile(_:dict:)"), QStringLiteral("!!! scaning before load complete, not cool"));
        return;
    }
    auto rec = std::make_shared<GrabData>();
    // A key missing from dict leaves no entry in the record, not an empty one. dpr and the
    // timestamp are handled below because they need converting.
    for (const QString& key : {LibraryKey::app, LibraryKey::window, LibraryKey::mode, LibraryKey::labels,
                               LibraryKey::objects})
        if (dict.contains(key)) rec->content.insert(key, dict.value(key));
    if (dict.contains(LibraryKey::dpr)) rec->content.insert(LibraryKey::dpr, dprText(dict.value(LibraryKey::dpr)));
    // captureDate steps in only when the key is missing. A timestamp that is there but is no
    // integer gives 0.
    rec->setTs(dict.contains("timestamp") ? timestampOf(dict.value("timestamp")) : captureDate(path));
    analyzeFile(path, rec, false);
}

// The checks run on the calling thread and report why nothing happens; only the analysis goes to a
// worker.
void IndexMachine::reindexFile(const QString& path) {
    if (!settings_.libEnabled()) return;
    if (!lib_.loaded()) {
        oops(kReindex, QStringLiteral("!!! reindexing before load complete, not cool"));
        return;
    }
    const GrabPtr known = lib_.record(fileNameOf(path));
    if (!known) {
        oops(kReindex, QStringLiteral("Reindexing file without a record"));
        return;
    }
    // The record was found by bare file name, which a file in another folder may share. Comparing
    // the full local paths keeps such a file from overwriting this record.
    const std::optional<QUrl> url = known->fileURL(lib_.folderURLString());
    if (!url || url->toLocalFile() != QDir::cleanPath(QFileInfo(path).absoluteFilePath())) {
        oops(kReindex, QStringLiteral("Reindexing file, url doesn't match (different folder?)"));
        return;
    }
    // The analysis fills a copy: the index's record changes only under its lock, when the copy is merged.
    LibraryRecord content;
    {
        // The lock covers just the copy, so the slow analysis does not hold up others who need the
        // records.
        const auto lock = lib_.lockRecords();
        content = known->content;
    }
    // The copy still carries the old text and colours, so forced must be true for them to be
    // computed again. inBackground counts this worker, and the indexer's destructor waits for it.
    inBackground([this, path, copy = std::make_shared<GrabData>(content)] { analyzeFile(path, copy, true); });
}

// Each early return comes before addOrUpdate, so a file that cannot be read or decoded leaves the
// library as it was.
void IndexMachine::analyzeFile(const QString& path, const GrabPtr& grab, bool forced) {
    GrabData& rec = *grab;
    const ImageFileLoader::Result read = ImageFileLoader::read(path);
    if (!read) {
        oops(kAnalyze, QStringLiteral("Image Reading Error"));
        return;
    }
    struct stat st {};
    // A failed stat is reported but does not end the analysis; the record keeps the size it had,
    // if any.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        rec.content.insert(LibraryKey::bytes, QString::number(qint64(st.st_size)));
    else
        oops(kAnalyze, QStringLiteral("Can't get filesie"));
    // The steps below all work on this one pixel format. A null image stays null through the
    // conversion, so the test after it covers both a failed decode and a failed conversion.
    const QImage bitmap = read.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) {
        oops(kAnalyze, QStringLiteral("Image Source Reading Error"));
        return;
    }
    rec.content.insert(LibraryKey::filename, fileNameOf(path));
    rec.content.insert(LibraryKey::width, QString::number(bitmap.width()));
    rec.content.insert(LibraryKey::height, QString::number(bitmap.height()));

    // Analyses can overlap on several workers, so a random number from 1000000 to 9999999 keeps
    // their probe names apart.
    const QString n = QString::number(QRandomGenerator::global()->bounded(1000000, 10000000));
    // With OCR switched off the old text and domains stay, even when forced. The two are written
    // together because the domains are derived from the text.
    if ((rec.content.value(LibraryKey::ocr).isEmpty() || forced) && settings_.libAllowOCR()) {
        timerStart("OCR " + n);
        const QString text = LibraryAnalysis::recognizeTextSync(bitmap);
        rec.content.insert(LibraryKey::ocr, text);
        rec.content.insert(LibraryKey::domains, LibraryAnalysis::findDomains(text));
        probeEnd("OCR " + n);
    }
    if (rec.colors().isEmpty() || forced) {
        timerStart("Colors " + n);
        rec.content.insert(LibraryKey::colors, LibraryAnalysis::dominantColorHexes(bitmap).join(','));
        probeEnd("Colors " + n);
    }
    // Unlike text and colours, the average colour is computed on every pass that gets this far,
    // forced or not.
    timerStart("Avg Color " + n);
    rec.content.insert(LibraryKey::basecolor, cg2hex(LibraryAnalysis::getAvgColor(bitmap)));
    probeEnd("Avg Color " + n);

    // These two come last, once the content is filled, and nothing here changes the record after
    // it has been handed over.
    rec.computeLibObject(lib_.folderURLString());
    lib_.addOrUpdate(grab);
}
