#include "app/AppDelegate.h"
#include "app/AppLogic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "platform/Defaults.h"
#include "support/SpinUntil.h"

#include <QApplication>
#include <QJsonDocument>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QStringList lifeCycle(const QVariantList& events) {
    static const QStringList kinds{"launch", "show", "hide", "quit"};
    QStringList out;
    for (const QVariant& e : events) {
        const QString type = e.toMap().value("type").toString();
        if (kinds.contains(type)) out << type;
    }
    return out;
}

TEST(AppLifecycle, StartShowHideQuitReachTelemetryInOrderAndSurviveTheQuit) {
    AppDelegate& delegate = AppDelegate::shared();
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();

    QWidget window;
    window.setWindowTitle("Private Document Title 4711");
    window.resize(300, 200);
    AppLogic& appl = AppLogic::shared();
    appl.winMain = &window;
    appl.activate(true);
    ASSERT_TRUE(spinUntil([] { return lifeCycle(Telemetry::shared().queueSnapshot()).contains("show"); }));
    EXPECT_TRUE(window.isVisible());
    appl.hideApp();
    EXPECT_FALSE(window.isVisible());

    Settings::shared().setCmdQAction("quit");
    QTimer::singleShot(0, [] { AppLogic::shared().confirmQuit("hotkey:Cmd+Q"); });
    EXPECT_EQ(QApplication::exec(), 0);

    const QVariantList queue = Telemetry::shared().queueSnapshot();
    EXPECT_EQ(lifeCycle(queue), QStringList({"launch", "show", "hide", "quit"}));
    QVariantMap quit;
    for (const QVariant& e : queue)
        if (e.toMap().value("type") == "quit") quit = e.toMap();
    EXPECT_EQ(quit.value("method").toString(), "hotkey:Cmd+Q");

    // What the next launch finds in the user defaults.
    Defaults next(Defaults::standardFilePath());
    const auto stored = next.arrayForKey("GATelemetry");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(lifeCycle(*stored), QStringList({"launch", "show", "hide", "quit"}));
    EXPECT_EQ(stored->last().toMap().value("type").toString(), "quit");

    const QByteArray all = QJsonDocument::fromVariant(queue).toJson();
    EXPECT_FALSE(all.contains("Private Document Title 4711"));
}

} // namespace
