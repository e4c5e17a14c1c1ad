// Quitting ends the run even when a window refuses to close: the editor window answers a close by hiding.
#include "app/App.h"
#include "app/AppLogic.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Like the editor window when hiding it does not take (no editor registered, full screen).
class RefusesToClose : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Runs the event loop with a shown window that refuses to close; the code exec() returned (7: the quit
// never came through).
int runWithStubbornWindow(const std::function<void()>& quit) {
    RefusesToClose window;
    window.resize(200, 100);
    window.show();
    // The window is the timers' context: a stray one must not end a later test's event loop.
    QTimer::singleShot(0, &window, quit);
    QTimer::singleShot(5000, &window, [] { QCoreApplication::exit(7); });
    return QApplication::exec();
}

TEST(Quit, QuitCommandEndsTheRunWhileTheEditorWindowIsShown) {
    App app;
    EXPECT_EQ(runWithStubbornWindow([&app] { app.logic().terminate(); }), 0);
}

TEST(Quit, TerminationSignalEndsTheRunWhileTheEditorWindowIsShown) {
    TerminationSignals::quitApplicationOnSignal();
    EXPECT_EQ(runWithStubbornWindow([] { ::raise(SIGTERM); }), 0);
}

} // namespace
