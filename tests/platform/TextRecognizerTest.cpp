#include "platform/TextRecognizer.h"

#include <QDeadlineTimer>
#include <QFont>
#include <QPainter>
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

} // namespace
