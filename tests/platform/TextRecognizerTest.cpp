#include "platform/TextRecognizer.h"

#include <QFont>
#include <QPainter>
#include <gtest/gtest.h>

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

} // namespace
