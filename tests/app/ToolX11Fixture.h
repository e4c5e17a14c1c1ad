#pragma once
// Drawing tools on a real X server, used as a user uses them: the real pointer and keyboard (xdotool), the
// editor window of the hub showing a small screenshot, and the compiled image read back from the clipboard
// by another process (xclip).
#include "HubFixture.h"

#include "app/AppMenu.h"
#include "app/CaptureCommands.h"
#include "editor/Framer.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "ui/CtrlToolbar.h"
#include "ui/CtrlTooltippedSegments.h"

#include "support/SpinUntil.h"
#include "support/WaitFor.h"
#include "support/XInput.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QTest>

#include <vector>

namespace tooltest {

inline bool xdotool(const QStringList& args) {
    return xinput::run(args);
}

inline QStringList at(QPoint p) {
    return {QString::number(p.x()), QString::number(p.y())};
}

// --sync waits for the pointer to move: it must not already be there.
// The pointer comes to p from beside it. Qt takes the move that brings the pointer into a window it has not
// been in yet as the window's enter alone: the window has sent the enter before the last move is made.
inline bool moveTo(QPoint p) {
    return xdotool(QStringList{"mousemove", "--sync"} + at(p + QPoint(3, 3))) && WaitFor::xEventsHandled() &&
           xdotool(QStringList{"mousemove", "--sync"} + at(p));
}

inline QImage clipboardImage() {
    // A copy may land a moment after the key that asked for it.
    spinUntil([] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && (data->hasImage() || data->hasFormat("image/png"));
    }, 5000);
    QProcess xclip;
    xclip.start("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/png", "-o"});
    if (!xclip.waitForStarted(5000)) return {};
    // The clipboard owner is this process: keep its event loop turning while xclip asks.
    spinUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000);
    return QImage::fromData(xclip.readAllStandardOutput(), "PNG");
}

class ToolX11Test : public hubtest::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        bar_ = app->menu().attach(window); // the Edit menu's keys
    }
    void TearDown() override {
        window->layout()->setMenuBar(nullptr);
        delete bar_;
        HubTest::TearDown();
    }

    // Loads the screenshot and shows the window, 1040 × 700 (wide enough for every tool beside the drag
    // handle). The window manager may keep the focus where an earlier test of the process left it; the real
    // clicks of the test on the tool strip and the canvas bring it here, as they would for a user.
    bool showShot(const QImage& shot) {
        if (!app->capture().loadImage(shot, false)) return false;
        // An earlier test of the process may have left the window hidden, full screen or large.
        const QVariant shownBefore = telemetry.last("show").value_or(QVariantMap()).value("evtid");
        appl->activate(true);
        window->showNormal();
        window->resize(1040, 700);
        window->move(20, 40);
        window->show();
        if (!QTest::qWaitForWindowExposed(window)) return false;
        window->raise();
        window->activateWindow();
        spinUntil([&] { return window->isActiveWindow(); }, 1000);
        if (!window->isActiveWindow()) {
            // The keyboard focus as a click on the window gives it, for the tests that type.
            xdotool({"windowfocus", "--sync", QString::number(window->winId())});
            spinUntil([&] { return window->isActiveWindow(); }, 2000);
        }
        // The activation's last step centres the window and says "show".
        if (const auto ended = WaitFor::condition(
                [&] { return telemetry.last("show").value_or(QVariantMap()).value("evtid") != shownBefore; },
                "the activation to end");
            !ended) {
            ADD_FAILURE() << ended.message();
            return false;
        }
        // The hub fits and centres the window to the capture once it is shown; the window manager may place
        // it a little later still. The tests map points to the screen from here on, so wait for it to rest.
        testing::AssertionResult rests = testing::AssertionFailure();
        for (int attempt = 0; attempt < 5; ++attempt) {
            window->resize(1040, 700);
            if (!spinUntil([&] { return window->width() == 1040; }, 3000)) return false;
            rests = WaitFor::windowSettled(window);
            // A configure of the fit still on its way may have undone the size, or the window manager kept
            // the size it had while the widget thinks it has the new one: ask again through another size.
            if (!rests || window->size() != QSize(1040, 700)) {
                window->resize(1040, 699);
                continue;
            }
            // The focus the activation's last step gives, where the window manager lets it go (else the
            // test's first click brings it).
            spinUntil([&] { return window->isActiveWindow(); }, 1000);
            return WaitFor::painted(window);
        }
        ADD_FAILURE() << "the window does not keep 1040 x 700: " << rests.message();
        return false;
    }
    static QImage whiteShot() {
        QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::white);
        return shot;
    }

    // The screen position over an image point of the canvas.
    QPoint screenAt(QPointF image) const {
        const Framer& f = session->framer;
        const QPointF c = f.imageToView(image);
        const double d = f.dpr.get();
        ShotView* view = window->viewController->shotView;
        return view->mapToGlobal(QPointF((c.x() + 1) / d, view->height() - c.y() / d)).toPoint();
    }

    // A real click on the tool-strip button with that title; true once a tool is armed. The strip lays its
    // buttons out again when the window has its size, and a window the manager has just focused may miss
    // the first click: try again.
    bool armTool(const QString& title) {
        QAbstractButton* button = nullptr;
        for (QAbstractButton* b : window->toolbarInstruments->toolButtons())
            if (b->property("toolTitle").toString() == title) button = b;
        if (!button || !spinUntil([&] { return button->isVisible(); }, 3000)) return false;
        for (int attempt = 0; attempt < 3 && doc().objects.createOnClick.isEmpty(); ++attempt) {
            if (!moveTo(button->mapToGlobal(button->rect().center())) || !xdotool({"click", "1"})) return false;
            spinUntil([&] { return doc().objects.createOnClick != ""; }, 1500);
        }
        return !doc().objects.createOnClick.isEmpty();
    }

    // Presses at the first image point, moves through the others and releases.
    void dragThrough(const std::vector<QPointF>& path) {
        moveTo(screenAt(path.front()));
        EXPECT_TRUE(WaitFor::xEventsHandled());
        xdotool({"mousedown", "1"});
        EXPECT_TRUE(WaitFor::xEventsHandled());
        for (size_t i = 1; i < path.size(); ++i) {
            xdotool(QStringList{"mousemove", "--sync"} + at(screenAt(path[i])));
            EXPECT_TRUE(WaitFor::xEventsHandled());
        }
        xdotool({"mouseup", "1"});
        EXPECT_TRUE(WaitFor::xEventsHandled());
    }
    // A drag in five steps.
    void dragOnCanvas(QPointF from, QPointF to) {
        std::vector<QPointF> path;
        for (int i = 0; i <= 5; ++i) path.push_back(from + (to - from) * i / 5.0);
        dragThrough(path);
    }
    void clickOnCanvas(QPointF image) {
        moveTo(screenAt(image));
        EXPECT_TRUE(WaitFor::xEventsHandled());
        xdotool({"click", "1"});
        EXPECT_TRUE(WaitFor::xEventsHandled());
    }

    // A real click on the Copy button (no keyboard focus needed), and the image another process reads from
    // the clipboard; null when the copy put no image there.
    QImage copy() {
        EXPECT_TRUE(WaitFor::painted(window));
        CtrlTooltippedSegments* bar = window->scExportButtons;
        int segment = -1;
        for (int i = 0; i < window->exportIcons.size(); ++i)
            if (window->exportIcons[i].toLower().contains("copy")) segment = i;
        if (segment < 0) return {};
        QGuiApplication::clipboard()->clear();
        const auto copied = [] {
            const QMimeData* m = QGuiApplication::clipboard()->mimeData();
            return m && m->hasFormat("image/png");
        };
        // A click that the window manager took to give the window the focus copies nothing: click again,
        // as a user would.
        bool done = false;
        for (int attempt = 0; attempt < 2 && !done; ++attempt) {
            if (!moveTo(bar->mapToGlobal(bar->rectForSegment(segment).center())) || !xdotool({"click", "1"}))
                return {};
            done = spinUntil(copied, 4000);
        }
        if (!done) return {};
        return clipboardImage().convertToFormat(QImage::Format_ARGB32);
    }

    // Arms the tool, drags from one image point to another, and copies once the object is there.
    QImage drawAndCopy(const QString& title, QPointF from, QPointF to) {
        if (!armTool(title)) {
            ADD_FAILURE() << "the tool button " << title.toStdString() << " armed nothing";
            return {};
        }
        dragOnCanvas(from, to);
        // A press that the window manager took to focus the window draws nothing: drag again, as a user would.
        if (!spinUntil([&] { return doc().objects.objects.size() == 1; }, 2000) && doc().objects.objects.empty() &&
            !doc().objects.createOnClick.isEmpty())
            dragOnCanvas(from, to);
        if (!spinUntil([&] { return doc().objects.objects.size() == 1; })) {
            ADD_FAILURE() << "the drag drew " << doc().objects.objects.size() << " objects";
            return {};
        }
        const QImage copied = copy();
        if (copied.isNull()) ADD_FAILURE() << "Copy put no image on the clipboard";
        return copied;
    }

    QMenuBar* bar_ = nullptr;
};

} // namespace tooltest
