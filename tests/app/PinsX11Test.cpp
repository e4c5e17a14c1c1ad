// Pins on the real X server, made through the editor's Pin button, the File menu and the after-capture
// "pin", and used with the real pointer and keyboard (xdotool): placement, wheel steps, the context menu,
// Copy (read back by xclip), Edit, Ctrl+W, and the bound on the window after a burst of wheel steps.
#include "ToolX11Fixture.h"

#include "app/HubParts.h"
#include "core/Settings.h"
#include "export/Exporter.h"
#include "export/PinCommands.h"
#include "export/PinViewController.h"
#include "export/PinWindowController.h"
#include "platform/Compositor.h"
#include "ui/CtrlButton.h"
#include "ui/CtrlDragOut.h"

#include "support/DropReceiver.h"
#include "support/ProcessMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWindow>

#include <algorithm>

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>

namespace {

using tooltest::at;
using tooltest::moveTo;
using tooltest::xdotool;

// Four colours in the quadrants, so that a copy shows which way round it came.
QImage quadrants(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, QColor(220, 30, 30));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(30, 200, 40));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(30, 40, 220));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(240, 220, 20));
    return img;
}

class PinsX11Test : public tooltest::ToolX11Test {
protected:
    void TearDown() override {
        for (PinWindowController* pin : app->parts().pins().pins())
            pin->closePin();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ToolX11Test::TearDown();
    }

    // The one open pin once it is on screen, null when none opened.
    PinWindowController* openedPin() {
        if (!spinUntil([this] { return app->parts().pins().count() == 1; })) return nullptr;
        PinWindowController* pin = app->parts().pins().pins().first();
        if (!QTest::qWaitForWindowExposed(pin)) return nullptr;
        EXPECT_TRUE(WaitFor::windowSettled(pin) && WaitFor::painted(pin));
        return pin;
    }
    // A real click on the editor's Pin button.
    bool clickPinButton() {
        CtrlTooltippedSegments* bar = window->scExportButtons;
        for (int i = 0; i < window->exportIcons.size(); ++i)
            if (window->exportIcons[i].toLower().contains("pin"))
                return moveTo(bar->mapToGlobal(bar->rectForSegment(i).center())) && xdotool({"click", "1"});
        return false;
    }
    static QPoint centreOf(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }
    // Wheel clicks over the pin (4 away from the user, 5 towards).
    static bool wheel(PinWindowController* pin, int button, int times = 1) {
        return moveTo(centreOf(pin)) && xdotool({"click", "--repeat", QString::number(times), "--delay", "15",
                                                 QString::number(button)});
    }
    // Hovers the pin until its toolbar shows, then clicks the button.
    static bool clickToolbar(PinWindowController* pin, QWidget* button) {
        moveTo(centreOf(pin));
        if (!spinUntil([&] { return pin->controller()->toolbarVisible() && button->isVisible(); }, 3000))
            return false;
        return moveTo(centreOf(button)) && xdotool({"click", "1"});
    }
};

TEST_F(PinsX11Test, EditorPinIsCentredZoomsByWheelStepsAndClosesWithCtrlW) {
    ASSERT_TRUE(showShot(quadrants(400, 300)));
    const QPoint editorCentre = window->frameGeometry().center();
    const double dpr = session->framer.dpr.get();
    ASSERT_TRUE(clickPinButton());
    PinWindowController* pin = openedPin();
    ASSERT_TRUE(pin);
    const QSize natural(int(400 / dpr), int(300 / dpr));
    EXPECT_EQ(pin->size(), natural);
    EXPECT_LE((pin->frameGeometry().center() - editorCentre).manhattanLength(), 2);
    EXPECT_TRUE(spinUntil([&] { return !window->isVisible(); }, 2000)) << "the editor stays after pinning";
    ASSERT_EQ(events("pin").size(), 1);
    EXPECT_EQ(events("pin").first().value("count").toInt(), 1);
    EXPECT_EQ(events("pin").first().value("method").toString(), "toolbar");

    // One step per wheel click: 125 %, 150 %, then back to 125 %.
    ASSERT_TRUE(wheel(pin, 4));
    EXPECT_TRUE(spinUntil([&] { return pin->width() == natural.width() * 125 / 100; }, 3000)) << pin->width();
    ASSERT_TRUE(wheel(pin, 4));
    EXPECT_TRUE(spinUntil([&] { return pin->width() == natural.width() * 150 / 100; }, 3000)) << pin->width();
    ASSERT_TRUE(wheel(pin, 5));
    EXPECT_TRUE(spinUntil([&] { return pin->currentZoom() == 125; }, 3000)) << pin->currentZoom();
    EXPECT_EQ(events("pin:zoomIn").last().value("method").toString(), "scroll");

    // The context menu's 100 %.
    ASSERT_TRUE(moveTo(centreOf(pin)) && xdotool({"click", "3"}));
    QMenu* menu = pin->controller()->menuContextual;
    ASSERT_TRUE(spinUntil([&] { return menu->isVisible(); }, 3000));
    QAction* hundred = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "100%") hundred = a;
    ASSERT_TRUE(hundred);
    ASSERT_TRUE(WaitFor::windowSettled(menu));
    ASSERT_TRUE(moveTo(menu->mapToGlobal(menu->actionGeometry(hundred).center())) && xdotool({"click", "1"}));
    EXPECT_TRUE(spinUntil([&] { return pin->size() == natural; }, 3000)) << pin->width();
    EXPECT_EQ(pin->controller()->textZoom->text(), "100%");

    // Ctrl+W with the pin as the key window.
    pin->activateWindow();
    spinUntil([&] { return pin->isActiveWindow(); }, 2000);
    if (!pin->isActiveWindow()) xdotool({"windowfocus", "--sync", QString::number(pin->winId())});
    ASSERT_TRUE(xdotool({"key", "ctrl+w"}));
    EXPECT_TRUE(spinUntil([this] { return app->parts().pins().count() == 0; }, 3000));
    EXPECT_EQ(events("pin:close").size(), 1);
}

TEST_F(PinsX11Test, CopyPutsThePinsPixelsOnTheClipboardAndEditOpensItInTheEditor) {
    const QImage pinned = quadrants(320, 200);
    ASSERT_TRUE(showShot(pinned));
    QAction* menuPin = nullptr;
    for (QAction* a : bar_->findChildren<QAction*>())
        if (a->objectName() == "menuPin:") menuPin = a;
    ASSERT_TRUE(menuPin) << "the File menu has no Pin item";
    menuPin->trigger();
    PinWindowController* pin = openedPin();
    ASSERT_TRUE(pin);
    EXPECT_EQ(events("pin").last().value("method").toString(), "menu");

    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(clickToolbar(pin, pin->controller()->btnCopy));
    ASSERT_TRUE(spinUntil([] {
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        return m && m->hasFormat("image/png");
    }));
    const QImage copied = tooltest::clipboardImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(copied.size(), pinned.size());
    for (QPoint p : {QPoint(10, 10), QPoint(310, 10), QPoint(10, 190), QPoint(310, 190)})
        EXPECT_EQ(copied.pixelColor(p), pinned.pixelColor(p)) << p.x() << "," << p.y();
    EXPECT_EQ(app->parts().pins().count(), 1) << "Copy closed the pin";
    EXPECT_EQ(events("copyImage").last().value("method").toString(), "pin:button");

    // The editor has moved on to another screenshot; Edit brings the pinned one back and closes the pin.
    ASSERT_TRUE(app->capture().loadImage(whiteShot(), false));
    ASSERT_TRUE(clickToolbar(pin, pin->controller()->btnEdit));
    EXPECT_TRUE(spinUntil([this] { return app->parts().pins().count() == 0; }, 3000));
    ASSERT_TRUE(doc().imgSource);
    EXPECT_EQ(doc().imgSource->size(), pinned.size());
    EXPECT_EQ(doc().imgSource->pixelColor(310, 190), pinned.pixelColor(310, 190));
    EXPECT_EQ(doc().metadata.value("mode"), "pin");
    EXPECT_TRUE(spinUntil([&] { return window->isVisible(); }, 3000));
    EXPECT_EQ(events("pin:edit").size(), 1);
    EXPECT_EQ(events("pin:edit").first().value("method").toString(), "pin:button");
}

TEST_F(PinsX11Test, AfterCapturePinCentresOnTheScreenAndAWheelBurstStaysBounded) {
    QScreen* display = QGuiApplication::primaryScreen();
    const QRect screen = display->geometry();
    const auto onScreen = [display](QPoint p) {
        return display->grabWindow(0, p.x(), p.y(), 1, 1).toImage().pixelColor(0, 0);
    };
    moveTo(screen.bottomLeft() + QPoint(5, -5)); // the toolbar stays hidden
    // A window of a known colour behind the pin's corners.
    QWidget behind(nullptr, Qt::Window | Qt::FramelessWindowHint);
    behind.setAutoFillBackground(true);
    behind.setPalette(QPalette(QColor(250, 0, 250)));
    behind.setGeometry(QRect(QPoint(0, 0), QSize(300, 250)).translated(screen.center() - QPoint(150, 125)));
    behind.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&behind));
    ASSERT_TRUE(WaitFor::windowSettled(&behind) && WaitFor::painted(&behind));
    AfterGrab then;
    then.set(AfterGrabAction::Pin);
    app->capture().processCapture(CaptureMode::Fullscreen, QString("menu"), quadrants(200, 150), then);
    PinWindowController* pin = openedPin();
    ASSERT_TRUE(pin);
    EXPECT_LE((pin->frameGeometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_FALSE(window->isVisible());

    // On screen: the image, with its corners rounded off by the window's shape (there is no compositor).
    ASSERT_FALSE(Compositor::running().value_or(true));
    const QPoint inYellow = pin->mapToGlobal(QPoint(150, 110));
    EXPECT_EQ(onScreen(inYellow), QColor(240, 220, 20));
    EXPECT_EQ(onScreen(pin->mapToGlobal(QPoint(0, 0))), QColor(250, 0, 250));
    EXPECT_EQ(onScreen(pin->mapToGlobal(QPoint(199, 149))), QColor(250, 0, 250));
    // Half transparent: over an opaque tint, the window still shows.
    pin->activateWindow();
    spinUntil([&] { return pin->isActiveWindow(); }, 2000);
    ASSERT_TRUE(xdotool({"key", "5"}));
    ASSERT_TRUE(spinUntil([&] { return pin->controller()->transparency() == 50; }, 2000));
    ASSERT_TRUE(WaitFor::painted(pin));
    const QColor half = onScreen(inYellow);
    EXPECT_NEAR(half.red(), (240 + 58) / 2, 3);
    EXPECT_NEAR(half.green(), (220 + 58) / 2, 3);
    EXPECT_NEAR(half.blue(), (20 + 60) / 2, 3);

    // Thirty clicks in a burst: the window grows to its limit and no further.
    ASSERT_TRUE(wheel(pin, 4, 30));
    ASSERT_TRUE(WaitFor::xEventsHandled() && WaitFor::windowSettled(pin));
    EXPECT_GT(pin->width(), screen.width());
    EXPECT_LE(pin->width(), 2 * screen.width());
    EXPECT_LE(pin->height(), 2 * screen.height());
    const QSize top = pin->size();
    ASSERT_TRUE(wheel(pin, 4, 3));
    ASSERT_TRUE(WaitFor::xEventsHandled() && WaitFor::windowSettled(pin));
    EXPECT_EQ(pin->size(), top);
}

TEST_F(PinsX11Test, TheHandleDragsThePinnedImageOutAsAFileToAnotherProgram) {
    const QString template_ = Settings::shared().fileNameTemplate();
    const Choice::SaveFormat format = Settings::shared().saveFormat();
    Settings::shared().setString("pin-drag", "fileNameTemplate");
    Settings::shared().setSaveFormat(Choice::SaveFormat::Png);
    const std::optional<QString> temp = Exporter::tempFolder();
    ASSERT_TRUE(temp);
    for (const QString& f : QDir(*temp).entryList({"pin-drag*"}, QDir::Files))
        QFile::remove(QDir(*temp).filePath(f));
    const QImage pinned = quadrants(240, 160);
    PinWindowController* pin = app->parts().pins().pinImage(pinned, {400, 400});
    // The pin took its name when it was made; the editor then shows another screenshot under another name.
    Settings::shared().setString(template_, "fileNameTemplate");
    Settings::shared().setSaveFormat(format);
    ASSERT_TRUE(pin && QTest::qWaitForWindowExposed(pin));
    ASSERT_TRUE(app->capture().loadImage(whiteShot(), false));
    DropReceiver receiver;
    ASSERT_TRUE(receiver.start(QRect(900, 300, 240, 200))) << "the receiving program did not come up";
    pin->raise();
    moveTo(centreOf(pin));
    CtrlDragOut* handle = pin->controller()->btnDragger;
    ASSERT_TRUE(spinUntil([&] { return handle->isVisible(); }, 3000));
    ASSERT_TRUE(receiver.dragHere(centreOf(handle)));
    const std::optional<DropReceiver::Drop> drop = receiver.dropped();
    ASSERT_TRUE(drop) << "the other program got no drop";
    ASSERT_EQ(drop->urls.size(), 1) << drop->formats.join(' ').toStdString();
    const QUrl url = drop->urls.first();
    ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    EXPECT_EQ(QFileInfo(url.toLocalFile()).fileName(), "pin-drag.png");
    EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), QFileInfo(*temp).absoluteFilePath());
    for (const QImage& got : {QImage(url.toLocalFile(), "PNG"), QImage::fromData(drop->png, "PNG")}) {
        ASSERT_EQ(got.size(), pinned.size());
        for (const QPoint p : {QPoint(10, 10), QPoint(230, 10), QPoint(10, 150), QPoint(230, 150)})
            EXPECT_EQ(got.pixelColor(p), pinned.pixelColor(p)) << p.x() << "," << p.y();
    }
    EXPECT_EQ(app->parts().pins().count(), 1) << "the drag closed the pin";
}

// Twenty pins, each of a new 1920 × 1080 screenshot and made with Ctrl+P in the editor: the process grows
// per pin by its image and the window's pixels on screen (the backing store at the shown size), not by a
// second full-size copy or a scaled one kept beside them.
TEST_F(PinsX11Test, APinCostsItsImageAndItsWindowNotASecondCopy) {
    ASSERT_TRUE(showShot(quadrants(1920, 1080)));
    const double imageMiB = 1920.0 * 1080 * 4 / (1 << 20);
    const auto editorUp = [&] {
        appl->activate(true);
        if (!spinUntil([&] { return window->isVisible() && window->isActiveWindow(); }, 3000))
            xdotool({"windowfocus", "--sync", QString::number(window->winId())});
        return spinUntil([&] { return window->isActiveWindow(); }, 3000);
    };
    const auto pinsShown = [this](int n) {
        const QList<PinWindowController*> pins = app->parts().pins().pins();
        return pins.size() == n && std::all_of(pins.begin(), pins.end(), [](PinWindowController* p) {
                   return p->isVisible() && p->windowHandle() && p->windowHandle()->isExposed();
               });
    };
    // The first pin pays for what every pin shares (the window class, the toolbar's icons and fonts).
    ASSERT_TRUE(xdotool({"key", "ctrl+p"}));
    ASSERT_TRUE(spinUntil([&] { return pinsShown(1); }, 5000)) << "Ctrl+P opened no pin";
    spinFor(300);
    const double before = support::residentMiB();
    constexpr int more = 20;
    for (int i = 2; i <= more + 1; ++i) {
        ASSERT_TRUE(app->capture().loadImage(quadrants(1920, 1080), false));
        ASSERT_TRUE(editorUp()) << "the editor did not come back for pin " << i;
        ASSERT_TRUE(xdotool({"key", "ctrl+p"}));
        ASSERT_TRUE(spinUntil([&] { return pinsShown(i); }, 5000)) << "pin " << i << " did not open";
    }
    spinFor(300);
    const double perPin = (support::residentMiB() - before) / more;
    const PinWindowController* last = app->parts().pins().pins().last();
    const double dpr = last->devicePixelRatioF();
    const double shownMiB = last->width() * dpr * last->height() * dpr * 4 / (1 << 20);
    EXPECT_LT(perPin, imageMiB + shownMiB + 1)
        << "a pin costs " << perPin << " MiB; its image is " << imageMiB << " MiB, its window " << shownMiB;
}

} // namespace
