#pragma once
// The real editor window (offscreen) over a document of its own, with a screenshot loaded the way the
// program's loader does it, and Qt mouse and key events sent to its canvas view the way the platform
// delivers them.
#include "document/TestShape.h"
#include "editor/EditorFixture.h"

#include "core/Settings.h"
#include "document/Document.h"
#include "document/ObjectHandlers.h"
#include "editor/MainWindowController.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "render/Transaction.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <memory>

// Installs a screenshot through the window's own loader, the one the hub's loader calls.
inline bool loadScreenshot(MainWindowController& win, const QImage& image, bool soft = false) {
    return win.loadImage(image, soft);
}

// The widget position over an image point of a window's canvas (the pointer's canvas x is one pixel left
// of the view's).
inline QPointF widgetAt(MainWindowController& win, QPointF image) {
    const Framer& f = win.session().framer;
    const QPointF c = f.imageToView(image);
    const double d = f.dpr.get();
    return QPointF((c.x() + 1) / d, win.viewController->shotView->height() - c.y() / d);
}

class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestShapes();
        win = std::make_unique<MainWindowController>(doc);
        useClock(win->session(), clock);
        win->resize(1000, 700);
        win->show();
        QApplication::processEvents();
        view = win->viewController->shotView;
    }
    void TearDown() override { win.reset(); }

    void load(int w = 400, int h = 300) {
        ASSERT_TRUE(loadScreenshot(*win, fixtureImage(w, h)));
        QApplication::processEvents();
    }

    EditorSession& session() { return win->session(); }
    Framer& framer() { return win->session().framer; }
    QPointF imageAt(QPointF canvas) const { return win->session().framer.viewToImage(canvas); }

    QPointF at(QPointF image) const { return widgetAt(*win, image); }
    QPointF global(QPointF local) const { return view->mapToGlobal(local); }

    void sendAt(QEvent::Type type, QPointF widget, Qt::MouseButton button, Qt::MouseButtons buttons,
                Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent e(type, widget, global(widget), button, buttons, mods);
        QApplication::sendEvent(view, &e);
    }
    void send(QEvent::Type type, QPointF image, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
        sendAt(type, at(image), button, buttons, mods);
    }
    // A drag between the screen positions of two image points as they lie when it starts.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = Qt::NoModifier,
              Qt::MouseButton button = Qt::LeftButton, int steps = 4) {
        const QPointF a = at(from), b = at(to);
        sendAt(QEvent::MouseButtonPress, a, button, button, mods);
        for (int i = 1; i <= steps; ++i)
            sendAt(QEvent::MouseMove, a + (b - a) * i / steps, Qt::NoButton, button, mods);
        sendAt(QEvent::MouseButtonRelease, b, button, Qt::NoButton, mods);
    }
    void click(QPointF image, Qt::KeyboardModifiers mods = Qt::NoModifier) { drag(image, image, mods, Qt::LeftButton, 1); }
    void key(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
        QKeyEvent down(QEvent::KeyPress, qtKey, mods, text);
        QApplication::sendEvent(win.get(), &down);
        QKeyEvent up(QEvent::KeyRelease, qtKey, mods, text);
        QApplication::sendEvent(win.get(), &up);
    }

    // The objects list as the document stores it.
    QString json() const { return doc.objects.encodeObjectList(); }
    ObjectHandlers& objects() { return doc.objects; }

    // Declared first: the window's timers are cancelled on it when the window goes, and the document
    // outlives the window that shows it.
    ManualTimerSource clock;
    Document doc;
    std::unique_ptr<MainWindowController> win;
    ShotView* view = nullptr;
};
