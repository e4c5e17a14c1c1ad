#include "app/AppDelegate.h"

#include "HubFixture.h"

#include "core/Telemetry.h"
#include "platform/Defaults.h"

#include <gtest/gtest.h>

namespace {

// The queue empty, as a launch finds it when nothing was kept; what was in it comes back afterwards, with
// what the test added behind it.
class EmptyQueue {
public:
    EmptyQueue() : kept_(Telemetry::shared().queueSnapshot()) { replace({}); }
    ~EmptyQueue() { replace(kept_ + Telemetry::shared().queueSnapshot()); }
    EmptyQueue(const EmptyQueue&) = delete;
    EmptyQueue& operator=(const EmptyQueue&) = delete;

private:
    // Through the user defaults, the way the queue comes back at launch.
    static void replace(const QVariantList& queue) {
        Defaults::standard().setArray(queue, Telemetry::storeKey);
        Telemetry::shared().restoreQueue();
    }
    QVariantList kept_;
};

TEST(AppDelegateLinks, BrokenLinksAreReportedAndOtherSchemesIgnored) {
    App app;
    const hubtest::TelemetryWindow telemetry;
    const auto events = [&](const QString& type) { return telemetry.events(type); };
    AppDelegate& d = app.delegate();
    d.handleArguments({"https://example.com/?a=1"});
    EXPECT_TRUE(events("oops").isEmpty());

    d.handleGetURLEvent("glimra://x?v=%zz");
    d.handleGetURLEvent("");
    const QList<QVariantMap> oops = events("oops");
    ASSERT_EQ(oops.size(), 2);
    EXPECT_EQ(oops[0].value("function").toString(), "handleGetURLEvent(_:withReplyEvent:)");
    EXPECT_EQ(oops[0].value("message").toString(), "Invalid url: glimra://x");
    EXPECT_EQ(oops[1].value("message").toString(), "Failed to get urlString");
}

TEST(AppDelegateActivation, ActiveAndInactiveJoinOnlyAfterOtherEvents) {
    App app; // made first: its launch event is not part of the queue under test
    const EmptyQueue empty;
    ASSERT_TRUE(Telemetry::shared().queueSnapshot().isEmpty());
    const auto events = [](const QString& type) {
        QList<QVariantMap> out;
        for (const QVariant& e : Telemetry::shared().queueSnapshot())
            if (e.toMap().value("type").toString() == type) out << e.toMap();
        return out;
    };
    AppDelegate& d = app.delegate();
    d.reportActivation(true); // empty queue: nothing
    EXPECT_TRUE(Telemetry::shared().queueSnapshot().isEmpty());
    Telemetry::shared().event("show");
    d.reportActivation(true); // right after "show": nothing
    EXPECT_TRUE(events("active").isEmpty());
    Telemetry::shared().event("copyImage");
    d.reportActivation(false);
    d.reportActivation(true);
    EXPECT_EQ(events("inactive").size(), 1);
    EXPECT_EQ(events("active").size(), 1);
}

TEST(AppDelegateTermination, StoresTheQueueWithQuitLast) {
    App app; // made first: its launch event is not part of the queue under test
    const EmptyQueue empty;
    Telemetry::shared().preset("quit", {{"method", "menu"}});
    Telemetry::shared().event("launch");
    app.delegate().applicationWillTerminate();
    // What the next launch restores.
    Defaults file(Defaults::standardFilePath());
    const QVariantList queue = file.arrayForKey("GATelemetry").value_or(QVariantList());
    ASSERT_EQ(queue.size(), 2);
    EXPECT_EQ(queue.last().toMap().value("type").toString(), "quit");
    EXPECT_EQ(queue.last().toMap().value("method").toString(), "menu");
}

} // namespace
