/*
 * Turns an image into text for pasting or into line rectangles. The text path looks for QR codes
 * first and starts the recogniser only when they give no message; it then joins the recognised
 * lines and cleans their punctuation. The rectangle path skips QR codes, picks its level from the
 * language setting and flips the boxes to a bottom-left origin. Both paths read the language from
 * Settings, share the helpers for language and minimum height, and keep no state between calls.
 */
#include "analysis/PixelMagicOcr.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "platform/QrDetector.h"
#include "platform/TextRecognizer.h"

#include <cmath>

namespace {

const QString kFailure = QStringLiteral("Unable to perform the OCR requests: the recogniser could not start.");

// Rounds up, so a fractional ratio does not lower the limit: 1.25 gives 7.5 and thus 8 pixels.
int minTextHeight(double dpr) {
    return int(std::ceil(6 * dpr));
}

// The empty list that recognitionLanguages returns for en-US becomes en-US here, so languagesFor
// gets at least one code.
QString tesseractLanguages(const QStringList& codes) {
    return TextRecognizer::languagesFor(codes.isEmpty() ? QStringList{"en-US"} : codes);
}

} // namespace

QStringList PixelMagicOcr::recognitionLanguages(const QString& primary) {
    if (primary == "en-US") return {};
    if (primary.contains("zh")) return {"zh-Hans", "zh-Hant", "en-US"};
    if (primary.contains("yue")) return {"yue-Hans", "yue-Hant", "en-US"};
    return {primary, "en-US"};
}

QString PixelMagicOcr::assembleText(const QStringList& lines) {
    QString text = lines.join('\n');
    static const std::pair<QChar, const char*> wide[] = {
        {QChar(0xFF0C), ", "}, {QChar(0xFF08), " ("}, {QChar(0xFF09), ") "}, {QChar(0xFF0D), "-"},
        {QChar(0xFF0E), ". "}, {QChar(0xFF01), "! "}, {QChar(0xFF04), "$"},  {QChar(0xFF05), "%"},
        {QChar(0xFF02), "\""}};
    // Must run before the halving below: some replacements bring their own space, so a full-width
    // comma already followed by a space leaves two, which then shrink to one.
    for (const auto& [from, to] : wide)
        text.replace(from, QString::fromUtf8(to));
    // One pass: three spaces become two.
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
    return text;
}

std::optional<QString> PixelMagicOcr::detectQRCode(const QImage& image) {
    const QString text = QrDetector::messages(image).join('\n').trimmed();
    // Messages of white space alone count as no code, so ocr goes on to the recogniser.
    if (text.isEmpty()) return std::nullopt;
    return text;
}

void PixelMagicOcr::ocr(const QImage& image, bool fast, const std::function<void(const QString&)>& onReady,
                        double dpr) {
    if (image.width() <= 3 || image.height() <= 3) {
        onReady(QString());
        return;
    }
    if (const auto qr = detectQRCode(image)) {
        onReady(*qr);
        return;
    }
    TextRecognizer::Options options;
    options.languages =
        tesseractLanguages(recognitionLanguages(Settings::shared().primaryOCRLang()));
    options.level = fast ? TextRecognizer::Level::Fast : TextRecognizer::Level::Accurate;
    options.minTextHeight = minTextHeight(dpr);
    QString text;
    if (const auto boxes = TextRecognizer::textBoxes(image, options)) {
        QStringList lines;
        for (const TextRecognizer::TextBox& b : *boxes)
            lines << b.text;
        text = assembleText(lines);
    } else {
        Telemetry::shared().oops("ocr(cgImage:fast:onReady:)", kFailure);
    }
    // A recogniser that failed also lands here, since text is still empty. The retry passes fast
    // as true, which makes this test false, so the recursion is one level deep.
    if (!fast && text.trimmed().isEmpty()) {
        Telemetry::shared().preset("ocr_api", {{"fallback", true}});
        ocr(image, true, onReady, dpr);
        return;
    }
    onReady(text);
}

void PixelMagicOcr::textRects(const QImage& image, const std::function<void(const QList<TextRect>&)>& onReady,
                              double dpr) {
    const QString primary = Settings::shared().primaryOCRLang();
    TextRecognizer::Options options;
    options.languages = tesseractLanguages(recognitionLanguages(primary));
    // Chinese and Cantonese read poorly at the fast level.
    const bool chinese = primary != "en-US" && (primary.contains("zh") || primary.contains("yue"));
    options.level = chinese ? TextRecognizer::Level::Accurate : TextRecognizer::Level::Fast;
    options.minTextHeight = minTextHeight(dpr);
    const auto boxes = TextRecognizer::textBoxes(image, options);
    if (!boxes) {
        Telemetry::shared().oops("textRects(cgImage:onReady:)", kFailure);
        return;
    }
    QList<TextRect> out;
    const double h = image.height();
    for (const TextRecognizer::TextBox& b : *boxes) {
        const QRectF r(b.box); // top-left origin, QRect's right/bottom are inclusive
        // In an image 100 pixels high, a box at y 10 with height 20 gets y 100 - 30 = 70.
        out.append({r.x(), h - (r.y() + r.height()), r.width(), r.height(), b.text});
    }
    onReady(out);
}
