/*
 * Turns a file name, an image or a recognised text into the values an entry of the library can
 * hold. ocr() does the recognising: it takes the languages from the settings, joins the non-empty
 * boxes into lines and hands them to its callback before returning, which recognizeTextSync()
 * relies on. findDomains() makes two passes with the patterns below, first for whole addresses,
 * then for the host inside each. The colour functions rest on ColorMagic and fall back to black
 * when it yields nothing.
 */
#include "library/LibraryAnalysis.h"

#include "analysis/ColorMagic.h"
#include "analysis/PixelMagicOcr.h"
#include "core/Settings.h"
#include "core/Str.h"
#include "core/Telemetry.h"
#include "platform/TextRecognizer.h"

namespace {

// The scheme is optional, so "example.com/a" counts as an address too. The fixed list of endings
// keeps names such as "report.txt" out, and the word boundary after it stops "com" from matching
// inside "example.community".
const QString kAddress = QStringLiteral(
    "\\b(https?://)?[-a-zA-Z0-9\\._]{2,256}\\.(com|net|ru|org|info|in|ir|uk|au|de|ua|ca|tr|co|jp|vn|cn|gr|fr|"
    "tk|tw|id|br|io|xyz|it|nl|pl|za|us|eu|mx|ch|biz|me|il|es|by|nz|kr|cz|ro|cf|ar|my|tv|kz|cl|pk|th|se|sg|cc|"
    "be|rs|ga|ma|hu|ae|su|dk|hk|at|ml|ng|np|no|app|pe|ph|ie|lk|gq|edu|fi|ai|sa|pw|bd|sk|ke|pt|az|mk|ge|tn|lt|"
    "dev|to|gov|md|lv|uz|hr|mn|am|ws|mobi|ee|bg|la|ec|blog|cloud|si|uy|nu|ba|icu|im|do|bz|kg|is|al|ug|cm|mu|"
    "one|so|sh|tj|gg|ac|eg|fm|ms|cx|sc|ve|dz|sx|vc|qa|nf|py|ki|ps|gt|ly|bo|art|tz|zw|jo|cr|ltd|nyc|lu|cy|ci|"
    "af|li|kh|pa|om|re|kw)(/([-a-zA-Z0-9()@:%_\\+.~#?&//=]*))?\\b");
// Looser than kAddress about the ending, because it is run only on text that kAddress has already
// accepted.
const QString kHost = QStringLiteral("\\b[-a-zA-Z0-9\\._]{2,256}\\.[a-zA-Z]{2,6}\\b");

// Compared with a lower-cased name, so an entry must be lower case itself. A shortened word covers
// several forms: "captur" matches both "Capture" and "Captura".
const QStringList& screenshotPrefixes() {
    static const QStringList prefixes = {
        QStringLiteral("scr-"),           QStringLiteral("screenshot"), QStringLiteral("captur"),
        QStringLiteral("bildschirmfoto"), QStringLiteral("schermata"),  QString::fromUtf8("скріншот"),
        QString::fromUtf8("снимок"),      QString::fromUtf8("لقطة ")};
    return prefixes;
}

const QStringList& screenshotEndings() {
    static const QStringList endings = {QString::fromUtf8("ンショット"), QString::fromUtf8("的屏幕截图")};
    return endings;
}

} // namespace

bool LibraryAnalysis::isScreenshotName(const QString& name) {
    const QString lower = name.toLower();
    for (const QString& prefix : screenshotPrefixes())
        if (lower.startsWith(prefix)) return true;
    // "スクリーンショット 2024-01-15.png": the word ends the name before its date and extension.
    const qsizetype dot = lower.lastIndexOf('.');
    // A name without a dot, or with its only dot in front, has no extension to cut and is kept
    // whole.
    const QString stem = dot > 0 ? lower.left(dot) : lower;
    for (const QString& ending : screenshotEndings())
        if (stem.endsWith(ending) || stem.section(' ', 0, 0).endsWith(ending)) return true;
    return false;
}

QStringList LibraryAnalysis::recognitionLanguages(const QString& primary) {
    return PixelMagicOcr::recognitionLanguages(primary);
}

void LibraryAnalysis::ocr(const QImage& image, const std::function<void(const QString&)>& onReady) {
    // A null image has width 0 and leaves here as well.
    if (image.width() <= 3 || image.height() <= 3) {
        onReady(QString());
        return;
    }
    const QStringList codes = recognitionLanguages(Settings::shared().primaryOCRLang());
    TextRecognizer::Options options;
    options.languages = TextRecognizer::languagesFor(codes.isEmpty() ? QStringList{"en-US"} : codes);
    options.level = TextRecognizer::Level::Accurate;
    options.minTextHeight = 11;
    const auto boxes = TextRecognizer::textBoxes(image, options);
    // No value means the recogniser did not start. An image without text gives an empty list
    // instead, which passes on as an empty text and is not reported.
    if (!boxes) {
        onReady(QString());
        Telemetry::shared().oops(
            QStringLiteral("ocr(cgImage:onReady:)"),
            QStringLiteral("Unable to perform the OCR requests: the recogniser could not start."));
        return;
    }
    QStringList lines;
    for (const TextRecognizer::TextBox& box : *boxes)
        if (!box.text.isEmpty()) lines << box.text;
    onReady(lines.join('\n'));
}

QString LibraryAnalysis::recognizeTextSync(const QImage& image) {
    // ocr() answers before it returns, so there is nothing to wait for.
    QString text;
    ocr(image, [&text](const QString& recognised) { text = recognised; });
    // A failed recognition also arrives as an empty text, so it gets the same mark as a picture
    // without words.
    return text.isEmpty() ? QStringLiteral("~") : text;
}

QString LibraryAnalysis::findDomains(const QString& text) {
    QString result;
    for (const QString& address : Str::matches(kAddress, text)) {
        const QStringList hosts = Str::matches(kHost, address);
        if (hosts.isEmpty()) continue;
        result += '\n' + hosts.first().toLower().remove(QStringLiteral("www."));
    }
    return result.trimmed();
}

QStringList LibraryAnalysis::dominantColorHexes(const QImage& image) {
    QStringList hexes;
    for (const QColor& color : ColorMagic::dominantColors(image, 8, 400))
        hexes << cg2hex(color);
    if (hexes.isEmpty()) hexes << QStringLiteral("#000000");
    return hexes;
}

QColor LibraryAnalysis::getAvgColor(const QImage& image) {
    const std::optional<QImage> pixel = ColorMagic::resizeImage(image, 1, 1);
    if (!pixel) {
        Telemetry::shared().oops(QStringLiteral("getAvgColor(_:)"), QStringLiteral("Error Resizing Image"));
        return QColor(0, 0, 0);
    }
    // RGBA bytes, premultiplied: read as they are.
    const uchar* p = pixel->constBits();
    // White at half opacity is stored as about 128 in each colour byte and so comes out as mid
    // grey.
    return QColor(p[0], p[1], p[2]);
}
