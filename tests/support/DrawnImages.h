#pragma once
// Images the recognition and alignment tests draw for themselves.
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>

// Black DejaVu Sans on white, centred: large print the recogniser reads without fail.
inline QImage printedText(const QString& text, QSize size = QSize(420, 120), int pixelSize = 56) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(img.rect(), Qt::AlignCenter, text);
    return img;
}

// Lines of dark DejaVu Sans on a light panel, as a window shows text: what the text-only redactions read.
struct TextLine {
    QPoint baseline;
    QString text;
};
inline QImage textPanel(QSize size, QColor paper, QColor ink, int pixelSize, const QList<TextLine>& lines) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(paper);
    QPainter p(&img);
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    p.setFont(font);
    p.setPen(ink);
    for (const TextLine& line : lines)
        p.drawText(line.baseline, line.text);
    return img;
}

// One line of black DejaVu Sans on white, as a screenshot of a page shows it.
inline QImage textLine(const QString& text, QSize size = QSize(720, 160), int pixelSize = 30) {
    return textPanel(size, Qt::white, Qt::black, pixelSize, {{QPoint(30, 90), text}});
}

// Blocks of random colour: enough structure everywhere for a clean correlation peak.
inline QImage blockTexture(int w, int h, quint32 seed) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QRandomGenerator gen(seed);
    for (int y = 0; y < h; y += 6)
        for (int x = 0; x < w; x += 6)
            p.fillRect(x, y, 6, 6, QColor::fromRgb(gen.generate() | 0xff000000u));
    return img;
}
