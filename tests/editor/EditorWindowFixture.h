#pragma once
// The real editor window (offscreen) with a screenshot loaded, and Qt mouse and key events sent to its
// canvas view the way the platform delivers them.
#include "document/TestShape.h"
#include "editor/EditorFixture.h"

#include "document/ObjectHandlers.h"
#include "editor/MainWindowController.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <memory>

class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        useEditorClock();
        registerTestShapes();
        win = std::make_unique<MainWindowController>();
        win->resize(1000, 700);
        win->show();
        QApplication::processEvents();
        view = win->viewController->shotView;
    }
    void load(int w = 400, int h = 300) {
        ASSERT_TRUE(win->viewController->loadImage(fixtureImage(w, h), false));
        QApplication::processEvents();
    }

    // The widget position over an image point (the pointer's canvas x is one pixel left of the view's).
    QPointF at(QPointF image) const {
        const Framer& f = Framer::shared();
        const QPointF c = f.imageToView(image);
        const double d = f.dpr.get();
        return QPointF((c.x() + 1) / d, view->height() - c.y() / d);
    }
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
    QString json() const { return ObjectHandlers::shared().encodeObjectList(); }
    ObjectHandlers& objects() { return ObjectHandlers::shared(); }

    std::unique_ptr<MainWindowController> win;
    ShotView* view = nullptr;
};
