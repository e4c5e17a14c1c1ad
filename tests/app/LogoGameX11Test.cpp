// The logo's game in the hub's editor window with the application menu present: while the game is on,
// a menu shortcut goes to the game instead of its menu item.
#include "ToolX11Fixture.h"

#include "ui/CtrlLogoSnake.h"

#include "support/ManualTimerSource.h"

#include <QAction>

namespace {

using tooltest::xdotool;

class LogoGameMenuX11 : public tooltest::ToolX11Test {};

} // namespace

TEST_F(LogoGameMenuX11, MenuShortcutsGoToTheGameWhileItIsOn) {
    ASSERT_TRUE(showShot(whiteShot()));
    // Ctrl+minus, a key the editor leaves to the menu's Zoom Out.
    auto* zoomOut = bar_->findChild<QAction*>("menuZoomOut:");
    ASSERT_TRUE(zoomOut) << "no Zoom Out item in the menu";
    int zooms = 0;
    QObject::connect(zoomOut, &QAction::triggered, zoomOut, [&] { ++zooms; });

    CtrlLogoSnake* logo = window->logoSnake;
    window->resize(1240, 700); // the logo shows beside every tool only in a wide window
    ASSERT_TRUE(spinUntil([&] { return window->width() == 1240 && logo->isVisible(); }))
        << "no room for the logo at " << window->width();
    ASSERT_TRUE(WaitFor::windowSettled(window, 2000));
    // The game runs on a clock of the test's own, so that it is surely still on for the keys.
    ManualTimerSource clock;
    logo->setTimerSource(&clock);
    const QPoint band = logo->mapToGlobal(QPoint(CtrlLogoSnake::bandLeft + 4, logo->height() / 2));
    ASSERT_TRUE(xdotool({"mousemove", "--sync", QString::number(band.x()), QString::number(band.y())}));
    ASSERT_TRUE(xdotool({"keydown", "ctrl", "click", "1", "keyup", "ctrl"}));
    ASSERT_TRUE(spinUntil([&] { return logo->isOn(); })) << "the Ctrl-click did not start the game";

    // Up after Ctrl+minus: once the game has the Up, the key before it was handled too.
    ASSERT_TRUE(xdotool({"key", "ctrl+minus", "Up"}));
    ASSERT_TRUE(spinUntil([&] { return !logo->newDirection().isEmpty() || logo->direction() == "up"; }))
        << "the Up key never reached the game";
    EXPECT_EQ(zooms, 0) << "the menu's Zoom Out ran during the game";
    EXPECT_TRUE(window->isVisible());

    clock.advance(30); // to the crash and on to the logo: the window is left as the next test expects it
    EXPECT_FALSE(logo->isOn());
    EXPECT_EQ(clock.pending(), 0);
    logo->setTimerSource(TimerSource::system());
}
