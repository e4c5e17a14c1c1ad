// Text and QR recognition on drawn screenshots: what reaches the clipboard, and where the lines lie.
#include "AnalysisFixtures.h"
#include "analysis/PixelMagicOcr.h"
#include "core/Settings.h"
#include "support/QrCodeImage.h"

#include <QFont>
#include <QPainter>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

// Filled by position in every case table, so the field order matters: paper comes before ink, as
// in the dark-page case with paper (30, 32, 36) and ink (230, 230, 230).
struct Ink {
    QString family;
    int pixels = 13;
    QColor paper = Qt::white;
    QColor ink = Qt::black;
};

// Lines drawn from (16, 16) down, one every 2.2 line heights; the tops of the lines are returned.
QImage page(const QStringList& lines, const Ink& style, QSize size = {520, 0}) {
    // Truncated: 13 px gives 28.6, so 28 rows. The rectangle test repeats this expression to find
    // each line's rows, so both must change together.
    const int step = int(style.pixels * 2.2);
    // A height of 0 means fit to the text: three lines at 13 px give 32 + 28 * 3 = 116 rows, with
    // 16 spare above and below.
    if (size.height() == 0) size.setHeight(32 + step * int(lines.size()));
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(style.paper);
    QPainter p(&img);
    QFont font(style.family);
    font.setPixelSize(style.pixels);
    p.setFont(font);
    p.setPen(style.ink);
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRect(16, 16 + i * step, size.width() - 32, step), Qt::AlignLeft | Qt::AlignTop, lines[i]);
    return img;
}

// Read as on a standard-density screen (device-pixel ratio 1: lines from 6 px up count).
QString recognise(const QImage& image) {
    // The callback fills these locals by reference and they are read as soon as ocr() returns, so
    // a callback that came later would leave calls at 0 and fail here.
    QString out;
    int calls = 0;
    PixelMagicOcr::ocr(
        image, false,
        [&](const QString& text) {
            out = text;
            ++calls;
        },
        1);
    EXPECT_EQ(calls, 1);
    return out;
}

// The presets the recognition left for the next "ocr_api" event.
QVariantMap nextOcrEvent() {
    // Sent with no properties of its own, so whatever the event holds comes from the presets.
    // Sending uses them up, so call this once after each recognition.
    Telemetry::shared().event("ocr_api", {});
    return lastEvent("ocr_api");
}

// Sets the primary language for one scope and puts the earlier one back on exit, also when an
// assertion leaves the test early. It needs a named variable, since a temporary would restore at
// once. Note that setString takes the value first and getString the key first.
struct Language {
    explicit Language(const QString& code) {
        before_ = Settings::shared().getString("primaryOCRLang", "en-US");
        Settings::shared().setString(code, "primaryOCRLang");
    }
    ~Language() { Settings::shared().setString(before_, "primaryOCRLang"); }
    QString before_;
};

TEST(Ocr, ReadsUiTextInSeveralFontsSizesAndContrasts) {
    const QStringList lines{"Settings saved at 10:42", "Open the Downloads folder", "Quick brown fox jumps"};
    const Ink cases[] = {
        {"DejaVu Sans", 11},
        {"DejaVu Sans", 12, QColor(30, 32, 36), QColor(230, 230, 230)},
        {"DejaVu Serif", 13},
        {"Nimbus Sans", 14, QColor(245, 245, 245), QColor(40, 40, 40)},
        {"Nimbus Roman", 14, QColor(20, 24, 60), Qt::white},
        {"DejaVu Sans Mono", 13},
    };
    for (const Ink& c : cases) {
        SCOPED_TRACE((c.family + " " + QString::number(c.pixels)).toStdString());
        const QString text = recognise(page(lines, c));
        EXPECT_EQ(text, lines.join('\n'));
    }
}

TEST(Ocr, ReadsGermanUmlautsAndSimplifiedChinese) {
    {
        const Language german("de-DE");
        // The lines hold ä, ö, ü, Ü and ß, so a reading that drops to plain letters fails the
        // exact comparison.
        const QStringList lines{"Größe der Übersicht ändern", "Schließen und später öffnen"};
        EXPECT_EQ(recognise(page(lines, {"DejaVu Sans", 16})), lines.join('\n'));
    }
    {
        const Language chinese("zh-Hans");
        const QStringList lines{"打开文件夹", "保存截图"};
        const QString text = recognise(page(lines, {"WenQuanYi Micro Hei", 24}));
        // Spaces between the characters are tolerated, but the line break must still be in the
        // right place.
        EXPECT_EQ(QString(text).remove(' '), lines.join('\n'));
    }
}

TEST(Ocr, QrCodesWinOverPrintedText) {
    QImage mixed = page({"Scan this code to pay the invoice"}, {"DejaVu Sans", 14}, {600, 300});
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&mixed);
        p.drawImage(320, 60, qrCodeImage("https://example.org/pay?id=42", 200));
    }
    EXPECT_EQ(recognise(mixed), "https://example.org/pay?id=42");

    QImage two(640, 300, QImage::Format_ARGB32_Premultiplied);
    two.fill(Qt::white);
    {
        QPainter p(&two);
        p.drawImage(20, 40, qrCodeImage("first code", 220));
        p.drawImage(380, 40, qrCodeImage("zweite Größe", 220));
    }
    const QString both = recognise(two);
    // The order of two codes is not fixed, so both are accepted; each must stand on its own line.
    EXPECT_TRUE(both == "first code\nzweite Größe" || both == "zweite Größe\nfirst code") << both.toStdString();
    // Only the ends of the whole text are trimmed.
    EXPECT_EQ(recognise(qrCodeImage("  padded\n", 200)), "padded");
    // Finding no code is nullopt, not an empty string.
    EXPECT_EQ(PixelMagicOcr::detectQRCode(page({"No code here"}, {"DejaVu Sans", 14})), std::nullopt);
}

TEST(Ocr, AnEmptyAccurateReadIsRetriedOnceAtTheFastLevel) {
    nextOcrEvent(); // drops presets of earlier tests
    struct Case {
        const char* what;
        QImage image;
        // Seen through the "fallback" preset: a blank image that is read leaves it set, while one
        // under 4 pixels on a side returns empty text without it. toBool() turns a missing key
        // into false.
        bool reachesRecogniser;
    };
    const Case cases[] = {
        {"blank page", filled(300, 120, Qt::white), true},
        {"4 x 4 is read", filled(4, 4, Qt::white), true},
        {"3 pixels wide is not", filled(3, 100, Qt::white), false},
        {"3 pixels high is not", filled(100, 3, Qt::white), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(recognise(c.image), "");
        EXPECT_EQ(nextOcrEvent().value("fallback").toBool(), c.reachesRecogniser);
    }
    // Text found at the accurate level needs no retry.
    EXPECT_FALSE(recognise(page({"Nothing to retry"}, {"DejaVu Sans", 14})).isEmpty());
    // Stricter than toBool(): the key itself must be absent, not just false.
    EXPECT_FALSE(nextOcrEvent().contains("fallback"));
    // The fast level alone never falls back.
    int calls = 0;
    PixelMagicOcr::ocr(
        filled(300, 120, Qt::white), true, [&](const QString&) { ++calls; }, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(nextOcrEvent().contains("fallback"));
}

TEST(Ocr, AssembledTextIsCleanedForPasting) {
    struct Case {
        QStringList lines;
        QString out;
    };
    // Full-width punctuation becomes ASCII, with a space added after comma, stop, exclamation mark
    // and closing bracket; full-width digits stay. That space survives before a line break, as in
    // "end) \nnext". Pairs of spaces are halved in one pass, not collapsed, so runs of three and
    // of four both leave two.
    const Case cases[] = {
        {{"one", "two"}, "one\ntwo"},
        {{QString::fromUtf8("a，b")}, "a, b"},
        {{QString::fromUtf8("end）"), "next"}, "end) \nnext"},
        {{QString::fromUtf8("word （x")}, "word (x"},
        {{QString::fromUtf8("１－２．３！＄％＂")}, QString::fromUtf8("１-２. ３! $%\"")},
        {{"a   b", "c    d"}, "a  b\nc  d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixelMagicOcr::assembleText(c.lines), c.out) << c.lines.join('|').toStdString();
}

TEST(Ocr, LanguagesFollowThePrimarySetting) {
    // English alone gives an empty list. The other lists end in en-US as a second choice, and
    // zh-Hant puts zh-Hans ahead of itself.
    const std::pair<QString, QStringList> cases[] = {
        {"en-US", {}},
        {"zh-Hant", {"zh-Hans", "zh-Hant", "en-US"}},
        {"yue-Hans", {"yue-Hans", "yue-Hant", "en-US"}},
        {"de-DE", {"de-DE", "en-US"}},
        {"vi-VT", {"vi-VT", "en-US"}},
    };
    for (const auto& [code, list] : cases)
        EXPECT_EQ(PixelMagicOcr::recognitionLanguages(code), list) << code.toStdString();
}

// The box around the pixels of rows [top, bottom) that differ from the paper, in bottom-left pixels.
QRectF inkBox(const QImage& img, int top, int bottom, QColor paper) {
    // Starts null, so the first differing pixel becomes the box and later ones widen it.
    QRect box;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) != paper) box |= QRect(x, y, 1, 1);
    // Turns the top-down box over: rows 20 to 29 of a 100-row image give y = 100 - 30 = 70.
    return QRectF(box.x(), img.height() - (box.y() + box.height()), box.width(), box.height());
}

TEST(Ocr, TextRectanglesLieOnTheDrawnLinesFromTheBottomLeft) {
    const QStringList lines{"Invoice 20931 paid on Monday", "Reference number 5581 0042", "Total 88 EUR"};
    for (const Ink& c : {Ink{"DejaVu Sans", 13}, Ink{"DejaVu Sans", 14, QColor(30, 32, 36), Qt::white}}) {
        SCOPED_TRACE(c.family.toStdString() + " " + std::to_string(c.pixels));
        const QImage img = page(lines, c);
        std::optional<QList<PixelMagicOcr::TextRect>> rects;
        PixelMagicOcr::textRects(
            img, [&](const QList<PixelMagicOcr::TextRect>& r) { rects = r; }, 1);
        ASSERT_TRUE(rects.has_value());
        // Stops the test here on a wrong count, as the loop below indexes by line.
        ASSERT_EQ(rects->size(), lines.size());
        const int step = int(c.pixels * 2.2);
        for (int i = 0; i < lines.size(); ++i) {
            const PixelMagicOcr::TextRect& r = (*rects)[i];
            EXPECT_EQ(r.text, lines[i]);
            const QRectF ink = inkBox(img, 16 + i * step, 16 + (i + 1) * step, c.paper);
            EXPECT_NEAR(r.x, ink.x(), 2);
            EXPECT_NEAR(r.y, ink.y(), 2);
            // Comparing the far edges rather than the sizes keeps the 2-pixel tolerance the same
            // on all four sides.
            EXPECT_NEAR(r.x + r.width, ink.x() + ink.width(), 2);
            EXPECT_NEAR(r.y + r.height, ink.y() + ink.height(), 2);
        }
    }
    // Starts without a value, so a callback that never ran can be told from one that delivered an
    // empty list.
    std::optional<QList<PixelMagicOcr::TextRect>> none;
    PixelMagicOcr::textRects(
        filled(200, 80, Qt::white), [&](const auto& r) { none = r; }, 1);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
}

} // namespace
