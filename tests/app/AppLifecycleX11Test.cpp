/*
 * Plays one whole session of the hub and checks its life-cycle events twice: as the running
 * process recorded them, and as a fresh reader of the defaults file finds them after the event
 * loop has ended. The fixture supplies the hub, its window and the launch event; the test then
 * shows, hides and quits in that order, because the checks compare the exact sequence.
 */
#include "app/AppDelegate.h"
#include "app/AppLogic.h"

#include "HubFixture.h"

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

// Keeps the given order and drops types outside the four, so unrelated events in between do not
// disturb the comparisons.
QStringList lifeCycle(const QVariantList& events) {
    static const QStringList kinds{"launch", "show", "hide", "quit"};
    QStringList out;
    for (const QVariant& e : events) {
        const QString type = e.toMap().value("type").toString();
        if (kinds.contains(type)) out << type;
    }
    return out;
}

class AppLifecycle : public hubtest::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        // Saved because the test overwrites the title; TearDown puts it back.
        if (window) title_ = window->windowTitle();
    }
    void TearDown() override {
        if (window) window->setWindowTitle(title_);
        HubTest::TearDown();
    }
    QString title_;
};

TEST_F(AppLifecycle, StartShowHideQuitReachTelemetryInOrderAndSurviveTheQuit) {
    // The hub was made at start, as the program makes it before anything else.
    ASSERT_TRUE(launch.has_value());
    // Lower bound that later separates this run's stored events from older ones in the same list.
    const qint64 launched = launch->value("lec").toLongLong();

    AppDelegate& delegate = app->delegate();
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();

    // A title the events must never carry.
    window->setWindowTitle("Private Document Title 4711");
    appl->activate(true);
    ASSERT_TRUE(spinUntil([&] { return lifeCycle(telemetry.all()).contains("show"); }));
    EXPECT_TRUE(window->isVisible());
    appl->hideApp();
    EXPECT_FALSE(window->isVisible());

    Settings::shared().setCmdQAction(Choice::CmdQAction::Quit);
    // Queued, not called directly: quitting ends a running event loop, and that loop only starts
    // with exec() below.
    QTimer::singleShot(0, window, [this] { appl->confirmQuit("hotkey:Cmd+Q"); });
    EXPECT_EQ(QApplication::exec(), 0);

    EXPECT_EQ(lifeCycle(telemetry.all()), QStringList({"show", "hide", "quit"}));
    QVariantMap quit;
    for (const QVariant& e : telemetry.all())
        if (e.toMap().value("type") == "quit") quit = e.toMap();
    EXPECT_EQ(quit.value("method").toString(), "hotkey:Cmd+Q");

    // What the next launch finds in the user defaults: the launch, then this run's show, hide and quit.
    Defaults next(Defaults::standardFilePath());
    const auto stored = next.arrayForKey("GATelemetry");
    ASSERT_TRUE(stored.has_value());
    ASSERT_FALSE(stored->isEmpty());
    EXPECT_EQ(stored->last().toMap().value("type").toString(), "quit");
    QVariantList sinceLaunch;
    bool launchKept = false;
    for (const QVariant& e : *stored) {
        const qint64 lec = e.toMap().value("lec").toLongLong();
        if (lec == launched && e.toMap().value("type") == "launch") launchKept = true;
        if (lec >= launched) sinceLaunch << e;
    }
    EXPECT_TRUE(launchKept);
    const QStringList kept = lifeCycle(sinceLaunch);
    // Other life-cycle events may lie between the launch and the last three, so only the two ends
    // are pinned.
    ASSERT_GE(kept.size(), 4);
    EXPECT_EQ(kept.first(), "launch");
    EXPECT_EQ(kept.mid(kept.size() - 3), QStringList({"show", "hide", "quit"}));

    const QByteArray all = QJsonDocument::fromVariant(Telemetry::shared().queueSnapshot()).toJson();
    EXPECT_FALSE(all.contains("Private Document Title 4711"));
}

} // namespace
