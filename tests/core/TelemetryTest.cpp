/*
 * Follows telemetry events from creation through the queue to a local HTTP server, and back into
 * the queue or the stored defaults when delivery fails. The fixture builds Defaults, Settings and
 * Telemetry over one file in a temporary folder, so a second launch() plays a restart of the
 * program. Sending is asynchronous: a test waits until the server has the request and then until
 * the flush is settled before it reads the queue. The home folder belongs to the process, so the
 * test of a mixed-case home runs this binary again as a child with its own HOME.
 */
#include "core/Telemetry.h"

#include "app/DeepLink.h"

#include "core/Settings.h"
#include "core/Str.h"
#include "platform/Defaults.h"
#include "support/SpinUntil.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <tuple>

namespace {

class TelemetryTest : public ::testing::Test {
protected:
    // A fresh launch over the same user-defaults file: what the previous one stored is what it finds.
    void launch(const QVariantMap& entries = {}) {
        // Dependents go first: Telemetry is built on references to Settings and Defaults, and
        // Settings on one to Defaults.
        telemetry.reset();
        settings.reset();
        defaults.reset();
        defaults = std::make_unique<Defaults>(dir.filePath("defaults.json"), 0);
        // The entries have to be in place before Settings and Telemetry are built, so that their
        // constructors find them as if an earlier run had left them.
        for (auto it = entries.begin(); it != entries.end(); ++it)
            defaults->setObject(it.value(), it.key());
        settings = std::make_unique<Settings>(*defaults);
        telemetry = std::make_unique<Telemetry>(*settings, *defaults);
    }
    void SetUp() override { launch(); }

    void queue(int n, const QString& prefix = "e") {
        for (int i = 0; i < n; ++i)
            telemetry->event(prefix + QString::number(i));
    }
    // Needs at least one queued event, since last() on an empty list is undefined.
    QVariantMap last() const { return telemetry->queueSnapshot().last().toMap(); }
    QStringList types() const {
        QStringList out;
        for (const QVariant& e : telemetry->queueSnapshot())
            out << e.toMap().value("type").toString();
        return out;
    }
    // nullopt means that no list is stored, which differs from a stored empty list, the state
    // after everything was sent.
    std::optional<QVariantList> stored() const { return defaults->arrayForKey("GATelemetry"); }
    // The address takes effect for the next send, so a test can fill the queue first and name the
    // server later.
    void useServer(const TestHttpServer& server) { settings->setString(server.url(), "webServiceBaseURL"); }
    bool settled() const { return !telemetry->flushingInProgress(); }

    // Declared first and so destroyed last: the folder is removed only after the objects that use
    // the file in it are gone.
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Telemetry> telemetry;
};

// A telemetry endpoint that answers with a chosen status and keeps each batch it got.
struct Endpoint {
    Endpoint() {
        // The handler captures this, so an Endpoint has to stay where it was built. Status and
        // delay are read for each request, so a change made by a test applies from the next answer
        // on.
        server.on("POST", "/telemetry.php", [this](const TestHttpServer::Request&) {
            return TestHttpServer::Response(status.load(), "ok", "text/plain", delayMs.load());
        });
    }
    QList<QJsonArray> batches() const {
        QList<QJsonArray> out;
        // A body that is not a JSON array gives an empty batch, which the size checks in the tests
        // would catch.
        for (const auto& r : server.requests())
            out << QJsonDocument::fromJson(r.body).array();
        return out;
    }
    TestHttpServer server;
    std::atomic<int> status{200};
    std::atomic<int> delayMs{0};
};

// Port 0 makes the system pick a free port. Once the probe is closed nobody listens there, so a
// connection is refused at once and needs no timeout.
int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

TEST_F(TelemetryTest, EventCarriesTheClientKeysOverTheCallers) {
    QObject editor;
    telemetry->setContextProvider(&editor, [] { return Telemetry::Context{0.75, 1.5}; });
    // An event carries the counter as it was before the event and then moves it on: 41 goes into
    // "lec" and 42 into the settings.
    settings->setLocalEventCounter(41);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // type, sid and ts belong to the client and replace what the caller passed; method is not one
    // of its keys and comes through.
    telemetry->event("lib:show", {{"type", "bogus"}, {"sid", "mine"}, {"ts", 1}, {"method", "menu"}});
    const QVariantMap e = last();

    EXPECT_EQ(e["type"], "lib:show");
    EXPECT_EQ(e["method"], "menu");
    EXPECT_EQ(e["sid"], telemetry->sid());
    EXPECT_EQ(e["zoom"].toDouble(), 0.75);
    EXPECT_EQ(e["dpr"].toDouble(), 1.5);
    EXPECT_EQ(e["beta"], false);
    EXPECT_EQ(e["dev"], false);
    EXPECT_EQ(e["lec"].toLongLong(), 41);
    EXPECT_EQ(settings->localEventCounter(), 42);
    EXPECT_EQ(e["uid"], telemetry->uid());
    EXPECT_EQ(e["lid"], telemetry->lid());
    EXPECT_EQ(e["vc"].toLongLong(), telemetry->vc());
    const qint64 ts = e["ts"].toLongLong();
    EXPECT_GE(ts, before);
    EXPECT_LE(ts, QDateTime::currentMSecsSinceEpoch());
    // The event id is the milliseconds since epochMs times 10000, plus a number from 1 to 9999. An
    // event 5 ms after the epoch with the number 17 gets 50017. As the number stays below 10000,
    // ids of different milliseconds can't meet.
    const qint64 r = e["evtid"].toLongLong() - (ts - Telemetry::epochMs) * 10000;
    EXPECT_GE(r, 1);
    EXPECT_LE(r, 9999);
    // "rep" comes with eventDedup and "os" with the launch event, so a plain event has neither.
    EXPECT_FALSE(e.contains("rep"));
    EXPECT_FALSE(e.contains("os"));
}

TEST_F(TelemetryTest, ContextComesFromTheProviderUntilItsOwnerGoes) {
    auto context = [this] {
        const QVariantMap e = last();
        return std::make_tuple(e["zoom"].toDouble(), e["dpr"].toDouble(), e["beta"].toBool());
    };
    telemetry->event("before");
    EXPECT_EQ(context(), std::make_tuple(0.5, 2.0, false)); // no editor yet

    // Atomic because the provider reads it on whichever thread builds the event, here the worker
    // as well as the main thread.
    std::atomic<double> zoom{3.0};
    auto owner = std::make_unique<QObject>();
    telemetry->setContextProvider(owner.get(), [&zoom] { return Telemetry::Context{zoom.load(), 1.0}; });
    telemetry->setBeta(true);
    // Events built on a worker read the provider there.
    std::thread worker([&] { telemetry->event("worker"); });
    // The join also makes sure that the worker's event is queued before last() reads it.
    worker.join();
    EXPECT_EQ(context(), std::make_tuple(3.0, 1.0, true));
    zoom = 0.25;
    telemetry->event("zoomed");
    EXPECT_EQ(context(), std::make_tuple(0.25, 1.0, true));

    // A second provider replaces the first; its owner's end leaves the defaults.
    QObject* second = new QObject(owner.get());
    telemetry->setContextProvider(second, [] { return Telemetry::Context{8.0, 3.0}; });
    telemetry->setBeta(false);
    telemetry->event("second");
    EXPECT_EQ(context(), std::make_tuple(8.0, 3.0, false));
    // Clearing for an owner that no longer provides changes nothing.
    telemetry->clearContextProvider(owner.get());
    telemetry->event("still");
    EXPECT_EQ(context(), std::make_tuple(8.0, 3.0, false));
    // The second object is a child of this owner and is deleted with it. It was the one providing
    // the context, so the defaults 0.5 and 2.0 return, and its lambda is not called again.
    owner.reset();
    telemetry->event("after");
    EXPECT_EQ(context(), std::make_tuple(0.5, 2.0, false));
}

TEST_F(TelemetryTest, IdentifiersAndVersionCode) {
    struct V {
        QVariant version, build;
        qint64 code;
    };
    // The code is major × 1000000 + minor × 10000 + patch × 100 + the last two digits of the
    // build: 1.12.3 with build 7345 gives 1000000 + 120000 + 300 + 45 = 1120345. Empty parts are
    // skipped, a part that is no number counts as 0 and a fourth part is ignored. A text with
    // fewer than three parts gives 0 for the whole code, build included.
    const V versions[] = {
        {"2.0", "1", 0},
        {"1.12.3", "7345", 1120345},
        {"1..12.3", "7345", 1120345},
        {"1.x.3", "5", 1000305},
        {QVariant(), "9", 9},
        {"3.1.4.1", "", 3010400},
        {"1.0.0", QVariant(), 1000000},
        {7, "1", 1}, // a version that is not a text reads as 0.0.0
    };
    for (const auto& v : versions)
        EXPECT_EQ(Telemetry::versionCode(v.version, v.build), v.code);
    EXPECT_EQ(telemetry->vc(),
              Telemetry::versionCode(QString(GLIMRA_VERSION), QString::number(GLIMRA_BUILD)));

    const QRegularExpression base36Text("^[0-9a-z]+$");
    EXPECT_TRUE(base36Text.match(telemetry->lid()).hasMatch());
    EXPECT_TRUE(base36Text.match(telemetry->sid()).hasMatch());
    // The launch id is the launch time in whole seconds since the telemetry epoch, written in base
    // 36.
    const QString expectedLid =
        Str::base36(qRound64(QDateTime::currentMSecsSinceEpoch() / 1000.0) - Telemetry::epochMs / 1000);
    // The launch took place a little before this line and both times are rounded, so two seconds
    // of difference are allowed.
    EXPECT_LE(std::abs(telemetry->lid().toLongLong(nullptr, 36) - expectedLid.toLongLong(nullptr, 36)), 2);
}

TEST_F(TelemetryTest, MakesAnInstallationIdWhenTheStoredOneIsEmpty) {
    // An empty stored id counts as none, otherwise such an installation would report without an id
    // for good.
    launch({{"uid", ""}});
    const QString uid = telemetry->uid();
    const auto match = QRegularExpression("^([0-9a-z]+)-([0-9a-z]+)$").match(uid);
    ASSERT_TRUE(match.hasMatch()) << uid.toStdString();
    const qint64 r = match.captured(2).toLongLong(nullptr, 36);
    EXPECT_GE(r, 1);
    EXPECT_LE(r, 1600000);
    // The new id is stored as soon as it is made; the second launch below reads it back and does
    // not draw another.
    EXPECT_EQ(defaults->stringForKey("uid"), uid);

    launch();
    EXPECT_EQ(telemetry->uid(), uid);
}

TEST_F(TelemetryTest, LaunchCarriesTheDeviceDescription) {
    telemetry->event("launch");
    const QVariantMap e = last();
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(e["os"].toString()).hasMatch())
        << e["os"].toString().toStdString();
    EXPECT_EQ(e["appv"], QString(GLIMRA_VERSION));
    EXPECT_EQ(e["build"], QString::number(GLIMRA_BUILD));
    EXPECT_EQ(e["ln"], QLocale::system().name());
    EXPECT_FALSE(e["loc"].toString().isEmpty());
    // The type is checked as well as the presence: the value has to be an integer, not a text or a
    // double.
    EXPECT_TRUE(e["tz"].typeId() == QMetaType::LongLong);
    EXPECT_EQ(e["appdir"], false); // the test binary lives in the build folder
    EXPECT_FALSE(e["cpu"].toString().isEmpty());
    telemetry->event("other");
    // The device keys go with the launch event only, which keeps the other events short.
    EXPECT_FALSE(last().contains("cpu"));
}

TEST_F(TelemetryTest, SessionStartsAtShowAndEndsAfterHide) {
    const QString atCreation = telemetry->sid();
    telemetry->event("show");
    const QString shown = last()["sid"].toString();
    // "show" starts a session of its own even when none has ended since the launch.
    EXPECT_NE(shown, atCreation);
    EXPECT_NE(shown, "0");
    telemetry->event("hide");
    // "hide" still belongs to the session it ends. The id turns to "0" only after that event is
    // built, and stays so until the next "show".
    EXPECT_EQ(last()["sid"], shown);
    telemetry->event("after");
    EXPECT_EQ(last()["sid"], "0");
    telemetry->event("show");
    EXPECT_NE(last()["sid"], "0");
}

TEST_F(TelemetryTest, PresetsMergeAndOverrideAllButTheClientKeys) {
    telemetry->preset("zoom", {{"method", "menu"}, {"a", 1}});
    // Presets for one type add up, and the later call wins on a shared key: "a" survives from the
    // first, "method" comes from the second.
    telemetry->preset("zoom",
                      {{"method", "hotkey:Cmd+="}, {"zoom", 9.0}, {"lec", 77}, {"type", "x"}, {"sid", "y"}});
    // An event of another type neither takes the preset nor uses it up.
    telemetry->event("other");
    EXPECT_FALSE(last().contains("a"));
    telemetry->event("zoom", {{"a", 0}, {"b", 2}});
    const QVariantMap e = last();
    EXPECT_EQ(e["method"], "hotkey:Cmd+=");
    EXPECT_EQ(e["a"], 1);
    EXPECT_EQ(e["b"], 2);
    // A preset ranks above the caller's parameters and also above the client's zoom and counter,
    // while type and sid still come from the client. So "a" is 1 and not the 0 passed with the
    // event.
    EXPECT_EQ(e["zoom"].toDouble(), 9.0);
    EXPECT_EQ(e["lec"], 77);
    EXPECT_EQ(e["type"], "zoom");
    EXPECT_EQ(e["sid"], telemetry->sid());
    // The preset was used up by the event before, so this one has no method.
    telemetry->event("zoom");
    EXPECT_FALSE(last().contains("method"));
}

TEST_F(TelemetryTest, DedupCollapsesRepeatsWithTheSameMethod) {
    settings->setLocalEventCounter(10);
    // A call with the type and method of the last queued event replaces that event: the newest
    // parameters stay and "rep" counts the calls.
    telemetry->eventDedup("slider", {{"v", 1}});
    telemetry->eventDedup("slider", {{"v", 2}});
    telemetry->eventDedup("slider", {{"v", 3}});
    ASSERT_EQ(types(), QStringList({"slider"}));
    EXPECT_EQ(last()["rep"], 3);
    EXPECT_EQ(last()["v"], 3);
    // The merged event keeps the number of the first call, so three calls move the counter by one
    // only.
    EXPECT_EQ(last()["lec"], 10);
    EXPECT_EQ(settings->localEventCounter(), 11);

    // The last event has no method and this one has "menu", so it is an event of its own and "rep"
    // starts again at 1.
    telemetry->eventDedup("slider", {{"method", "menu"}});
    EXPECT_EQ(types(), QStringList({"slider", "slider"}));
    EXPECT_EQ(last()["rep"], 1);
    // The preset's method decides over the parameters'.
    telemetry->preset("slider", {{"method", "menu"}});
    // The preset turns "toolbar" into "menu" before the comparison, so the call merges with the
    // event above.
    telemetry->eventDedup("slider", {{"method", "toolbar"}});
    EXPECT_EQ(types().size(), 2);
    EXPECT_EQ(last()["rep"], 2);
    EXPECT_EQ(last()["method"], "menu");
    // A method that is not a text counts as none.
    telemetry->eventDedup("slider", {{"method", 5}});
    EXPECT_EQ(types().size(), 3);
    telemetry->eventDedup("other");
    EXPECT_EQ(last()["rep"], 1);
}

TEST_F(TelemetryTest, EventIfLastDiffers) {
    // The first argument is the type to compare with the last event, the second the type to send.
    // With an empty queue there is nothing to compare and nothing is sent.
    telemetry->eventIfLastDiffers("show", "active");
    EXPECT_TRUE(telemetry->queueSnapshot().isEmpty());
    telemetry->event("show");
    telemetry->eventIfLastDiffers("show", "active");
    EXPECT_EQ(types(), QStringList({"show"}));
    // The last event is "show" and not "hide", so "active" is queued with its parameters.
    telemetry->eventIfLastDiffers("hide", "active", {{"k", 1}});
    EXPECT_EQ(types(), QStringList({"show", "active"}));
    EXPECT_EQ(last()["k"], 1);
}

TEST_F(TelemetryTest, OopsPrintsBetweenRulesAndStopsAFlood) {
    const QString rule(41, QChar(0x2014));
    testing::internal::CaptureStdout();
    for (int i = 0; i < 5; ++i)
        telemetry->oops("load()", "Failed to decrypt");
    EXPECT_EQ(types().size(), 5);
    telemetry->oops("load()", "Failed to decrypt"); // a queue of exactly five: still queued
    EXPECT_EQ(types().size(), 6);
    // With six in the queue the flood stop applies. It goes by the event type and not the text,
    // since another message from another function is held back too. The error is still printed, so
    // only the report is lost.
    telemetry->oops("save()", "Failed to encrypt");
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(types().size(), 6);
    EXPECT_TRUE(out.contains(rule + "\nOOPS Failed to encrypt\nsave()\n" + rule +
                             "\nOOPSES: Five in a row, stop flooding GA\n"))
        << out.toStdString();
    EXPECT_EQ(last()["function"], "load()");
    EXPECT_EQ(last()["message"], "Failed to decrypt");

    // An event of another type breaks the run, and the next error is queued again.
    telemetry->event("other");
    telemetry->oops("save()", "Failed to encrypt");
    EXPECT_EQ(last()["type"], "oops");
}

TEST_F(TelemetryTest, QueueIsBoundedAndCounterWraps) {
    // The highest value of the counter: the event still carries it and the next number is 0.
    settings->setLocalEventCounter(9999999);
    telemetry->event("first");
    EXPECT_EQ(last()["lec"].toLongLong(), 9999999);
    EXPECT_EQ(settings->localEventCounter(), 0);
    queue(1000);
    EXPECT_EQ(types().size(), 1001);
    telemetry->event("next");
    const QStringList t = types();
    // The queue is trimmed when an event arrives and more than 1000 are waiting. Of the 1001, the
    // oldest 100 go, "first" and e0 to e98; 901 stay and the new one makes 902.
    EXPECT_EQ(t.size(), 902);
    EXPECT_EQ(t.first(), "e99");
    EXPECT_EQ(t.last(), "next");
}

TEST_F(TelemetryTest, ScrubsTheUsersFilePaths) {
    const QString home = QDir::homePath();
    // Presets are scrubbed like parameters. A path is taken to end at a space, so of "a b.png" the
    // " b.png" remains.
    telemetry->preset("save", {{"where", "file://" + home + "/Pictures/a b.png"}});
    telemetry->event("save", {{"file", home + "/Pictures/shot.png"},
                              {"list", QVariantList{"saved to " + home + "/x.png now", 3}},
                              {"nested", QVariantMap{{"p", home}}},
                              {"other", "/usr/share/x"}});
    const QVariantMap e = last();
    EXPECT_EQ(e["file"], "<path>");
    EXPECT_EQ(e["list"].toList().value(0), "saved to <path> now");
    EXPECT_EQ(e["list"].toList().value(1), 3);
    EXPECT_EQ(e["nested"].toMap()["p"], "<path>");
    EXPECT_EQ(e["where"], "<path> b.png");
    EXPECT_EQ(e["other"], "/usr/share/x");
    // The home path has to end there or go on with a separator. A longer name that only begins
    // with it is another folder and is left alone.
    EXPECT_EQ(Telemetry::scrubbed(home + "suffix"), home + "suffix");
}

// Child role of the test below: a deep link naming a path in a mixed-case home folder, its command text
// (lower-cased by the parser) as the handler reports it.
namespace {
// Derived directly from testing::Test and not written with TEST, so that it can be registered at
// run time and an ordinary run doesn't contain it.
class MixedCaseHomeChild : public testing::Test {
    void TestBody() override {
        const QString home = QDir::homePath();
        for (const QString& link :
             {"glimra://" + home + "/Shots/Secret.PNG", "glimra:/" + home + "/Shots/Secret.PNG?then=copy"}) {
            const DeepLinkParse parsed = DeepLink::parse(link);
            ASSERT_TRUE(parsed.link) << link.toStdString();
            Telemetry::shared().event("urlScheme", {{"action", parsed.link->command}});
            // Standard output is the only channel back to the parent test, which looks for these
            // exact lines.
            std::printf("ACTION %s\n",
                        qPrintable(Telemetry::shared().queueSnapshot().last().toMap()["action"].toString()));
        }
        // A home path that was lower-cased before it reached the event has to be recognized too.
        Telemetry::shared().event("save", {{"where", "file://" + home.toLower() + "/x.png"}});
        std::printf("WHERE %s\n",
                    qPrintable(Telemetry::shared().queueSnapshot().last().toMap()["where"].toString()));
        std::fflush(stdout);
    }
};
// The constant exists for its initializer, which runs before main() and so before the tests are
// started. The test is registered only when the parent has set the variable.
const bool mixedCaseChildRegistered = [] {
    if (qEnvironmentVariable("GLIMRA_TEST_CHILD") != "telemetry-mixed-home") return false;
    testing::RegisterTest("MixedCaseHomeChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new MixedCaseHomeChild; });
    return true;
}();
} // namespace

TEST(TelemetryHome, AMixedCaseHomeFolderNeverReachesTheReportsThroughADeepLink) {
    QTemporaryDir base;
    const QString home = base.path() + "/Users/Alice.Smith";
    ASSERT_TRUE(QDir().mkpath(home));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Has to be in the environment before the child starts; changing it in this process would also
    // affect the other tests.
    env.insert("HOME", home);
    env.insert("GLIMRA_TEST_CHILD", "telemetry-mixed-home");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=MixedCaseHomeChild.Run"});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // One line for each of the two link forms; a count of 1 would mean that one of them got
    // through unscrubbed.
    EXPECT_EQ(out.count("ACTION <path>\n"), 2) << out.toStdString();
    EXPECT_TRUE(out.contains("WHERE <path>\n")) << out.toStdString();
    // Compared without regard to case because the parser lower-cases the command, so a leaked path
    // would no longer have its capitals.
    EXPECT_FALSE(out.contains("alice", Qt::CaseInsensitive)) << out.toStdString();
}

TEST_F(TelemetryTest, BatchJsonIsSortedCompactAndSafe) {
    // JSON has no infinity or NaN, so both become null and the rest of the batch stays valid. The
    // 16-digit integer has to appear with all its digits, not in exponent form.
    const QVariantList events{QVariantMap{{"zoom", std::numeric_limits<double>::infinity()},
                                          {"b", true},
                                          {"a", qint64(1234567890123456)},
                                          {"list", QVariantList{std::nan(""), "x", 0.5}}}};
    EXPECT_EQ(Telemetry::batchJson(events),
              R"([{"a":1234567890123456,"b":true,"list":[null,"x",0.5],"zoom":null}])");
    EXPECT_EQ(Telemetry::batchJson({}), "[]");
}

TEST_F(TelemetryTest, SendsFullBatchesOf36ToTheService) {
    Endpoint endpoint;
    ASSERT_TRUE(endpoint.server.start());
    useServer(endpoint.server);

    queue(35);
    // Without force, fewer than 36 events are not sent.
    telemetry->flush(false);
    // That nothing is sent can't be waited for as a condition, so the event loop runs for a while
    // to let a wrong request show up.
    spinFor(200);
    EXPECT_EQ(endpoint.server.requestCount(), 0);

    telemetry->event("e35"); // the 36th starts a send
    ASSERT_TRUE(endpoint.server.waitForRequests(1));
    // The server has the request before the client has handled the answer. Reading the queue
    // without this wait would be a race.
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    const auto request = endpoint.server.requests().value(0);
    EXPECT_EQ(request.path, "/telemetry.php");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept"), "application/json");
    const QJsonArray batch = endpoint.batches().value(0);
    ASSERT_EQ(batch.size(), 36);
    EXPECT_EQ(batch.first()["type"].toString(), "e0");
    EXPECT_EQ(batch.last()["type"].toString(), "e35");
    // Keys are sorted, so the body begins the same way whatever order the event was filled in.
    EXPECT_TRUE(request.body.startsWith("[{\"beta\":false,\"dev\":false,\"dpr\":"));
    EXPECT_TRUE(types().isEmpty());
    // An empty list is stored after the send; a leftover of the old one would send the same events
    // again after a restart.
    EXPECT_EQ(stored(), QVariantList());

    telemetry->event("e36"); // the 37th does not
    spinFor(200);
    EXPECT_EQ(endpoint.server.requestCount(), 1);
}

TEST_F(TelemetryTest, ForcedFlushSendsWhatThereIs) {
    Endpoint endpoint;
    ASSERT_TRUE(endpoint.server.start());
    useServer(endpoint.server);
    queue(35);
    telemetry->flush(true);
    ASSERT_TRUE(endpoint.server.waitForRequests(1));
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_EQ(endpoint.batches().value(0).size(), 35);

    // Force also applies to an empty queue: a request goes out with an empty array.
    telemetry->flush(true);
    ASSERT_TRUE(endpoint.server.waitForRequests(2));
    EXPECT_EQ(endpoint.server.requests().value(1).body, "[]");
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_EQ(stored(), QVariantList());
}

TEST_F(TelemetryTest, LongQueueGoesOutOneBatchAfterAnother) {
    queue(100); // no web service yet: everything waits
    EXPECT_EQ(types().size(), 100);
    Endpoint endpoint;
    ASSERT_TRUE(endpoint.server.start());
    useServer(endpoint.server);

    testing::internal::CaptureStdout();
    telemetry->flush(false);
    ASSERT_TRUE(endpoint.server.waitForRequests(2));
    // 100 events make two batches of 36 and leave 28, too few for a third. The length is part of
    // the condition so that a pause between the two rounds can't end the wait early.
    ASSERT_TRUE(spinUntil([&] { return settled() && types().size() == 28; }));
    spinFor(200);
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(endpoint.server.requestCount(), 2);
    EXPECT_TRUE(out.contains("Telemetry Flush: Go on another round..."));
    EXPECT_EQ(endpoint.batches().value(1).first()["type"].toString(), "e36");
    EXPECT_EQ(types().first(), "e72");
    EXPECT_EQ(stored().value_or(QVariantList()).size(), 28);
}

// A server error or no answer at all keeps the batch and pauses sending; a refusal of the batch (4xx)
// drops it.
TEST_F(TelemetryTest, FailuresBackOffAndKeepTheBatch) {
    // When refused is true the test points at a closed port, and the status is not used.
    struct Case {
        const char* what;
        int status;
        bool refused;
    };
    const Case cases[] = {
        {"server error", 503, false}, {"internal error", 500, false}, {"no server", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The defaults file lasts through the whole loop. The empty list keeps the two events left
        // by one case out of the next.
        launch({{"GATelemetry", QVariantList{}}});
        Endpoint endpoint;
        endpoint.status = c.status;
        // The delay keeps the batch in flight while two newer events are queued behind it.
        endpoint.delayMs = 300;
        ASSERT_TRUE(endpoint.server.start());
        if (c.refused)
            settings->setString(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), "webServiceBaseURL");
        else
            useServer(endpoint.server);

        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        queue(36, "old");
        ASSERT_TRUE(telemetry->flushingInProgress());
        telemetry->event("new1");
        telemetry->event("new2");
        ASSERT_TRUE(spinUntil([&] { return settled(); }));
        EXPECT_EQ(types().size(), 38);
        // A batch that failed goes back behind the events that came in meanwhile: new1, new2, old0
        // and so on, 2 + 36 = 38. The queue is then no longer in order of time.
        EXPECT_EQ(types().value(0), "new1");
        EXPECT_EQ(types().value(2), "old0");
        EXPECT_GE(telemetry->lastFail(), before);

        const int sent = endpoint.server.requestCount();
        // Force does not override the pause after a failure.
        telemetry->flush(true);
        spinFor(150);
        EXPECT_EQ(endpoint.server.requestCount(), sent);
        EXPECT_FALSE(telemetry->flushingInProgress());

        endpoint.status = 200;
        if (c.refused) useServer(endpoint.server);
        // Moves the failure one second past the pause, so the test doesn't have to wait for it.
        telemetry->setLastFail(QDateTime::currentDateTimeUtc().addSecs(-Telemetry::backOffSeconds - 1));
        telemetry->flush(true);
        ASSERT_TRUE(endpoint.server.waitForRequests(sent + 1));
        ASSERT_TRUE(spinUntil([&] { return settled(); }));
        // The 36 taken from the front are new1, new2 and old0 to old33, so old34 and old35 remain.
        EXPECT_EQ(endpoint.batches().last().first()["type"].toString(), "new1");
        EXPECT_EQ(types().size(), 2);
    }
}

TEST_F(TelemetryTest, RejectedBatchIsDropped) {
    Endpoint endpoint;
    endpoint.status = 400;
    ASSERT_TRUE(endpoint.server.start());
    useServer(endpoint.server);
    const QDateTime lastFail = telemetry->lastFail();
    queue(36);
    ASSERT_TRUE(endpoint.server.waitForRequests(1));
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_TRUE(types().isEmpty());
    // An unchanged time means that no pause begins: the service answered and only this batch was
    // turned down.
    EXPECT_EQ(telemetry->lastFail(), lastFail);
}

TEST_F(TelemetryTest, BatchInFlightAtQuitIsStoredForTheNextLaunch) {
    Endpoint endpoint;
    // Long enough for the answer to be still on its way when the queue is stored.
    endpoint.delayMs = 1500;
    ASSERT_TRUE(endpoint.server.start());
    useServer(endpoint.server);
    // The 36th event starts the send, so e0 to e35 are in flight and e36 to e39 wait in the queue.
    queue(40);
    ASSERT_TRUE(telemetry->flushingInProgress());
    const QVariantList before = [&] {
        QVariantList all;
        for (int i = 0; i < 40; ++i)
            all << QString("e%1").arg(i);
        return all;
    }();
    telemetry->event("quit");
    // Has to store the batch in flight as well as the waiting events, since its outcome is
    // unknown. The batch goes first, so the order is kept.
    telemetry->storeQueue();

    launch(); // the process ended before the answer came
    QVariantList restored;
    for (const QVariant& e : telemetry->queueSnapshot())
        restored << e.toMap().value("type");
    QVariantList expected = before;
    expected << "quit";
    EXPECT_EQ(restored, expected);
    // JSON does not tell integers from doubles, so the counter's type has to survive the way
    // through the file.
    EXPECT_EQ(telemetry->queueSnapshot().value(0).toMap().value("lec").typeId(), QMetaType::LongLong);
}

TEST_F(TelemetryTest, EventsWithValuesTheUserDefaultsCannotHoldDoNotCostTheStoredQueue) {
    telemetry->event("before");
    // None of these values has a form in the stored file. A single one must not make the whole
    // list unstorable, which the events before and after it show.
    telemetry->event("odd", {{"none", QVariant()},
                             {"where", QUrl("https://example.invalid/x")},
                             {"size", QSize(3, 4)},
                             {"list", QVariantList{QVariant(), 1, QUrl("https://example.invalid/y")}}});
    telemetry->event("after");
    telemetry->storeQueue();

    launch();
    ASSERT_EQ(types(), (QStringList{"before", "odd", "after"}));
    const QVariantMap odd = telemetry->queueSnapshot().value(1).toMap();
    // A null is left out, while the URL and the size are turned into texts.
    EXPECT_FALSE(odd.contains("none"));
    EXPECT_EQ(odd.value("where").toString(), "https://example.invalid/x");
    EXPECT_EQ(odd.value("size").typeId(), QMetaType::QString);
    // The null drops out of the list too, so the entries behind it move up: three become two.
    EXPECT_EQ(odd.value("list").toList(), (QVariantList{qlonglong(1), "https://example.invalid/y"}));
    EXPECT_EQ(odd.value("lec").typeId(), QMetaType::LongLong);
}

TEST_F(TelemetryTest, StoredQueueIsRestoredOnlyWhenItIsAListOfEvents) {
    const QVariantMap event{{"type", "kept"}, {"n", 1}};
    struct Case {
        const char* what;
        QVariant stored;
        QStringList types;
    };
    // One entry that is not a map discards the whole list, the good event in it included. Later
    // code can thus rely on each restored entry being an event.
    const Case cases[] = {
        {"events", QVariantList{event, event}, {"kept", "kept"}},
        {"empty list", QVariantList{}, {}},
        {"text", "not a list", {}},
        {"list with a text", QVariantList{event, "x"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        launch({{"GATelemetry", c.stored}});
        EXPECT_EQ(types(), c.types);
    }
}

TEST_F(TelemetryTest, SwitchedOffStoresInsteadOfSending) {
    Endpoint endpoint;
    ASSERT_TRUE(endpoint.server.start());
    // Both settings are in place before Telemetry is built, so the server could be reached and
    // only the switch stops the sending.
    launch({{"allowTelemetry", false}, {"webServiceBaseURL", endpoint.server.url()}});
    queue(36);
    telemetry->flush(true);
    spinFor(200);
    EXPECT_EQ(endpoint.server.requestCount(), 0);
    EXPECT_EQ(types().size(), 36);
    // The events are stored and also stay in the queue.
    EXPECT_EQ(stored().value_or(QVariantList()).size(), 36);
}

TEST_F(TelemetryTest, WithoutWebServiceTheQueueWaitsQuietly) {
    testing::internal::CaptureStdout();
    // Two full batches, so the sending threshold is passed well before the forced flush. A missing
    // address is a normal state and must not be reported as an error.
    queue(72);
    telemetry->flush(true);
    spinFor(100);
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(types().size(), 72);
    EXPECT_FALSE(telemetry->flushingInProgress());
    EXPECT_FALSE(out.contains("OOPS"));
    EXPECT_TRUE(telemetry->telemetryUrl().isEmpty());

    settings->setString("http://127.0.0.1:8/base/", "webServiceBaseURL");
    // The slash at the end of the base address is not doubled.
    EXPECT_EQ(telemetry->telemetryUrl(), "http://127.0.0.1:8/base/telemetry.php");
}

TEST_F(TelemetryTest, UnusableServiceUrlReportsAndBacksOff) {
    settings->setString("ht tp://bad host", "webServiceBaseURL");
    testing::internal::CaptureStdout();
    // The 36th event starts the send, which fails inside this call, so no waiting is needed. The
    // error report is queued while the batch is out, and the batch then returns behind it: 1 + 36
    // = 37.
    queue(36);
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_TRUE(out.contains("OOPS Problem creating telemetry url\npostJSON(url:payload:whenReady:)"));
    EXPECT_FALSE(telemetry->flushingInProgress());
    EXPECT_EQ(types().size(), 37); // the batch is back, behind the report
    EXPECT_EQ(types().first(), "oops");
}

TEST_F(TelemetryTest, PrintQueueListsIndexTypeAndEvent) {
    telemetry->event("a");
    telemetry->event("b", {{"k", "v"}});
    testing::internal::CaptureStdout();
    telemetry->printQueue();
    const QStringList lines =
        QString::fromStdString(testing::internal::GetCapturedStdout()).split('\n', Qt::SkipEmptyParts);
    // One line for each event, so an event must be printed without line breaks of its own.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("0 a {"));
    EXPECT_TRUE(lines[1].startsWith("1 b {"));
    EXPECT_TRUE(lines[1].contains("\"k\":\"v\""));
}
