#pragma once
// A busy, photo-heavy desktop at any size (drawn for 3840 × 2160 and scaled): a photograph as wallpaper, a
// browser with a grid of photographs and a column of text, a photo viewer, a code editor, a file list and
// a panel. The photographs are light at several scales with sensor grain in every pixel, as a camera's
// picture is once decoded; the rest is flat colour, lines and anti-aliased text. The same pixels every run.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <vector>

namespace bench {

// A photograph of w × h.
inline QImage photo(int w, int h, quint32 seed) {
    QRandomGenerator rng(seed);
    QImage base(w, h, QImage::Format_RGB32);
    // Octaves of random colour, each scaled up smoothly: large shapes, then detail.
    const int scales[] = {std::max(2, w / 400), std::max(2, w / 90), std::max(2, w / 24), std::max(2, w / 6)};
    const int weights[] = {150, 60, 30, 14};
    std::vector<int> acc(size_t(w) * size_t(h) * 3, 0);
    for (int o = 0; o < 4; ++o) {
        const int sw = scales[o], sh = std::max(2, scales[o] * h / std::max(1, w));
        QImage small(sw, sh, QImage::Format_RGB32);
        // Mostly light, some colour: a natural picture is far less saturated than random colour.
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                const int v = int(rng.bounded(256u));
                const auto c = [&] { return std::clamp(v + int(rng.bounded(81u)) - 40, 0, 255); };
                small.setPixel(x, y, qRgb(c(), c(), c()));
            }
        const QImage big = small.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < h; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(big.constScanLine(y));
            int* a = acc.data() + size_t(y) * size_t(w) * 3;
            for (int x = 0; x < w; ++x) {
                a[3 * x] += (qRed(row[x]) - 128) * weights[o] / 128;
                a[3 * x + 1] += (qGreen(row[x]) - 128) * weights[o] / 128;
                a[3 * x + 2] += (qBlue(row[x]) - 128) * weights[o] / 128;
            }
        }
    }
    const int tint[3] = {int(rng.bounded(80u)) + 90, int(rng.bounded(80u)) + 90, int(rng.bounded(80u)) + 90};
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(base.scanLine(y));
        const int* a = acc.data() + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; ++x) {
            // Grain: mostly in the light, a little in the colour.
            const int luma = int(rng.bounded(7u)) - 3;
            int c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = std::clamp(tint[k] + a[3 * x + k] + luma + int(rng.bounded(3u)) - 1, 0, 255);
            row[x] = qRgb(c[0], c[1], c[2]);
        }
    }
    return base;
}

// A window frame with its title bar and buttons.
inline void window(QPainter& p, const QRect& r, const QString& title, bool dark) {
    p.fillRect(r.adjusted(-1, -1, 1, 1), QColor(0, 0, 0, 90));
    p.fillRect(r, dark ? QColor(30, 31, 36) : QColor(248, 248, 250));
    p.fillRect(r.x(), r.y(), r.width(), 40, dark ? QColor(45, 47, 54) : QColor(222, 224, 229));
    p.setPen(dark ? QColor(210, 210, 210) : QColor(40, 40, 40));
    p.setFont(QFont("DejaVu Sans", 13));
    p.drawText(QRect(r.x(), r.y(), r.width(), 40), Qt::AlignCenter, title);
    for (int k = 0; k < 3; ++k)
        p.fillRect(r.right() - 36 - k * 40, r.y() + 10, 20, 20, QColor(150 - k * 30, 90 + k * 40, 80));
}

// The whole screen, premultiplied as a grab is.
inline QImage busyDesktop(int w, int h) {
    const double s = w / 3840.0;
    auto R = [s](int x, int y, int rw, int rh) {
        return QRect(int(x * s), int(y * s), int(rw * s), int(rh * s));
    };
    QImage img = photo(w, h, 21).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator rng(5);
    // A browser: header, a grid of photographs with captions, a column of text.
    const QRect browser = R(60, 60, 2200, 1500);
    window(p, browser, "Photos — Browser", false);
    p.fillRect(browser.x(), browser.y() + 40, browser.width(), int(50 * s), QColor(236, 237, 240));
    p.fillRect(browser.x() + int(200 * s), browser.y() + int(50 * s), int(1400 * s), int(30 * s), Qt::white);
    p.setFont(QFont("DejaVu Sans", std::max(6, int(11 * s))));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const QRect t(browser.x() + int((40 + col * 480) * s), browser.y() + int((120 + row * 450) * s),
                          int(450 * s), int(340 * s));
            p.drawImage(t.topLeft(), photo(t.width(), t.height(), quint32(100 + row * 3 + col)));
            p.setPen(QColor(50, 50, 60));
            p.drawText(t.x(), t.bottom() + int(30 * s),
                       QStringLiteral("IMG_%1.jpg · 4032×3024").arg(2040 + row * 3 + col));
        }
    p.setPen(QColor(30, 30, 30));
    for (int y = browser.y() + int(140 * s); y < browser.bottom() - 20; y += std::max(10, int(26 * s)))
        p.drawText(browser.x() + int(1500 * s), y,
                   QStringLiteral("Shot on a long lens at dusk, %1 s at f/5.6").arg(rng.bounded(1000)));
    // A photo viewer with one large picture.
    const QRect viewer = R(2000, 300, 1700, 1150);
    window(p, viewer, "IMG_2051.jpg", true);
    p.drawImage(viewer.x() + int(20 * s), viewer.y() + int(60 * s),
                photo(viewer.width() - int(40 * s), viewer.height() - int(120 * s), 77));
    // A code editor.
    const QRect code = R(900, 1200, 1600, 800);
    window(p, code, "ImageIO.cpp — Editor", true);
    p.setFont(QFont("DejaVu Sans Mono", std::max(6, int(12 * s))));
    const QColor ink[] = {QColor(198, 120, 221), QColor(97, 175, 239), QColor(152, 195, 121),
                          QColor(171, 178, 191)};
    int line = 0;
    for (int y = code.y() + int(70 * s); y < code.bottom() - 8; y += std::max(9, int(22 * s)), ++line) {
        p.setPen(ink[line % 4]);
        p.drawText(code.x() + int(20 * s) + int((line % 5) * 28 * s), y,
                   QStringLiteral("const auto band%1 = deflateBand(rows, level, %2); // window")
                       .arg(line)
                       .arg(line * 7));
    }
    // A file list.
    const QRect files = R(2700, 1500, 1050, 520);
    window(p, files, "Pictures", false);
    p.setFont(QFont("DejaVu Sans", std::max(6, int(11 * s))));
    for (int i = 0; i < 18; ++i) {
        const int y = files.y() + int((56 + i * 25) * s);
        if (i % 2) p.fillRect(files.x(), y, files.width(), int(25 * s), QColor(240, 242, 246));
        p.fillRect(files.x() + int(10 * s), y + int(4 * s), int(16 * s), int(16 * s), QColor(230, 180, 60));
        p.setPen(QColor(40, 40, 40));
        p.drawText(files.x() + int(40 * s), y + int(18 * s),
                   QStringLiteral("holiday-%1.jpg   3.%2 MB").arg(i).arg(i % 10));
    }
    // The panel along the bottom.
    const int panel = int(56 * s);
    p.fillRect(0, h - panel, w, panel, QColor(28, 30, 34, 235));
    for (int i = 0; i < 14; ++i)
        p.fillRect(int((20 + i * 64) * s), h - panel + int(10 * s), int(36 * s), int(36 * s),
                   QColor::fromRgb(rng.generate() | 0xff000000));
    p.setPen(Qt::white);
    p.drawText(QRect(w - int(200 * s), h - panel, int(180 * s), panel), Qt::AlignCenter, "18:42");
    return img;
}

} // namespace bench
