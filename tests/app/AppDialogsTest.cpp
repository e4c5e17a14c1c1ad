// The hub's dialogs open without a loop of their own: the call returns with the dialog up, the event loop
// runs on under it, a second request brings the open one forward, and an owner gone takes it along.
#include "app/AppLogic.h"
#include "app/AppMenu.h"
#include "app/CaptureCommands.h"
#include "app/StatusMenu.h"

#include "HubFixture.h"

#include "core/Settings.h"
#include "document/Document.h"
#include "support/SpinUntil.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

using hubtest::HubTest;

class AppDialogs : public HubTest {
protected:
    // A screenshot the hub loaded and shows, as after a capture.
    void loadShown(int w, int h) {
        QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(30, 140, 90));
        ASSERT_TRUE(app->capture().loadImage(img, false));
        appl->activate(true);
        ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }));
    }
};

// The file dialogs on screen.
QList<QFileDialog*> shownFileDialogs() {
    QList<QFileDialog*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<QFileDialog*>(w); panel && panel->isVisible()) shown << panel;
    return shown;
}

TEST_F(AppDialogs, TheChooserLeavesTheEventLoopRunningAndGoesUnansweredWithItsOwner) {
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    const QString folderBefore = Settings::shared().defaultFolder();
    auto owner = std::make_unique<QObject>();
    bool answered = false;
    appl->selectDefaultFolder([&](const QString&) { answered = true; }, {}, [&] { answered = true; },
                              owner.get());
    // The call has returned with the chooser up, and the timer runs on.
    ASSERT_EQ(shownFileDialogs().size(), 1) << "no chooser up after the call returned";
    QPointer<QFileDialog> panel = shownFileDialogs().first();
    EXPECT_EQ(panel->windowTitle(), "Choose default folder");
    const int before = ticks;
    ASSERT_TRUE(spinUntil([&] { return ticks >= before + 5; }))
        << "the event loop stood still under the chooser";
    // Asked again while it is open (a second save): the same chooser.
    appl->selectDefaultFolder([&](const QString&) { answered = true; }, {}, {}, owner.get());
    EXPECT_EQ(shownFileDialogs(), QList<QFileDialog*>{panel.data()});

    owner.reset();
    EXPECT_TRUE(shownFileDialogs().isEmpty()) << "the chooser outlived the one it answers";
    spinFor(100);
    EXPECT_FALSE(answered);
    EXPECT_EQ(Settings::shared().defaultFolder(), folderBefore);
}

TEST_F(AppDialogs, OpenImageLeavesTheEventLoopRunningAndComesForwardWhenAskedAgain) {
    loadShown(60, 40);
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    const QList<QMenu*> menus = app->menu().buildMenus();
    QAction* menuItem = nullptr;
    for (QMenu* m : menus)
        for (QAction* a : m->actions())
            if (a->objectName() == "menuOpenFile:") menuItem = a;
    ASSERT_TRUE(menuItem);

    menuItem->trigger();
    // The menu's call has returned; the dialog comes up and the timer runs on under it.
    ASSERT_TRUE(spinUntil([] { return shownFileDialogs().size() == 1; })) << "no Open Image dialog";
    QPointer<QFileDialog> panel = shownFileDialogs().first();
    EXPECT_EQ(panel->windowTitle(), "Open Image");
    const int before = ticks;
    ASSERT_TRUE(spinUntil([&] { return ticks >= before + 5; }))
        << "the event loop stood still under the dialog";
    // The menu and the tray asked again: the one dialog comes forward.
    menuItem->trigger();
    app->statusMenu().openFile(); // asks a moment after bringing the editor forward
    bool trayAsked = false;
    QTimer::singleShot(300, &ticker, [&] { trayAsked = true; }); // fires after the tray's own timer
    ASSERT_TRUE(spinUntil([&] { return trayAsked; }));
    EXPECT_EQ(shownFileDialogs(), QList<QFileDialog*>{panel.data()});

    panel->reject();
    EXPECT_TRUE(spinUntil([] { return shownFileDialogs().isEmpty(); }));
    EXPECT_EQ(doc().imgSource->size(), QSize(60, 40));
    qDeleteAll(menus);
}

} // namespace
