/*
 * Checks that appearanceGrey picks black or white by the window colour, keeps the alpha it is
 * given, and falls back to the application's palette when there is no widget.
 */
#include "analysis/AppearanceGrey.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

TEST(AppearanceGreyTest, WhiteInDarkPalettesBlackInLightOnesWithTheAlpha) {
    struct Case {
        QColor window;
        double alpha;
        QColor expected;
    };
    const Case cases[] = {
        {QColor(0xEC, 0xEC, 0xEC), 0.06, QColor::fromRgbF(0, 0, 0, 0.06f)},
        {QColor(0x1E, 0x1E, 0x1E), 0.1, QColor::fromRgbF(1, 1, 1, 0.1f)},
        {QColor(0x80, 0x80, 0x80), 1.0, QColor::fromRgbF(0, 0, 0, 1)}, // mid grey counts as light
    };
    for (const Case& c : cases) {
        QWidget w;
        // A QPalette made from one colour uses it for both button and window.
        w.setPalette(QPalette(c.window));
        EXPECT_EQ(appearanceGrey(&w, c.alpha), c.expected) << c.window.name().toStdString();
    }
    QApplication::setPalette(QPalette(QColor(0x20, 0x20, 0x20)));
    EXPECT_EQ(appearanceGrey(nullptr, 0.5), QColor::fromRgbF(1, 1, 1, 0.5f));
}
