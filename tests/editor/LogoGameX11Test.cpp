// The logo's game in the real editor window on an X server: a Ctrl-click on the logo starts it, the
// arrow keys steer it, and no editor key works while it is on.
#include "support/ManualTimerSource.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include "editor/EditorWindowFixture.h"

#include "document/Document.h"
#include "editor/MainWindowController.h"
#include "ui/CtrlLogoSnake.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

namespace {

bool xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

TEST(LogoGameX11, CtrlClickOnTheLogoStartsTheGameAndArrowKeysSteerIt) {
    ManualTimerSource clock; // outlives the window, whose game holds a timer of it
    Document doc;
    MainWindowController win(doc);
    win.resize(1240, 640); // wide enough for the logo beside every tool
    win.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(loadScreenshot(win, img));
    win.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return win.isActiveWindow(); })) << "the editor window never became active";

    CtrlLogoSnake* logo = win.logoSnake;
    ASSERT_TRUE(logo);
    ASSERT_TRUE(spinUntil([&] { return logo->isVisible(); })) << "no room for the logo at " << win.width();
    logo->setTimerSource(&clock);
    const QPoint outside = logo->mapToGlobal(QPoint(CtrlLogoSnake::bandRight + 6, logo->height() / 2));
    const QPoint band = logo->mapToGlobal(QPoint(CtrlLogoSnake::bandLeft + 4, logo->height() / 2));

    // A plain click in the band and a Ctrl-click beside it do nothing.
    ASSERT_TRUE(xdotool({"mousemove", "--sync", QString::number(band.x()), QString::number(band.y())}));
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(xdotool({"mousemove", "--sync", QString::number(outside.x()), QString::number(outside.y())}));
    ASSERT_TRUE(xdotool({"keydown", "ctrl", "click", "1", "keyup", "ctrl"}));
    ASSERT_TRUE(WaitFor::xEventsHandled());
    EXPECT_FALSE(logo->isOn());

    ASSERT_TRUE(xdotool({"mousemove", "--sync", QString::number(band.x()), QString::number(band.y())}));
    ASSERT_TRUE(xdotool({"keydown", "ctrl", "click", "1", "keyup", "ctrl"}));
    ASSERT_TRUE(spinUntil([&] { return logo->isOn(); })) << "the Ctrl-click did not start the game";
    EXPECT_TRUE(spinUntil([&] { return QCursor::pos().y() >= band.y() + 19; }))
        << "the pointer stepped aside";

    // The field replaced the logo: the snake's head is lit on screen.
    const QImage shown = logo->grab().toImage();
    EXPECT_EQ(shown.pixelColor(7 * 4 + 2, shown.height() - (3 * 4 + 1) - 2).rgb(),
              CtrlLogoSnake::litColor().rgb());

    ASSERT_TRUE(xdotool({"key", "Up"}));
    ASSERT_TRUE(spinUntil([&] { return logo->newDirection() == QStringList{"up"}; }))
        << "the Up key never arrived";
    // R would arm the rectangle tool; while the game is on it goes to the game.
    ASSERT_TRUE(xdotool({"key", "r", "Left"}));
    ASSERT_TRUE(spinUntil([&] { return logo->newDirection() == QStringList({"up", "left"}); }));
    EXPECT_TRUE(doc.objects.createOnClick.isEmpty()) << "an editor key worked during the game";

    clock.advance(0.4);
    EXPECT_EQ(logo->snake().last(), QPoint(7, 4));
    clock.advance(0.2);
    EXPECT_EQ(logo->snake().last(), QPoint(6, 4));
}
