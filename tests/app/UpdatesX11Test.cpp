// The version reply of a server on 127.0.0.1 as a user meets it in the running program: the update entries
// of the tray menu and the editor window, and the announcement's banner in the editor window, closed and
// followed with the real pointer.
#include "ToolX11Fixture.h"

#include "app/HubParts.h"
#include "preferences/Announcer.h"
#include "preferences/Updater.h"
#include "ui/CtrlButton.h"

#include "support/FakeOpener.h"
#include "support/TestHttpServer.h"

#include <QNetworkAccessManager>
#include <QScreen>
#include <QUuid>

namespace {

using tooltest::moveTo;
using tooltest::xdotool;

// One reply carries both the release (latestVersion, build, link) and the announcement (the psa_
// fields), so a single version check drives the update entries as well as the banner.
class UpdatesX11 : public tooltest::ToolX11Test {
protected:
    void SetUp() override {
        ToolX11Test::SetUp();
        ASSERT_TRUE(server.start());
        Settings::shared().setString(server.url(), "webServiceBaseURL");
        // A new code for each test, a "t" and twelve hex digits. The first test shows that a
        // closed announcement stays away when its code comes again, so a fixed code could keep the
        // banner from a later test.
        code = "t" + QUuid::createUuid().toString(QUuid::Id128).left(12);
        // The handler looks at reply when a request comes, not when it is registered, so reply may
        // be filled just below.
        server.on("GET", "/api/version.json", [this](const TestHttpServer::Request&) {
            return TestHttpServer::Response(200, reply, "application/json");
        });
        reply = QString(R"({"latestVersion":"9.1.0","build":"900","package":"%1",)"
                        R"("link":"https://glimra.example/newversion.html",)"
                        R"("psa_code":"%2","psa_firstDate":"2020-01-01","psa_lastDate":"2029-12-31",)"
                        R"("psa_minLec":"0","psa_message":"Glimra 9 is here: faster captures",)"
                        R"("psa_cta":"Read more","psa_link":"https://glimra.example/nine"})")
                    .arg(server.url("/pkg/Glimra-900.tar"), code)
                    .toUtf8();
    }
    void TearDown() override {
        QNetworkAccessManager().clearConnectionCache();
        Settings& s = Settings::shared();
        s.setString(QString(), "webServiceBaseURL");
        // The results of a version check live in the process-wide settings. They are emptied so
        // that the next test starts with nothing to update.
        s.setLatestVersionPackageUrl(QString());
        s.setLatestBuild(0);
        s.setLatestVersionCode(0);
        ToolX11Test::TearDown();
    }
    Announcer& psa() { return app->parts().psa(); }
    // The hub's activation, to its last step (its "show" event).
    bool bringBack() {
        // Counted before the activation, so an earlier "show" cannot end the wait: after two of
        // them it waits for the third. The window may be visible already, so visibility alone
        // would prove nothing.
        const qsizetype shows = telemetry.count("show");
        appl->activate(true);
        return WaitFor::condition([&] { return window->isVisible() && telemetry.count("show") > shows; },
                                  "the activation ends");
    }
    // The view may be null while there is no banner. isVisible() also needs the editor window
    // itself to be shown.
    bool bannerShown() { return psa().theView() && psa().theView()->isVisible(); }
    // The pointer really moves to the widget's centre and presses there, so whatever lies on top
    // gets the click. False means that one of the two steps failed.
    bool clickWidget(QWidget* w) {
        return moveTo(w->mapToGlobal(w->rect().center())) && xdotool({"click", "1"});
    }
    // The banner as the screen shows it.
    QImage grabBanner(const QString& file) {
        QWidget* banner = psa().theView();
        const QPoint at = banner->mapToGlobal(QPoint(0, 0));
        // The picture has a margin of 20 pixels on each side, so the banner's pixel (x, y) is
        // found at (x + 20, y + 20).
        const QImage shot =
            QGuiApplication::primaryScreen()
                ->grabWindow(0, at.x() - 20, at.y() - 20, banner->width() + 40, banner->height() + 40)
                .toImage();
        shot.save(file);
        const QPoint win = window->mapToGlobal(QPoint(0, 0));
        // The whole editor window goes into a second file, "glimra-banner-full-window.png" beside
        // "glimra-banner-full.png". No check reads it.
        QGuiApplication::primaryScreen()
            ->grabWindow(0, win.x(), win.y(), window->width(), window->height())
            .toImage()
            .save(QString(file).replace(".png", "-window.png"));
        return shot;
    }

    TestHttpServer server;
    // Kept so that a test can send a later reply with the same code.
    QString code;
    QByteArray reply;
};

// The stages build on each other and must keep this order: no update, update found, found again,
// banner shown, banner closed, banner offered once more.
TEST_F(UpdatesX11, AReplyRevealsTheUpdateEntriesAndItsBannerClosesForGood) {
    QImage shot(600, 400, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(40, 90, 200));
    ASSERT_TRUE(showShot(shot));
    // The tray's menu as the launch builds it: nothing to update yet.
    app->statusMenu().buildMenu();
    ASSERT_TRUE(app->statusMenu().itemNewVersion());
    EXPECT_FALSE(app->statusMenu().itemNewVersion()->isVisible());
    EXPECT_FALSE(window->btnUpdate->isVisible());

    app->parts().updater().checkVersion();
    // This proves only that the request arrived. The reply is handled later, so the button needs a
    // wait of its own.
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(
        WaitFor::condition([&] { return window->btnUpdate->isVisible(); }, "the update button shows"));
    QAction* item = app->statusMenu().itemNewVersion();
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(telemetry.count("newVersionFound"), 1);
    // The same version again in this run: the entries stay, the event is not sent twice.
    app->parts().updater().handleVersionInfo(reply);
    ASSERT_TRUE(WaitFor::xEventsHandled());
    EXPECT_TRUE(window->btnUpdate->isVisible());
    EXPECT_EQ(telemetry.count("newVersionFound"), 1);

    // The banner comes with the next activation.
    ASSERT_TRUE(bringBack());
    ASSERT_TRUE(WaitFor::condition([&] { return bannerShown(); }, "the announcement's banner shows"));
    ASSERT_TRUE(WaitFor::painted(window));
    const QImage full = grabBanner("/tmp/glimra-banner-full.png");
    // Six pixels in from the banner's left edge and half way down, with the grab's margin added. A
    // banner 60 high is read at (26, 50).
    EXPECT_EQ(full.pixelColor(20 + 6, 20 + psa().theView()->height() / 2), QColor(236, 54, 0));
    EXPECT_EQ(telemetry.count("announcer:show"), 1);
    const QRect inWindow(psa().theView()->mapTo(window, QPoint(0, 0)), psa().theView()->size());
    EXPECT_TRUE(window->rect().contains(inWindow));

    ASSERT_TRUE(clickWidget(psa().btnClose()));
    ASSERT_TRUE(WaitFor::condition([&] { return !bannerShown(); }, "the close button hides the banner"));
    EXPECT_EQ(telemetry.count("announcer:close"), 1);
    // The announcer's own decision, apart from the widget being hidden.
    EXPECT_FALSE(psa().shouldShow());
    // A later reply with the same code does not bring it back.
    app->parts().updater().handleVersionInfo(
        QByteArray("{\"psa_code\":\"" + code.toUtf8() + "\",\"psa_minLec\":\"0\"}"));
    // An activation is what brought the banner before, so it gets the same chance again. Without
    // it the checks below would prove nothing.
    ASSERT_TRUE(bringBack());
    EXPECT_FALSE(psa().shouldShow());
    EXPECT_FALSE(bannerShown());
}

TEST_F(UpdatesX11, InANarrowWindowTheBannerFitsAndItsCallToActionOpensTheLink) {
    FakeOpener opener;
    QImage shot(500, 300, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(240, 240, 240));
    ASSERT_TRUE(showShot(shot));
    // Resized before the check, so the banner first appears in the narrow window.
    window->resize(840, 600);
    app->parts().updater().checkVersion();
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(
        WaitFor::condition([&] { return window->btnUpdate->isVisible(); }, "the update button shows"));
    ASSERT_TRUE(bringBack());
    ASSERT_TRUE(WaitFor::condition([&] { return bannerShown(); }, "the announcement's banner shows"));
    ASSERT_TRUE(WaitFor::painted(window));
    grabBanner("/tmp/glimra-banner-narrow.png");
    const QRect inWindow(psa().theView()->mapTo(window, QPoint(0, 0)), psa().theView()->size());
    EXPECT_TRUE(window->rect().contains(inWindow));
    // geometry() is in the parent's coordinates, so the comparison with the banner's rect takes
    // these three to be its direct children. The casts give the list one element type.
    for (QWidget* w : {static_cast<QWidget*>(psa().labelMessage()), static_cast<QWidget*>(psa().btnCTA()),
                       static_cast<QWidget*>(psa().btnClose())})
        EXPECT_TRUE(psa().theView()->rect().contains(w->geometry())) << w->objectName().toStdString();

    ASSERT_TRUE(clickWidget(psa().btnCTA()));
    ASSERT_TRUE(opener.waitForLinks(1));
    EXPECT_EQ(opener.links().first(), "https://glimra.example/nine");
    ASSERT_TRUE(WaitFor::condition([&] { return !bannerShown(); }, "following the link hides the banner"));
    EXPECT_EQ(telemetry.count("announcer:action"), 1);

    // The editor window's update button opens the release's page.
    ASSERT_TRUE(clickWidget(window->btnUpdate));
    // The opener still holds the announcement's link, so the button's link is the second.
    ASSERT_TRUE(opener.waitForLinks(2));
    EXPECT_EQ(opener.links().last(), "https://glimra.example/newversion.html");
}

} // namespace
