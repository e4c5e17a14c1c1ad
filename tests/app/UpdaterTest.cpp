// The version check against a server on 127.0.0.1: when it asks, what it asks, and what a reply stores.
#include "preferences/Updater.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "platform/Defaults.h"

#include "support/ManualTimerSource.h"
#include "support/SpinUntil.h"
#include "support/TestHttpServer.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the Updater with a local HTTP server in place of the web service and a clock that moves
// only when a test advances it. Settings sit on a Defaults file in a temporary directory,
// Telemetry sits on both, and make() hands them to an Updater. The scheduling tests advance the
// clock and then wait in real time for the network, while the reply tests pass a body straight to
// handleVersionInfo(). Results are read from the stored settings, the signals and the telemetry
// queue.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server has to run before its address goes into the settings below.
        ASSERT_TRUE(server.start());
        defaults = std::make_unique<Defaults>(dir.filePath("defaults.json"), 0);
        settings = std::make_unique<Settings>(*defaults);
        telemetry = std::make_unique<Telemetry>(*settings, *defaults);
        settings->setString(server.url(), "webServiceBaseURL");
        // The handler reads the reply member at the time of each request. Its default "{}" is
        // readable but names no version.
        server.on("GET", "/api/version.json",
                  [this](const TestHttpServer::Request&) { return TestHttpServer::Response(200, reply); });
    }
    // The caller owns the Updater. As a local of the test body it is destroyed before the
    // settings, telemetry and clock it was given.
    std::unique_ptr<Updater> make(Updater::Config config = {}) {
        return std::make_unique<Updater>(config, *settings, *telemetry, clock);
    }
    // Picks the messages of the queued "oops" events, in queue order, and passes over other event
    // types.
    QStringList oopses() const {
        QStringList out;
        for (const QVariant& v : telemetry->queueSnapshot())
            if (v.toMap().value("type") == "oops") out << v.toMap().value("message").toString();
        return out;
    }

    // Members are destroyed in reverse order, so telemetry goes before the settings and defaults
    // it was built on, and the directory goes last.
    QTemporaryDir dir;
    TestHttpServer server;
    QByteArray reply = "{}";
    ManualTimerSource clock;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Telemetry> telemetry;
};

TEST_F(UpdaterTest, AsksOnceAfterTheDelayAndNotAgainWithinThePeriod) {
    // The uid and the counter are set to known values because both come back in the request's
    // query, checked below.
    settings->setUid("k2x9a-1f");
    settings->setLocalEventCounter(42);
    auto updater = make();
    QSignalSpy received(updater.get(), &Updater::announcementReceived);

    // Activations at launch: the period since 0 has long passed; many activations, one request.
    for (int i = 0; i < 3; ++i)
        updater->scheduleCheck();
    // 299 s and then 1 s more test both sides of the 300 s delay.
    clock.advance(299);
    EXPECT_EQ(updater->lastVersionCheck(), 0) << "nothing goes out before the 300 s delay";
    clock.advance(1);
    ASSERT_TRUE(server.waitForRequests(1));
    // The server sees the request before the client has handled the answer, so the reply needs a
    // wait of its own.
    ASSERT_TRUE(spinUntil([&] { return received.count() == 1; })) << "the reply was not handled";
    EXPECT_EQ(updater->lastVersionCheck(), qint64(clock.now())) << "stamped when the request went out";

    const TestHttpServer::Request request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/version.json");
    ASSERT_EQ(request.query.size(), 1);
    EXPECT_EQ(request.query.first().first, "anticache");
    // One to four base-36 characters come first, then U and the uid, with B where "k2x9a-1f" has
    // its dash, then L and the event counter 42.
    EXPECT_TRUE(
        QRegularExpression("^[0-9a-z]{1,4}Uk2x9aB1fL42$").match(request.query.first().second).hasMatch())
        << request.query.first().second.toStdString();
    // "Glimra <version code> Linux <system version> <locale>"
    EXPECT_TRUE(
        QRegularExpression("^Glimra \\d+ Linux [0-9.]+ \\S+$").match(request.header("User-Agent")).hasMatch())
        << request.header("User-Agent").toStdString();

    // Less than three days later: nothing is even scheduled.
    clock.advance(259200 - 300);
    // 258900 s have passed since the request, 300 s short of the three days (259200 s).
    updater->scheduleCheck();
    EXPECT_EQ(clock.pending(), 0);
    // More than three days after the request: one more, 300 s later.
    clock.advance(301);
    // Now 259201 s have passed, one second over the period, so both calls find a check due. The
    // first timer to fire stamps the time, which stops the other.
    updater->scheduleCheck();
    updater->scheduleCheck();
    clock.advance(300);
    ASSERT_TRUE(server.waitForRequests(2));
    // The second and third timer found the period not over: no request of theirs is on its way.
    EXPECT_EQ(clock.pending(), 0);
    ASSERT_TRUE(spinUntil([&] { return received.count() == 2; })) << "the second reply was not handled";
    EXPECT_EQ(server.requestCount(), 2);
    QNetworkAccessManager().clearConnectionCache();
}

TEST_F(UpdaterTest, EachLaunchChecksAtItsTimerAndNeverWithoutAWebService) {
    // lastVersionCheck is not kept: a second launch asks at once from its launch timer.
    for (int launch = 1; launch <= 2; ++launch) {
        auto updater = make();
        // Called directly with the clock standing still, so the launch check does not wait for the
        // 300 s delay.
        updater->timerCheckVersion();
        // The server counts over both launches: the second pass needs a total of 2, which the
        // first launch's request alone cannot meet.
        ASSERT_TRUE(server.waitForRequests(launch)) << "launch " << launch;
    }
    settings->setString(QString(), "webServiceBaseURL");
    auto off = make();
    off->timerCheckVersion();
    off->scheduleCheck();
    // Moves past the delay so that a check scheduled by the line above would have fired. The stamp
    // is set when a request goes out, so 0 means that none did.
    clock.advance(300);
    EXPECT_EQ(off->lastVersionCheck(), 0) << "a check went out without a web service";
    EXPECT_FALSE(off->canAutoupdate());
}

// What a reply stores and what canAutoupdate() then answers.
TEST_F(UpdaterTest, RepliesStoreTheNewestReleaseAndDecideTheUpdate) {
    const QString base = server.url("/");
    // The fields up to body are the input: the running program and the reply. The remaining ones
    // are what the settings hold afterwards and what canAutoupdate() answers.
    struct Case {
        const char* name;
        bool beta;
        qint64 runningBuild;
        const char* runningVersion;
        QString body;
        qint64 code, build;
        QString package;
        bool can;
    };
    const QString pkg = base + "pkg/Glimra-120.tar";
    // Builds decide when the reply has a usable one: 120 against 120 is no update, although 1.4.2
    // is above 0.1.0. With "abc" the stored build is 0 and versions decide: 10402 against 10401 is
    // an update. A package that is refused for its host or length is stored all the same, only
    // canAutoupdate() says no.
    const QList<Case> cases{
        {"newer build", false, 110, "1.0.0",
         R"({"latestVersion":"1.4.2","build":"120","package":")" + pkg + R"(","link":"https://x.org/n"})",
         10402, 120, pkg, true},
        {"same build, lower version text", false, 120, "0.1.0",
         R"({"latestVersion":"1.4.2","build":"120","package":")" + pkg + R"("})", 10402, 120, pkg, false},
        {"build not a number: versions decide", false, 500, "1.4.1",
         R"({"latestVersion":"1.4.2","build":"abc","package":")" + pkg + R"("})", 10402, 0, pkg, true},
        {"no build, same version", false, 1, "1.4.2",
         R"({"latestVersion":"1.4.2","package":")" + pkg + R"("})", 10402, 0, pkg, false},
        {"package on another host", false, 1, "1.0.0",
         R"({"latestVersion":"9.0.0","build":"999","package":"https://elsewhere.example/p.tar"})", 90000, 999,
         "https://elsewhere.example/p.tar", false},
        {"package too short", false, 1, "1.0.0",
         R"({"latestVersion":"9.0.0","build":"999","package":"http://a/"})", 90000, 999, "http://a/", false},
        {"nothing known", false, 1, "1.0.0", "{}", 0, 0, "", false},
        {"beta: only the beta keys, code 0", true, 5, "1.0.0",
         R"({"latestVersion":"9.0.0","build":"999","package":"x","betaBuild":"7","betaPackage":")" + pkg +
             R"("})",
         0, 7, pkg, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Updater::Config config;
        config.isBeta = c.beta;
        config.runningBuild = c.runningBuild;
        config.runningVersion = c.runningVersion;
        // The cases share one Settings object. A code that no case expects shows that the reply
        // overwrites it, even where the result is 0.
        settings->setLatestVersionCode(12345);
        auto updater = make(config);
        QSignalSpy found(updater.get(), &Updater::newVersionFound);
        QSignalSpy reveal(updater.get(), &Updater::revealUpdateButtons);
        updater->handleVersionInfo(c.body.toUtf8());
        EXPECT_EQ(settings->latestVersionCode(), c.code);
        EXPECT_EQ(settings->latestBuild(), c.build);
        EXPECT_EQ(settings->latestVersionPackageUrl(), c.package);
        EXPECT_EQ(updater->canAutoupdate(), c.can);
        // A release reply reports the version; a beta reply reveals the entries without an event.
        EXPECT_EQ(found.count(), !c.beta && c.can ? 1 : 0);
        EXPECT_EQ(reveal.count(), c.beta && c.can ? 1 : 0);
    }
}

TEST_F(UpdaterTest, AnUnreadableReplyIsReportedAndChangesNothing) {
    auto updater = make();
    // A good reply first, so that there are stored values (20000 and 3) for the bad ones to leave
    // alone.
    updater->handleVersionInfo(QByteArray(R"({"latestVersion":"2.0.0","build":"3"})"));
    // Created after the good reply, so it counts only what the two bad ones emit.
    QSignalSpy received(updater.get(), &Updater::announcementReceived);
    updater->handleVersionInfo(QByteArray("<html>502 Bad Gateway</html>"));
    updater->handleVersionInfo(std::nullopt);
    EXPECT_EQ(settings->latestVersionCode(), 20000);
    EXPECT_EQ(settings->latestBuild(), 3);
    // Comparing the whole list asks for exactly one report from the two bad replies together.
    EXPECT_EQ(oopses(), QStringList{"Can't read version data"});
    EXPECT_EQ(received.count(), 0);
}

TEST(UpdaterVersionCode, DottedTextsAndDecimalIntegers) {
    // The code is major × 10000 + minor × 100 + patch, so 1.2.3 gives 10203, and a fourth part is
    // ignored. An unreadable major counts as 1, an unreadable minor as 0. Parts are not limited to
    // two digits: 1.100.0 gives 20000, the same as 2.0.0. Signs are read too: +1.-1.0 gives 10000
    // - 100 = 9900.
    const QList<std::pair<const char*, qint64>> codes{
        {"1.2.3", 10203}, {"0.0.0", 0},     {"99.0.0", 990000}, {"1.2.3.4", 10203},
        {"x.2.3", 10203}, {"1.a.3", 10003}, {"1.100.0", 20000}, {"+1.-1.0", 9900},
    };
    for (const auto& [text, code] : codes)
        EXPECT_EQ(Updater::versionCode(text), code) << text;
    // The whole text has to be an optional sign and decimal digits; a space, a point or a hex
    // prefix gives no value. The largest qint64 still passes, and one more gives nullopt instead
    // of wrapping round.
    const QList<std::pair<const char*, std::optional<qint64>>> integers{
        {"120", 120},
        {"+7", 7},
        {"-3", -3},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"1.0", std::nullopt},
        {" 1", std::nullopt},
        {"0x10", std::nullopt},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", std::nullopt},
    };
    for (const auto& [text, value] : integers)
        EXPECT_EQ(Updater::decimalInteger(text), value) << text;
}

} // namespace
