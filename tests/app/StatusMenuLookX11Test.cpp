// The status item's look in a real tray (trayer, openbox, no compositor): its menu items carry drawn
// icons, and a finished command bursts confetti over the icon's place.
#include "app/AppLogic.h"
#include "app/StatusMenu.h"

#include "HubFixture.h"

#include "core/Settings.h"
#include "platform/Compositor.h"
#include "platform/WindowServer.h"

#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace {

QAction* find(const QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions()) {
        if (a->text().section('\t', 0, 0) == title) return a;
        if (a->menu())
            if (QAction* sub = find(a->menu(), title)) return sub;
    }
    return nullptr;
}

QList<QAction*> items(const QMenu* menu) {
    QList<QAction*> out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        out << a;
        if (a->menu()) out << items(a->menu());
    }
    return out;
}

// Opaque-enough pixels, and the lightest grey among them.
int inked(const QImage& img, int* lightest = nullptr) {
    int n = 0, light = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 128) {
                ++n;
                light = std::max(light, qGray(img.pixel(x, y)));
            }
    if (lightest) *lightest = light;
    return n;
}

class StatusMenuLookX11 : public hubtest::HubTest {
protected:
    void SetUp() override {
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        HubTest::SetUp();
    }
};

TEST_F(StatusMenuLookX11, EveryPictureItemHasItsOwnDrawnIconInTheLookInForce) {
    StatusMenu& menu = app->statusMenu();
    menu.buildMenu();
    ASSERT_TRUE(menu.menu());
    // The Part's items without a picture.
    const QStringList plain = {"Manage Uploads",    "Glimra on Twitter", "Report a Bug",
                               "Launch at Startup", "Settings",          "Quit"};
    int pictured = 0;
    for (QAction* a : items(menu.menu())) {
        const QString title = a->text().section('\t', 0, 0);
        if (plain.contains(title)) {
            EXPECT_TRUE(a->icon().isNull()) << title.toStdString();
            continue;
        }
        ++pictured;
        ASSERT_FALSE(a->icon().isNull()) << title.toStdString();
        const QImage one = a->icon().pixmap(QSize(16, 16), 1.0).toImage();
        const QImage two = a->icon().pixmap(QSize(16, 16), 2.0).toImage();
        EXPECT_EQ(one.size(), QSize(16, 16)) << title.toStdString();
        EXPECT_EQ(two.size(), QSize(32, 32)) << title.toStdString();
        EXPECT_GT(inked(one), 8) << title.toStdString();
        EXPECT_GT(inked(two), 4 * 8) << title.toStdString();
        // Transparent around the glyph.
        EXPECT_EQ(qAlpha(one.pixel(0, 15)), 0) << title.toStdString();
    }
    EXPECT_EQ(pictured, 15); // "Update the app" (hidden here), 6 in the menu, "more" and its 7
    const auto image = [&](const QString& title) {
        return find(menu.menu(), title)->icon().pixmap(QSize(16, 16), 2.0).toImage();
    };
    EXPECT_NE(image("Capture Screen"), image("Capture Area"));
    EXPECT_NE(image("Scrolling Capture"), image("Scrolling (Up)"));
    EXPECT_NE(image("Open File"), image("Load From Clipboard"));

    // Dark ink on a light look, light ink on a dark one, from the same items.
    const QPalette before = QApplication::palette();
    const auto inkOn = [&](QColor window, QColor text) {
        QPalette look = before;
        look.setColor(QPalette::Window, window);
        look.setColor(QPalette::WindowText, text);
        QApplication::setPalette(look);
        int lightest = 0;
        inked(image("Capture Screen"), &lightest);
        return lightest;
    };
    const int onLight = inkOn(QColor(240, 240, 240), Qt::black);
    const int onDark = inkOn(QColor(30, 30, 32), Qt::white);
    QApplication::setPalette(before);
    EXPECT_LT(onLight, 90);
    EXPECT_GT(onDark, 200);
}

TEST_F(StatusMenuLookX11, ACaptureThatEndsWithoutTheEditorBurstsConfettiOverTheTrayIcon) {
    ASSERT_TRUE(spinUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    StatusMenu& menu = app->statusMenu();
    menu.buildMenu();
    // Embedded in the tray: a place away from the origin, where the icon appears before the host takes it.
    ASSERT_TRUE(spinUntil(
        [&] {
            const QRect g = menu.trayIcon()->geometry();
            return !g.isEmpty() && g.topLeft() != QPoint(0, 0);
        },
        5000));
    const QRect icon = menu.trayIcon()->geometry();
    // Magenta around the icon, so black particles show wherever they fly.
    QWidget backdrop(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    backdrop.setAutoFillBackground(true);
    QPalette pal = backdrop.palette();
    pal.setColor(QPalette::Window, Qt::magenta);
    backdrop.setPalette(pal);
    backdrop.setGeometry(icon.adjusted(-40, -40, 40, 40));
    backdrop.show();
    ASSERT_TRUE(WaitFor::windowSettled(&backdrop) && WaitFor::painted(&backdrop));

    // After the capture: copy, no editor. The capture ends with the success flash.
    Settings::shared().setAfterGrabShow(false);
    Settings::shared().setAfterGrabCopy(true);
    find(menu.menu(), "Capture Screen")->trigger();
    QPointer<QWidget> burst;
    ASSERT_TRUE(spinUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "confetti" && w->isVisible()) burst = w;
            return bool(burst);
        },
        8000));
    QElapsedTimer age;
    age.start();
    EXPECT_EQ(burst->geometry(), icon.adjusted(-20, -20, 20, 20));
    EXPECT_EQ(menu.iconName(), "glimra-22-ok");
    EXPECT_TRUE(burst->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(burst->isActiveWindow());

    // Black particles over the magenta, and no black box: most of the area stays magenta.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = icon.adjusted(-20, -20, 20, 20).intersected(screen->geometry());
    int mostParticles = 0, fewestMagenta = area.width() * area.height();
    while (burst && burst->isVisible() && age.elapsed() < 600) {
        const QImage shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        int particles = 0, magenta = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb c = shot.pixel(x, y);
                const QPoint at = area.topLeft() + QPoint(x, y);
                const bool onBackdrop = !icon.adjusted(-1, -1, 1, 1).contains(at);
                if (qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) > 200) ++magenta;
                if (onBackdrop && qGray(c) < 40) ++particles;
            }
        mostParticles = std::max(mostParticles, particles);
        const int backdropPixels = int(shot.width() * shot.height()) - icon.width() * icon.height();
        if (backdropPixels > 0) fewestMagenta = std::min(fewestMagenta, magenta);
        spinFor(15);
    }
    EXPECT_GT(mostParticles, 20);
    if (!Compositor::running().value_or(true)) {
        EXPECT_GT(fewestMagenta, (area.width() * area.height() - icon.width() * icon.height()) / 2);
    }
    // Gone after its second.
    EXPECT_TRUE(spinUntil([&] { return !burst; }, 2000));
    EXPECT_GE(age.elapsed(), 300);
}

} // namespace
