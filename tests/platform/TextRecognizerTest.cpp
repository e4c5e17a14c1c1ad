#include "platform/TextRecognizer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(TextRecognizer, ReadsPrintedTextAndRefusesWhatItCannotRead) {
    QImage img(420, 120, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        QFont font("DejaVu Sans");
        font.setPixelSize(56);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(img.rect(), Qt::AlignCenter, "Glimra");
    }
    const auto text = TextRecognizer::recognize(img);
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->contains("Glimra")) << text->toStdString();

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
    EXPECT_EQ(TextRecognizer::activeCount(), 0);
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        TextRecognizer::recognize(img);
        returned = true;
    });
    const QDeadlineTimer deadline(10000);
    while (TextRecognizer::activeCount() == 0 && !returned && !deadline.hasExpired())
        std::this_thread::yield();
    EXPECT_TRUE(TextRecognizer::waitUntilIdle(60000));
    EXPECT_EQ(TextRecognizer::activeCount(), 0);
    worker.join();
    EXPECT_TRUE(returned);
}

// The ink of each row band [top, bottom) of an image: the box around its pixels that differ from the
// background.
QRect inkBox(const QImage& img, int top, int bottom, QColor background) {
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
            const QRect want = inkBox(img, 50 + i * 70 - 40, 50 + i * 70 + 25, c.paper);
            const QRect got = boxes->at(i).box;
            EXPECT_LE(std::abs(got.left() - want.left()), 2) << i;
            EXPECT_LE(std::abs(got.right() - want.right()), 2) << i;
            EXPECT_LE(std::abs(got.top() - want.top()), 2) << i;
            EXPECT_LE(std::abs(got.bottom() - want.bottom()), 2) << i;
            EXPECT_TRUE(boxes->at(i).text.contains(lines[i].section(' ', 0, 0)))
                << boxes->at(i).text.toStdString();
        }
        TextRecognizer::Options words;
        words.granularity = TextRecognizer::Granularity::Words;
        const auto w = TextRecognizer::textBoxes(img, words);
        ASSERT_TRUE(w.has_value());
        EXPECT_EQ(w->size(), 13);
        TextRecognizer::Options tall;
        tall.minTextHeight = c.pixels + 10;
        EXPECT_TRUE(TextRecognizer::textBoxes(img, tall)->isEmpty());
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
    missing.languages = "no-such-language";
    EXPECT_FALSE(TextRecognizer::textBoxes(blank, missing).has_value());
}

TEST(TextRecognizer, LanguageCodesMapToInstalledDataWithEnglishAsTheFallback) {
    struct Name {
        const char* code;
        const char* data;
    };
    for (const Name n :
         {Name{"en-US", "eng"}, Name{"de-DE", "deu"}, Name{"zh-Hans", "chi_sim"}, Name{"zh-Hant", "chi_tra"},
          Name{"yue-Hant", "chi_tra"}, Name{"vi-VT", "vie"}, Name{"nb-NO", "nor"}, Name{"xx-XX", ""}})
        EXPECT_EQ(TextRecognizer::traineddataName(n.code), n.data) << n.code;

    QTemporaryDir data;
    for (const char* name : {"eng", "deu", "osd"}) {
        QFile f(data.filePath(QString(name) + ".traineddata"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    qputenv("GLIMRA_TESSDATA", data.path().toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("GLIMRA_TESSDATA"); });
    EXPECT_EQ(TextRecognizer::installedLanguages(), QStringList({"deu", "eng"}));
    struct Case {
        QStringList codes;
        const char* languages;
    };
    for (const Case& c : {Case{{"de-DE", "en-US"}, "deu+eng"}, Case{{"zh-Hans", "zh-Hant", "en-US"}, "eng"},
                          Case{{"fr-FR"}, "eng"}, Case{{"en-US", "en-US"}, "eng"}, Case{{}, "eng"}})
        EXPECT_EQ(TextRecognizer::languagesFor(c.codes), c.languages) << c.codes.join(',').toStdString();
}

} // namespace
