// The button's painted looks per pointer state, palette and selection, and its hover image.
#include "ui/CtrlButton.h"
#include "ui/DynColor.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QPixmap filled(QColor c) {
    QPixmap pm(16, 16);
    pm.fill(c);
    return pm;
}

// QPalette built from one colour uses it for the window too, so this sets the base that the
// translucent button colours are blended over.
void setDark(QWidget& w, bool dark) {
    w.setPalette(dark ? QPalette(QColor(0x2A, 0x2A, 0x2C)) : QPalette(QColor(0xEE, 0xEE, 0xEE)));
}

// Holds a CtrlButton in a shown, activated window, because the button reports hover only while its
// window is active. The window owns the button.
class Host {
public:
    Host() {
        window.resize(120, 60);
        button = new CtrlButton("Show", &window);
        button->setGeometry(10, 10, 80, 30);
        window.show();
        window.activateWindow();
        // Fatal assertions cannot be used in a constructor, so the result is kept for tests that
        // depend on activation to check.
        active = QTest::qWaitForWindowActive(&window);
    }
    // Sends the event directly, without moving a pointer; delivery is synchronous, so mouseState
    // can be read as soon as this returns.
    void enter() {
        QEnterEvent ev(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(button, &ev);
    }
    void leave() {
        QEvent ev(QEvent::Leave);
        QApplication::sendEvent(button, &ev);
    }
    QColor centre() {
        QImage img = button->grab().toImage();
        return img.pixelColor(img.width() / 2, 2);
    }
    QWidget window;
    CtrlButton* button = nullptr;
    bool active = false;
};

} // namespace

TEST(CtrlButtonTest, PaintsTheBackgroundOfEachStateInLightAndDark) {
    struct Case {
        bool dark;
        QString state;
        bool checked;
        QColor expected; // the grey of the state over the window colour
    };
    const QColor light(0xEE, 0xEE, 0xEE), dark(0x2A, 0x2A, 0x2C);
    // Blends a grey of value v (0 black, 1 white) at opacity a over the base. Light hover: 238 *
    // 0.94 = 223.72, so 224. Dark hover, red: 42 * 0.94 + 255 * 0.06 = 54.78, so 55.
    auto over = [](QColor base, double v, double a) {
        return QColor(qRound(base.red() * (1 - a) + 255 * v * a),
                      qRound(base.green() * (1 - a) + 255 * v * a),
                      qRound(base.blue() * (1 - a) + 255 * v * a));
    };
    // The same DynColor::grey is expected to darken a light window and lighten a dark one, hence v
    // is 0 in the light rows and 1 in the dark rows.
    const Case cases[] = {
        {false, "normal", false, light},
        {false, "hover", false, over(light, 0, 0.06)},
        {false, "pressed", false, over(light, 0, 0.1)},
        {false, "normal", true, over(light, 0, 0.1)},
        {true, "hover", false, over(dark, 1, 0.06)},
        {true, "pressed", false, over(dark, 1, 0.1)},
        {true, "hover", true, over(dark, 1, 0.1)}, // the selected look wins over the pointer
    };
    for (const Case& c : cases) {
        Host host;
        setDark(host.window, c.dark);
        // The window has to paint its palette colour, or there would be no known base under the
        // translucent button.
        host.window.setAutoFillBackground(true);
        CtrlButton* b = host.button;
        b->backgroundColor = QColor(Qt::transparent);
        b->backgroundColorHover = DynColor::grey(0.06);
        b->backgroundColorPressed = DynColor::grey(0.1);
        b->backgroundColorSelected = DynColor::grey(0.1);
        b->setCheckable(true);
        b->setChecked(c.checked);
        // The state is set by hand instead of through pointer events, so updateLook() is called to
        // apply it.
        b->mouseState = c.state;
        b->updateLook();
        // Grabs the window, not the button, to get the blended result. The sample at (50, 12) is
        // the button's horizontal middle, 2 below its top edge and away from the title; the ratio
        // converts it to image pixels.
        QImage img = host.window.grab().toImage();
        const QColor got = img.pixelColor(int(50 * img.devicePixelRatio()), int(12 * img.devicePixelRatio()));
        // The tolerance of 2 absorbs rounding. Red equals green in every expected colour, so
        // checking red and blue is enough.
        EXPECT_NEAR(got.red(), c.expected.red(), 2) << c.state.toStdString() << " dark " << c.dark;
        EXPECT_NEAR(got.blue(), c.expected.blue(), 2) << c.state.toStdString() << " dark " << c.dark;
    }
}

// backgroundColorSelected is left at its default here, so a checked button must fall back to the
// colour of its pointer state.
TEST(CtrlButtonTest, WithoutASelectedColourTheOnStateLooksLikeThePointerState) {
    Host host;
    CtrlButton* b = host.button;
    b->setCheckable(true);
    b->setChecked(true);
    b->mouseState = "pressed";
    b->updateLook();
    EXPECT_EQ(b->layerBackground(), b->resolveColor(b->backgroundColorPressed));
    b->mouseState = "normal";
    b->updateLook();
    EXPECT_EQ(b->layerBackground(), b->resolveColor(b->backgroundColor));
}

TEST(CtrlButtonTest, HoverAlternatesImagesAndNeverLosesTheOwnImage) {
    Host host;
    // In an inactive window the enter event would be ignored and the checks below would fail for
    // the wrong reason.
    ASSERT_TRUE(host.active);
    CtrlButton* b = host.button;
    const QIcon main(filled(Qt::red)), hover(filled(Qt::blue));
    b->setImage(main);
    b->imageHover = hover;
    // The second round catches a hover image that was mistakenly stored as the button's own during
    // the first. Copies of a QIcon share their cacheKey, so equal keys mean the same icon.
    for (int round = 0; round < 2; ++round) {
        host.enter();
        EXPECT_EQ(b->mouseState, "hover");
        EXPECT_EQ(b->image().cacheKey(), hover.cacheKey());
        host.leave();
        EXPECT_EQ(b->mouseState, "normal");
        EXPECT_EQ(b->image().cacheKey(), main.cacheKey());
    }
    EXPECT_EQ(b->imageMain.cacheKey(), main.cacheKey());

    // Without a hover image, hovering changes the background only.
    b->imageHover = QIcon();
    host.enter();
    EXPECT_EQ(b->image().cacheKey(), main.cacheKey());
    EXPECT_EQ(b->layerBackground(), b->resolveColor(b->backgroundColorHover));
}

TEST(CtrlButtonTest, HoverOnlyShowsInTheActiveWindow) {
    Host host;
    QWidget other;
    other.resize(50, 50);
    other.show();
    // Takes the activation away from the host window, which stays visible.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    host.enter();
    EXPECT_EQ(host.button->mouseState, "normal");
    // Set by hand so that an ignored leave can be told from one that resets the state to "normal".
    host.button->mouseState = "hover";
    host.leave();
    EXPECT_EQ(host.button->mouseState, "hover"); // not reported either
}

TEST(CtrlButtonTest, ClickPressesThenReturnsToNormal) {
    Host host;
    CtrlButton* b = host.button;
    QString during;
    int clicks = 0;
    // The pressed signal arrives in the middle of mouseClick, the only point where the "pressed"
    // state can be observed.
    QObject::connect(b, &QPushButton::pressed, [&] { during = b->mouseState; });
    QObject::connect(b, &QPushButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(during, "pressed");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b->mouseState, "normal");
}

TEST(CtrlButtonTest, TitleColourAppliesAtTheNextRestyleAndNaturalSizeGrows) {
    Host host;
    CtrlButton* b = host.button;
    // Looks for any clearly red pixel; the limits leave room for antialiased glyph edges that are
    // not pure red.
    auto hasRed = [&] {
        const QImage img = b->grab().toImage();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.red() > 150 && c.green() < 80 && c.blue() < 80) return true;
            }
        return false;
    };
    EXPECT_FALSE(hasRed());
    // There is no updateLook() here: the grab inside hasRed() must be enough to bring in the new
    // colour.
    b->textColor = QColor(Qt::red);
    EXPECT_TRUE(hasRed());

    // Comparing with a plain QPushButton of the same title keeps the check independent of font and
    // style: 15 wider and 8 higher.
    QPushButton plain("Show Glimra");
    CtrlButton ours("Show Glimra");
    EXPECT_EQ(ours.sizeHint(), plain.sizeHint() + QSize(15, 8));
}
