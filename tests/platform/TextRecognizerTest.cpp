/*
 * Draws known text into images and compares what TextRecognizer reads back: the words, the boxes
 * around lines and words, the order of lines on a page, and the choice of language data. The
 * expected values come from the drawn strings or from the painted pixels, so layout numbers and
 * expectations have to change together. Reading calls return an optional, where no value means
 * that reading was impossible and an empty list means that nothing was found. The results depend
 * on the installed recognition data and, in several tests, on the DejaVu Sans font.
 */
#include "platform/TextRecognizer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/DrawnImages.h"

#include <atomic>
#include <functional>
#include <thread>

namespace {

TEST(TextRecognizer, ReadsPrintedTextAndRefusesWhatItCannotRead) {
    QImage img = printedText("Glimra");
    const auto text = TextRecognizer::recognize(img);
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->contains("Glimra")) << text->toStdString();

    // A null image and an unknown language both give no value, which a caller can tell apart from
    // an image read as empty text.
    EXPECT_FALSE(TextRecognizer::recognize(QImage()).has_value());
    EXPECT_FALSE(TextRecognizer::recognize(img, "no-such-language").has_value());
}

TEST(TextRecognizer, QuittingCanWaitForARunningRecognition) {
    QImage img(420, 120, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setPen(Qt::black);
        p.drawText(img.rect(), Qt::AlignCenter, "Glimra");
    }
    // The count has to start at zero, otherwise the loop below would take another recognition for
    // the worker's.
    EXPECT_EQ(TextRecognizer::activeCount(), 0);
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        TextRecognizer::recognize(img);
        returned = true;
    });
    const QDeadlineTimer deadline(10000);
    // Waits until the worker is counted as active; without this, waitUntilIdle() could run before
    // the recognition began and return at once. The returned flag ends the loop if the recognition
    // finished unobserved, and the deadline ends it if it never starts.
    while (TextRecognizer::activeCount() == 0 && !returned && !deadline.hasExpired())
        std::this_thread::yield();
    EXPECT_TRUE(TextRecognizer::waitUntilIdle(60000));
    EXPECT_EQ(TextRecognizer::activeCount(), 0);
    // The count may drop to zero before the worker stores its flag, so the flag is checked only
    // after the join.
    worker.join();
    EXPECT_TRUE(returned);
}

// The ink of each row band [top, bottom) of an image: the box around its pixels that differ from the
// background.
QRect inkBox(const QImage& img, int top, int bottom, QColor background) {
    // Starts as a null rectangle, which uniting ignores, so the first differing pixel sets the box
    // and later ones widen it. Soft glyph edges count as ink too. A band of pure background
    // returns the null rectangle.
    QRect box;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) != background) box |= QRect(x, y, 1, 1);
    return box;
}

TEST(TextRecognizer, LineBoxesLineUpWithTheDrawnText) {
    struct Case {
        const char* what;
        QColor paper, ink;
        int pixels;
    };
    for (const Case c : {Case{"dark on light, UI size", QColor(250, 250, 250), QColor(25, 25, 25), 13},
                         Case{"light on dark", QColor(30, 32, 36), QColor(235, 235, 235), 16},
                         Case{"large", Qt::white, Qt::black, 28}}) {
        SCOPED_TRACE(c.what);
        QImage img(640, 240, QImage::Format_ARGB32_Premultiplied);
        img.fill(c.paper);
        const QStringList lines{"Invoice 20931 paid on Monday", "Reference number 5581 0042",
                                "Contact billing for questions"};
        {
            QPainter p(&img);
            QFont font("DejaVu Sans");
            font.setPixelSize(c.pixels);
            p.setFont(font);
            p.setPen(c.ink);
            for (int i = 0; i < lines.size(); ++i)
                p.drawText(24, 50 + i * 70, lines[i]);
        }
        const auto boxes = TextRecognizer::textBoxes(img, {});
        ASSERT_TRUE(boxes.has_value());
        ASSERT_EQ(boxes->size(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            // The band runs from 40 rows above the baseline to 25 below it. For i = 1 the baseline
            // is 120 and the band is rows 80 to 144; its neighbours end at 74 and start at 150, so
            // no band picks up another line's ink, and all three stay inside the 240 rows.
            const QRect want = inkBox(img, 50 + i * 70 - 40, 50 + i * 70 + 25, c.paper);
            const QRect got = boxes->at(i).box;
            EXPECT_LE(std::abs(got.left() - want.left()), 2) << i;
            EXPECT_LE(std::abs(got.right() - want.right()), 2) << i;
            EXPECT_LE(std::abs(got.top() - want.top()), 2) << i;
            EXPECT_LE(std::abs(got.bottom() - want.bottom()), 2) << i;
            // Compares just the first word, such as "Invoice", because this test is about
            // positions and a misread digit further on should not fail it.
            EXPECT_TRUE(boxes->at(i).text.contains(lines[i].section(' ', 0, 0)))
                << boxes->at(i).text.toStdString();
        }
        TextRecognizer::Options words;
        words.granularity = TextRecognizer::Granularity::Words;
        const auto w = TextRecognizer::textBoxes(img, words);
        ASSERT_TRUE(w.has_value());
        // The three lines hold 5, 4 and 4 words, so word granularity gives 13 boxes in place of 3.
        EXPECT_EQ(w->size(), 13);
        TextRecognizer::Options tall;
        // Ten more than the font's pixel size, for example 23 for 13 px type, so every drawn line
        // is too low to be kept. The result is still a value, an empty list.
        tall.minTextHeight = c.pixels + 10;
        EXPECT_TRUE(TextRecognizer::textBoxes(img, tall)->isEmpty());
    }
}

TEST(TextRecognizer, SmallTypeKeepsItsPunctuationAtTheAccurateLevel) {
    // 10 and 11 px type read as it is turns full stops into commas and drops some.
    const QStringList lines{"1. account window upload 2 monday export invoice 5 screenshot",
                            "7. status folder review 516 balance account window 519",
                            "14. monday export invoice 949 screenshot settings total 952",
                            "21. status folder review 382 balance account window 385",
                            "24. window upload monday 139 export invoice screenshot 142"};
    for (const int pixels : {10, 11}) {
        SCOPED_TRACE(pixels);
        // Lines are spaced at twice the type size, and the height grows with them: 10 px type
        // gives 40 + 5 * 20 = 140 rows, with the last baseline at 110.
        QImage img(640, 40 + int(lines.size()) * pixels * 2, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(250, 250, 248));
        {
            QPainter p(&img);
            QFont font("DejaVu Sans");
            font.setPixelSize(pixels);
            p.setFont(font);
            p.setPen(QColor(30, 30, 30));
            for (int i = 0; i < lines.size(); ++i)
                p.drawText(20, 30 + i * pixels * 2, lines[i]);
        }
        TextRecognizer::Options accurate;
        accurate.level = TextRecognizer::Level::Accurate;
        const auto boxes = TextRecognizer::textBoxes(img, accurate);
        ASSERT_TRUE(boxes.has_value());
        QStringList read;
        for (const TextRecognizer::TextBox& b : *boxes)
            read << b.text;
        // The whole text has to match, order and punctuation included, so a single full stop read
        // as a comma fails the test.
        EXPECT_EQ(read.join('\n').toStdString(), lines.join('\n').toStdString());
    }
}

TEST(TextRecognizer, NothingToReadIsAnEmptyListAndNoEngineIsNone) {
    QImage blank(300, 200, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    const auto none = TextRecognizer::textBoxes(blank, {});
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
    EXPECT_FALSE(TextRecognizer::textBoxes(QImage(), {}).has_value());
    TextRecognizer::Options missing;
    // The same blank image was readable above, so the missing value here can come only from the
    // language.
    missing.languages = "no-such-language";
    EXPECT_FALSE(TextRecognizer::textBoxes(blank, missing).has_value());
}

TEST(TextRecognizer, LanguageCodesMapToInstalledDataWithEnglishAsTheFallback) {
    struct Name {
        const char* code;
        const char* data;
    };
    // Region parts do not matter, as in en-US and de-DE, but the script decides for Chinese:
    // zh-Hans gives chi_sim, while zh-Hant and yue-Hant share chi_tra.
    for (const Name n :
         {Name{"en-US", "eng"}, Name{"de-DE", "deu"}, Name{"zh-Hans", "chi_sim"}, Name{"zh-Hant", "chi_tra"},
          Name{"yue-Hant", "chi_tra"}, Name{"vi-VT", "vie"}, Name{"nb-NO", "nor"}, Name{"xx-XX", ""}})
        EXPECT_EQ(TextRecognizer::traineddataName(n.code), n.data) << n.code;

    QTemporaryDir data;
    // The files stay empty, since listing the languages goes by file name and nothing is
    // recognised from this directory.
    for (const char* name : {"eng", "deu", "osd"}) {
        QFile f(data.filePath(QString(name) + ".traineddata"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    qputenv("GLIMRA_TESSDATA", data.path().toUtf8());
    // Declared after the temporary directory, so it runs first on leaving the test: the variable
    // is cleared before the directory it names is deleted, even when an assertion returns early.
    const auto restore = qScopeGuard([] { qunsetenv("GLIMRA_TESSDATA"); });
    // The names come back sorted, not in the order of creation, and without osd, which is
    // Tesseract's orientation and script data and not a language.
    EXPECT_EQ(TextRecognizer::installedLanguages(), QStringList({"deu", "eng"}));
    struct Case {
        QStringList codes;
        const char* languages;
    };
    // Codes without an installed file are dropped, repeats are merged and the requested order is
    // kept, giving "deu+eng" for the first case. When nothing is left, as with fr-FR alone or an
    // empty list, eng is used.
    for (const Case& c : {Case{{"de-DE", "en-US"}, "deu+eng"}, Case{{"zh-Hans", "zh-Hant", "en-US"}, "eng"},
                          Case{{"fr-FR"}, "eng"}, Case{{"en-US", "en-US"}, "eng"}, Case{{}, "eng"}})
        EXPECT_EQ(TextRecognizer::languagesFor(c.codes), c.languages) << c.codes.join(',').toStdString();
}

// Lines drawn at (x, baseline) in 14 px type.
struct Drawn {
    int x, baseline;
    QString text;
};

QString readLines(const QImage& img) {
    const auto boxes = TextRecognizer::textBoxes(img, {});
    // A failed reading becomes a visible text, so the comparison in the caller reports it and the
    // empty optional is not dereferenced.
    if (!boxes) return "(no recogniser)";
    QStringList lines;
    for (const TextRecognizer::TextBox& b : *boxes)
        lines << b.text;
    return lines.join('\n');
}

TEST(TextRecognizer, PagesAreReadWholeInReadingOrder) {
    const QStringList words{"alpha", "bravo", "delta", "echo", "golf", "hotel", "india", "kilo", "lima"};
    const auto sentence = [&](int i) {
        return QString("%1 %2 %3 line %4")
            .arg(words[i % 9], words[(i + 4) % 9], words[(i + 7) % 9])
            .arg(i + 1);
    };
    struct Case {
        const char* what;
        QColor paper, ink;
        std::vector<Drawn> text;
        std::function<void(QPainter&)> decorate;
        QStringList want; // in the order they are read
    };
    std::vector<Case> cases;
    {
        // More lines than there are readers: bands meet between lines and none is lost or read twice.
        Case c{"a long column", QColor(250, 250, 248), QColor(30, 30, 30), {}, {}, {}};
        for (int i = 0; i < 30; ++i) {
            c.text.push_back({30, 30 + i * 21, sentence(i)});
            c.want << sentence(i);
        }
        cases.push_back(c);
    }
    {
        // A sidebar beside the content, on another line pitch: the sidebar first, then the content.
        Case c{"two columns", Qt::white, Qt::black, {}, {}, {}};
        // Sidebar and content baselines nearly meet in places, 74 and 75 for the second line of
        // each, so reading straight across the page would mix the columns and fail.
        for (int i = 0; i < 6; ++i) {
            c.text.push_back({20, 40 + i * 34, words[i]});
            c.want << words[i];
        }
        for (int i = 0; i < 8; ++i) {
            c.text.push_back({260, 52 + i * 23, sentence(i)});
            c.want << sentence(i);
        }
        cases.push_back(c);
    }
    {
        // Window borders and a rule run the height of the page next to the text.
        Case c{"borders and rules", QColor(236, 238, 242), QColor(20, 20, 20), {}, {}, {}};
        for (int i = 0; i < 8; ++i) {
            c.text.push_back({24, 40 + i * 22, sentence(i)});
            c.want << sentence(i);
        }
        // The vertical lines stand at x = 14, ten pixels left of the text, and at x = 630. The
        // rule at y = 110 passes between the baselines 106 and 128, close beneath the fourth line.
        c.decorate = [](QPainter& p) {
            p.setPen(QColor(120, 120, 120));
            p.drawLine(14, 0, 14, 239);
            p.drawLine(630, 0, 630, 239);
            p.drawLine(14, 110, 630, 110);
        };
        cases.push_back(c);
    }
    {
        // The cells of a table are read row by row.
        Case c{"a table", Qt::white, Qt::black, {}, {}, {}};
        const char* cells[][3] = {{"Name", "Amount", "Status"},
                                  {"Invoice", "1200", "paid"},
                                  {"Refund", "85", "open"},
                                  {"Transfer", "40310", "pending"}};
        // Cells start 150 pixels apart, yet each row is expected as one line joined by single
        // spaces, such as "Invoice 1200 paid".
        for (int r = 0; r < 4; ++r) {
            for (int k = 0; k < 3; ++k)
                c.text.push_back({30 + k * 150, 40 + r * 24, cells[r][k]});
            c.want << QString("%1 %2 %3").arg(cells[r][0], cells[r][1], cells[r][2]);
        }
        cases.push_back(c);
    }
    {
        // A photo beside the text is not read as text.
        Case c{"text beside a photo", Qt::white, Qt::black, {}, {}, {}};
        for (int i = 0; i < 6; ++i) {
            c.text.push_back({20, 40 + i * 26, sentence(i)});
            c.want << sentence(i);
        }
        c.decorate = [](QPainter& p) {
            QImage photo(220, 180, QImage::Format_RGB32);
            // The fixed seed makes the noise the same on every run.
            quint32 seed = 7;
            for (int y = 0; y < photo.height(); ++y)
                for (int x = 0; x < photo.width(); ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    // Shade stays between 90 and 90 + 99 + 31 = 220, so all three colour channels
                    // below remain within 0 to 255.
                    const int shade = 90 + (x + y) / 4 + int(seed >> 27);
                    photo.setPixel(x, y, qRgb(shade, shade / 2 + int(seed >> 28) * 8, 255 - shade));
                }
            QPainter q(&photo);
            q.setBrush(QColor(250, 220, 40));
            q.drawEllipse(60, 40, 90, 90);
            q.setBrush(QColor(20, 60, 20));
            q.drawRect(0, 140, 220, 40);
            p.drawImage(380, 30, photo);
        };
        cases.push_back(c);
    }
    {
        Case c{"light on a dark gradient", {}, QColor(240, 240, 240), {}, {}, {}};
        for (int i = 0; i < 6; ++i) {
            c.text.push_back({40, 40 + i * 26, sentence(i)});
            c.want << sentence(i);
        }
        c.decorate = [](QPainter& p) {
            QLinearGradient g(0, 0, 640, 240);
            g.setColorAt(0, QColor(20, 30, 70));
            g.setColorAt(1, QColor(60, 20, 50));
            // The decoration runs after the text is drawn, so the gradient has to go behind the
            // existing pixels; with the default mode it would cover the text.
            p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
            p.fillRect(0, 0, 640, 240, g);
        };
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes the last entry as the lowest one, so a new case must add its lowest line last. The
        // long column ends at baseline 639 and gets 669 rows; shorter pages get the minimum of
        // 240.
        const int height = c.text.back().baseline + 30;
        QImage img(640, std::max(240, height), QImage::Format_ARGB32_Premultiplied);
        // A case without a paper colour starts out transparent, which lets its decoration fill in
        // the background behind the text.
        img.fill(c.paper.isValid() ? c.paper : QColor(Qt::transparent));
        {
            QPainter p(&img);
            QFont font("DejaVu Sans");
            font.setPixelSize(14);
            p.setFont(font);
            p.setPen(c.ink);
            for (const Drawn& d : c.text)
                p.drawText(d.x, d.baseline, d.text);
            if (c.decorate) c.decorate(p);
        }
        EXPECT_EQ(readLines(img).toStdString(), c.want.join("\n").toStdString());
    }
}

} // namespace

TEST(TextRecognizer, AStripTooLongForOnePieceIsReadInTilesAsOneLine) {
    // 20000 pixels of small type: read enlarged, that is beyond what Tesseract takes in one image.
    QImage img(20000, 200, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont font("DejaVu Sans");
    font.setPixelSize(10);
    p.setFont(font);
    p.setPen(Qt::black);
    const QString sentence = "The quick brown fox jumps over the lazy dog. ";
    QString line;
    // Adds whole sentences while the line stays under 19920 pixels. Drawn from x = 40, it ends
    // before 19960 and is not cut at the edge. The painter's font must be set before this, as its
    // metrics do the measuring.
    while (p.fontMetrics().horizontalAdvance(line + sentence) < img.width() - 80)
        line += sentence;
    p.drawText(40, 105, line);
    p.end();
    // Each sentence contains the phrase once, so this is the number of sentences drawn.
    const int drawn = int(line.count("lazy dog"));
    for (const auto level : {TextRecognizer::Level::Accurate, TextRecognizer::Level::Fast}) {
        SCOPED_TRACE(level == TextRecognizer::Level::Accurate ? "accurate" : "fast");
        TextRecognizer::Options options;
        options.level = level;
        const auto boxes = TextRecognizer::textBoxes(img, options);
        ASSERT_TRUE(boxes.has_value());
        // Pieces read from separate tiles have to come back joined in a single box.
        ASSERT_EQ(boxes->size(), 1) << "one line";
        const TextRecognizer::TextBox& read = boxes->first();
        // Allows a tenth of the phrases to be misread; with 70 drawn, at least 63 must be found.
        EXPECT_GE(read.text.count("lazy dog"), drawn * 9 / 10)
            << drawn << " drawn: " << read.text.toStdString();
        // Together the two edges show that the box spans the strip from its first tile to its
        // last. The text starts at x = 40, and the wider margin on the right leaves room for the
        // sentence that no longer fitted.
        EXPECT_LT(read.box.left(), 60);
        EXPECT_GT(read.box.right(), img.width() - 400);
    }
}
