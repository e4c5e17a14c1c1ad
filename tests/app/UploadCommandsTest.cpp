// The upload command through the hub as the program has it: refusals before anything is sent, a web-service
// upload against a local server (tray icon busy while it runs, the link on the clipboard with its notice),
// its two kinds of failure, the hand-off to the companion with its callbacks, and the uploads gallery.
#include "HubFixture.h"

#include "app/HubParts.h"
#include "app/UploadCommands.h"
#include "core/Crypti.h"
#include "core/Secrets.h"
#include "export/Exporter.h"
#include "ui/CtrlButton.h"
#include "upload/CompanionUploader.h"

#include "support/FakeOpener.h"
#include "support/TestHttpServer.h"
#include "support/WaitFor.h"

#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTimer>

#include <atomic>

namespace {

using namespace hubtest;

QImage shot() {
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 120, 200));
    return image;
}

// The commands hand no alert back, so it is looked up among the top-level widgets. Closed boxes
// may still be listed, hence the test for visibility. Null means that no alert is open.
AlertBox* alertBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<AlertBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

// There may be no view yet. The empty string then fails a comparison instead of crashing the test.
QString noticeMessage() {
    return Notifier::shared().view() ? Notifier::shared().view()->message()->text() : QString();
}

// isHidden() asks about the button itself, whatever the state of the view around it. The result is
// empty when the notice offers no button.
QString noticeButton() {
    NotificationView* view = Notifier::shared().view();
    return view && !view->button()->isHidden() ? view->button()->text() : QString();
}

// The browser: the desktop's handler of web links.
class Browser : public QObject {
    Q_OBJECT
public:
    // Qt calls the slot by its name, so renaming open() breaks this at run time only. The handler
    // covers https links opened in this process and no other scheme.
    Browser() { QDesktopServices::setUrlHandler("https", this, "open"); }
    // The table of handlers belongs to the whole process, so the entry is taken out when the test
    // ends.
    ~Browser() override { QDesktopServices::unsetUrlHandler("https"); }
    QStringList opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url.toString(); }
};

class Uploads : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        // This comes before a test writes either setting, so the values kept are those from before
        // the test.
        settings.keepToken();
        settings.keepString("uploadEndpoint");
        // The notice helpers above read the program's own notification view, so the notices have
        // to be shown there.
        Settings::shared().setNotificationType(Choice::NotificationType::Custom);
        // A marker: an upload to the web service empties the clipboard when it starts, so finding
        // "kept" later shows that nothing got that far.
        QGuiApplication::clipboard()->setText("kept");
    }
    void TearDown() override {
        QNetworkAccessManager().clearConnectionCache();
        HubTest::TearDown();
    }
    UploadCommands& uploads() { return app->uploads(); }
    QString clipboard() const { return QGuiApplication::clipboard()->text(); }
    // Fills in all that a web-service upload asks of the settings. A test then spoils one value to
    // see its refusal.
    void useServer(const TestHttpServer& server) {
        Settings::shared().setUploadMode(Choice::UploadMode::Cloud);
        Settings::shared().setToken("tok-1234567890");
        Settings::shared().setString(server.url("/up"), "uploadEndpoint");
    }
};

} // namespace

TEST_F(Uploads, RefusalsComeBeforeAnythingIsSent) {
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    useServer(server);
    // The settings are complete here, so the absent image is the one thing that can be refused.
    uploads().uploadImage();
    EXPECT_EQ(noticeTitle(), "No Image to Upload");

    ASSERT_TRUE(app->capture().loadImage(shot(), false));
    // Each row leaves one thing wrong: the first has a token but the mode is off, the second has
    // the mode but no token. The titles therefore cannot be mixed up.
    const struct {
        Choice::UploadMode mode;
        QString token;
        const char* title;
        const char* message;
    } cases[] = {
        {Choice::UploadMode::None, "tok-1234567890", "Image Upload is Off",
         "Enable Image Upload in app settings first"},
        {Choice::UploadMode::Cloud, "", "Token is Missing", "Enter Token in the settings"},
    };
    for (const auto& c : cases) {
        // The last notice is taken down, so the wait below is met by the new one.
        Notifier::shared().hideNow();
        Settings::shared().setUploadMode(c.mode);
        Settings::shared().setToken(c.token);
        uploads().uploadImage();
        ASSERT_TRUE(spinUntil([&] { return noticeTitle() == c.title; })) << c.title;
        EXPECT_EQ(noticeMessage(), c.message);
    }
    // An upload that had started would have emptied the clipboard.
    EXPECT_EQ(clipboard(), "kept");
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(Uploads, LinkReachesTheClipboardWhileTheTrayIconShowsProgress) {
    const QString link = "https://up.example/" + QString(131, 'a'); // 150 characters
    // Holds the server's answer back while the test looks at the busy state. It is declared before
    // the server, since locals go in reverse order and the handler reads it.
    std::atomic<bool> answer{false};
    TestHttpServer server;
    server.on("POST", "/up", [&](const TestHttpServer::Request&) {
        // Gives up after ten seconds, so a test that stopped early does not hold the server for
        // ever.
        spinUntil([&] { return answer.load(); }, 10000);
        // The clipboard is later compared with the bare link, so the prefix and the line's end
        // must both have been taken off.
        return TestHttpServer::Response(200, "SUCCESS: " + link.toUtf8() + "\n");
    });
    ASSERT_TRUE(server.start());
    useServer(server);
    ASSERT_TRUE(app->capture().loadImage(shot(), false));
    app->statusMenu().setupStatusItem();

    uploads().uploadImage();
    // The request is in and its answer is held, so the upload is surely under way for the next two
    // checks.
    ASSERT_TRUE(server.waitForRequests(1)) << "the upload never reached the server";
    EXPECT_TRUE(app->statusMenu().iconName().startsWith("glimra-22-animated"))
        << app->statusMenu().iconName().toStdString();
    EXPECT_EQ(clipboard(), ""); // emptied when the upload starts
    answer = true;

    ASSERT_TRUE(spinUntil([&] { return clipboard() == link; })) << clipboard().toStdString();
    EXPECT_EQ(noticeTitle(), "URL copied to the clipboard");
    // The notice shows 100 of the 150 characters and three dots, while the clipboard has the whole
    // link.
    EXPECT_EQ(noticeMessage(), link.left(100) + "...");
    EXPECT_EQ(noticeButton(), "Manage");
    EXPECT_EQ(app->statusMenu().iconName(), "glimra-22-ok");
    // The image is the first part of the form. value() gives an empty part if there is none, which
    // fails the checks without a crash.
    const TestHttpServer::Part file = server.requests()[0].parts.value(0);
    EXPECT_EQ(file.name, "file");
    EXPECT_TRUE(file.filename.startsWith("SCR-") && file.filename.endsWith("p.png"))
        << file.filename.toStdString();
    // The first bytes of a PNG file: the content really is in the format that the name claims.
    EXPECT_TRUE(file.content.startsWith("\x89PNG"));
    ASSERT_EQ(telemetry.count("uploadImage"), 1);
    // The token must not leave with the telemetry, so each event is searched for it as JSON text.
    for (const QVariant& e : telemetry.all())
        EXPECT_FALSE(QJsonDocument::fromVariant(e).toJson().contains("tok-1234567890"));
}

TEST_F(Uploads, RejectedTokenAsksForSettingsOtherErrorsShowAnAlert) {
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    useServer(server);
    ASSERT_TRUE(app->capture().loadImage(shot(), false));
    app->statusMenu().setupStatusItem();

    // The status is 200 in both failures of this test: the "ERR:" in the body tells the failure,
    // not the HTTP status.
    server.respond("POST", "/up", 200, "ERR: invalid token\n");
    uploads().uploadImage();
    ASSERT_TRUE(spinUntil([&] { return noticeTitle() == "Upload Failed"; }));
    EXPECT_EQ(noticeMessage(), "Invalid Token. Please check your settings.");
    EXPECT_EQ(alertBox(), nullptr);
    EXPECT_EQ(app->statusMenu().iconName(), "glimra-22");

    Notifier::shared().hideNow();
    // This text speaks of the token as well, yet it leads to an alert with the server's own words.
    // The notice about the settings is for the invalid token.
    server.respond("POST", "/up", 200, "ERR: Token expired\n");
    uploads().uploadImage();
    ASSERT_TRUE(spinUntil([&] { return alertBox() != nullptr; })) << "no alert for the failure";
    EXPECT_EQ(alertBox()->titleLabel()->text(), "Upload Failed");
    EXPECT_EQ(alertBox()->messageLabel()->text(), "Token expired");
    EXPECT_EQ(app->statusMenu().iconName(), "glimra-22");
    // Closes the alert so that it does not stay open after the test.
    alertBox()->button(0)->click();
    // Empty and not "kept": the start of the upload cleared the clipboard, and a failure does not
    // put the old text back.
    EXPECT_EQ(clipboard(), "");
}

TEST_F(Uploads, FailedCompileEndsTheProgressWithItsError) {
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    useServer(server);
    ASSERT_TRUE(app->capture().loadImage(shot(), false));
    app->statusMenu().setupStatusItem();
    {
        // The lock is given back at the closing brace, before the upload starts, because the
        // compile works on the same document.
        std::lock_guard<std::mutex> lock(doc().lockImageData);
        doc().imgPrecompiled = QImage(); // nothing the compile can flatten
    }
    uploads().uploadImage();
    ASSERT_TRUE(spinUntil([&] { return alertBox() != nullptr; })) << "no alert for the failed compile";
    EXPECT_EQ(alertBox()->messageLabel()->text(), "Can't save the image");
    EXPECT_EQ(app->statusMenu().iconName(), "glimra-22");
    // The failure comes from the compile, before any request, and still has to end the tray icon's
    // progress.
    EXPECT_EQ(server.requestCount(), 0);
    alertBox()->button(0)->click();
}

TEST_F(Uploads, S3UploadChecksItsSettingsThenPutsThePublicLinkOnTheClipboard) {
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(app->capture().loadImage(shot(), false));
    app->statusMenu().setupStatusItem();
    Settings& s = Settings::shared();
    // Kept before the test overwrites them below.
    settings.keep(&Settings::uploadS3Bucket, &Settings::setUploadS3Bucket);
    settings.keep(&Settings::uploadS3Prefix, &Settings::setUploadS3Prefix);
    settings.keep(&Settings::uploadS3Region, &Settings::setUploadS3Region);
    settings.keepString("uploadS3Endpoint");
    settings.keepString("uploadS3PublicUrl");
    settings.keep(&Settings::uploadS3SharingMode, &Settings::setUploadS3SharingMode);
    // An empty string is passed on as "no value". The keys live in Secrets and not in Settings, so
    // the calls to keep() above do not cover them and the test clears them itself at its end.
    const auto keys = [](const QString& access, const QString& secret) {
        Secrets::shared().set(access.isEmpty() ? std::nullopt : std::optional(access), Secrets::keyS3Access);
        Secrets::shared().set(secret.isEmpty() ? std::nullopt : std::optional(secret), Secrets::keyS3Secret);
    };
    s.setUploadMode(Choice::UploadMode::S3);
    s.setUploadS3Bucket(QString());
    s.setUploadS3Region(QString());
    s.setUploadS3Prefix(QString());
    s.setString(QString(), "uploadS3Endpoint");
    keys(QString(), QString());
    // The steps add up: each supplies what the last notice asked for, and the notice moves on to
    // the next gap. With "AKID" set and no secret, the title is "S3 Secret Key is Missing".
    const struct {
        std::function<void()> fill;
        const char* title;
    } steps[] = {
        {[] {}, "S3 Access Key is Missing"},
        {[&] { keys("AKID", QString()); }, "S3 Secret Key is Missing"},
        {[&] { keys("AKID", "SECRET"); }, "Region or Endpoint is Needed"},
        {[&] { s.setString(server.url().replace("127.0.0.1", "localhost"), "uploadS3Endpoint"); },
         "S3 Bucket is Missing"},
    };
    for (const auto& step : steps) {
        step.fill();
        Notifier::shared().hideNow();
        uploads().uploadImage();
        ASSERT_TRUE(spinUntil([&] { return noticeTitle() == step.title; })) << step.title;
    }
    EXPECT_EQ(server.requestCount(), 0);

    s.setUploadS3Bucket("shots");
    s.setUploadS3SharingMode(Choice::UploadS3SharingMode::Public);
    // The public link is this address and the file's name, without the bucket, although the upload
    // itself goes to /shots/ and the name.
    s.setString("https://cdn.example", "uploadS3PublicUrl");
    // Worked out ahead with the template for uploads, because the server's route needs the name
    // before the upload starts. It has to come out the same when the upload builds it.
    const QString name = Exporter::fileName(doc(), Exporter::uploadNameTemplate) + "p.png";
    server.respond("PUT", "/shots/" + name, 200);
    uploads().uploadImage();
    ASSERT_TRUE(spinUntil([&] { return clipboard() == "https://cdn.example/" + name; }))
        << "clipboard: " << clipboard().toStdString();
    EXPECT_EQ(noticeTitle(), "URL copied to the clipboard");
    EXPECT_EQ(noticeButton(), "Open");
    EXPECT_EQ(app->statusMenu().iconName(), "glimra-22-ok");
    ASSERT_EQ(telemetry.count("uploadS3"), 1);

    // A refused upload stops the progress at once.
    server.respond("PUT", "/shots/" + name, 403, "<Error><Code>AccessDenied</Code></Error>");
    uploads().uploadImage();
    ASSERT_TRUE(spinUntil([&] { return noticeTitle() == "Upload Failed"; }));
    // Read right after the notice with no further wait, so the progress must have ended by then.
    EXPECT_EQ(app->statusMenu().iconName(), "glimra-22");
    keys(QString(), QString());
}

TEST_F(Uploads, CompanionAnswersOnlyAPendingHandOffSealedWithOurKey) {
    FakeOpener desktop;
    ASSERT_TRUE(app->capture().loadImage(shot(), false));
    app->statusMenu().setupStatusItem();
    Settings::shared().setUploadMode(Choice::UploadMode::Quib);
    const QString key = Settings::shared().uploaderKeyString();
    // Builds the companion's callback: a time stamp in seconds, a colon and the link, encrypted
    // with the key k. An age of 31 gives a stamp from 31 seconds ago.
    const auto ready = [&](double age, const QString& k) {
        // Seventeen digits carry a double through text unchanged. The default of six would turn
        // 1700000000.5 into 1.7e+09 and lose the age.
        const QString payload =
            QString::number(double(QDateTime::currentMSecsSinceEpoch()) / 1000 - age, 'g', 17) +
            ":https://files.example/shot.png";
        openLink(*app,
                 "glimra://quib/ready=" + CompanionUploader::percentEncoded(*Crypti::encrypt(payload, k)));
    };

    // No hand-off yet: an answer does nothing.
    ready(0, key);
    EXPECT_EQ(noticeTitle(), "");

    uploads().uploadImage();
    ASSERT_TRUE(desktop.waitForLinks(1)) << "Vandrelo was not opened";
    EXPECT_TRUE(desktop.links()[0].startsWith("quib://upload="));
    EXPECT_TRUE(app->statusMenu().iconName().startsWith("glimra-22-animated"));
    // The key has the right length of 32 characters, so it is refused for being another key and
    // not for its size.
    ready(0, "AnotherKeyOf32LettersAndDigits00");
    // Too old at 31 seconds, while 29 is accepted below: the limit lies between the two.
    ready(31, key);
    EXPECT_EQ(noticeTitle(), "");
    // Refused answers do not use up the hand-off, so the right one can still arrive.
    EXPECT_TRUE(app->parts().companion().handOffPending());

    ready(29, key);
    EXPECT_EQ(noticeTitle(), "Upload Succeeded");
    EXPECT_EQ(noticeMessage(), "The image uploaded to your custom storage");
    EXPECT_EQ(noticeButton(), "Open");
    EXPECT_EQ(app->statusMenu().iconName(), "glimra-22-ok");
    EXPECT_FALSE(app->parts().companion().handOffPending());
    // Unlike a web-service upload, the hand-off neither empties the clipboard nor puts the link
    // there.
    EXPECT_EQ(clipboard(), "kept");

    // A second hand-off, since the first was ended by its answer.
    uploads().uploadImage();
    ASSERT_TRUE(desktop.waitForLinks(2));
    openLink(*app, "glimra://quib/off");
    EXPECT_EQ(noticeTitle(), "Upload Integration is Off");
    EXPECT_EQ(app->statusMenu().iconName(), "glimra-22");
}

TEST_F(Uploads, ConnectAndDisconnectAskBeforeTheModeChanges) {
    FakeOpener desktop;
    Settings::shared().setUploadMode(Choice::UploadMode::Cloud);
    // Written with a capital here and without one below: the command is recognised either way.
    openLink(*app, "glimra://quib/Connect");
    ASSERT_TRUE(spinUntil([] { return alertBox() != nullptr; })) << "connect did not ask";
    EXPECT_EQ(alertBox()->titleLabel()->text(), UploadCommands::connectTitle);
    // The question is still open, and the mode must not have changed yet.
    EXPECT_EQ(Settings::shared().uploadMode(), Choice::UploadMode::Cloud);
    alertBox()->button(1)->click(); // Cancel
    // Waits until the box is gone, or the next search could find this one.
    ASSERT_TRUE(spinUntil([] { return alertBox() == nullptr; }));
    EXPECT_EQ(Settings::shared().uploadMode(), Choice::UploadMode::Cloud);

    openLink(*app, "glimra://quib/connect");
    ASSERT_TRUE(spinUntil([] { return alertBox() != nullptr; }));
    alertBox()->button(0)->click();
    EXPECT_TRUE(spinUntil([] { return Settings::shared().uploadMode() == Choice::UploadMode::Quib; }));
    ASSERT_TRUE(desktop.waitForLinks(1));
    // The whole list is compared, which also shows that the cancelled question told the companion
    // nothing.
    EXPECT_EQ(desktop.links(), QStringList{"quib://glimra/connected"});

    openLink(*app, "glimra://quib/disconnect");
    ASSERT_TRUE(spinUntil([] { return alertBox() != nullptr; }));
    EXPECT_EQ(alertBox()->titleLabel()->text(), UploadCommands::disconnectTitle);
    alertBox()->button(0)->click();
    // The mode set at the start of the test is in force again.
    EXPECT_TRUE(spinUntil([] { return Settings::shared().uploadMode() == Choice::UploadMode::Cloud; }));
    ASSERT_TRUE(desktop.waitForLinks(2));
    EXPECT_EQ(desktop.links().value(1), "quib://glimra/disconnected");
}

TEST_F(Uploads, OnlyWebLinksOfAnUploadAreOpened) {
    Browser browser;
    uploads().openUploadedURL("https://cdn.example/a.png");
    ASSERT_TRUE(spinUntil([&] { return !browser.opened.isEmpty(); }));
    EXPECT_EQ(browser.opened, QStringList{"https://cdn.example/a.png"});
    // A local file, a script, the companion's own scheme and an address with no scheme at all.
    for (const char* link :
         {"file:///etc/passwd", "javascript:alert(1)", "quib://upload=x", "cdn.example/a"}) {
        Notifier::shared().hideNow();
        uploads().openUploadedURL(link);
        EXPECT_EQ(noticeTitle(), "Failed to open URL") << link;
    }
    // The browser hears of https links only, so it is the notice above that shows each refusal.
    EXPECT_EQ(browser.opened.size(), 1);
}

TEST_F(Uploads, ManageUploadsOpensTheGalleryOnlyWithAToken) {
    Browser browser;
    Settings::shared().setString("https://glimra.example", "webServiceBaseURL");
    Settings::shared().setToken("abc12XYZ789");
    app->statusMenu().gotoUploads();
    ASSERT_TRUE(spinUntil([&] { return !browser.opened.isEmpty(); })) << "the gallery was not opened";
    const QString page = browser.opened[0];
    EXPECT_TRUE(page.startsWith("https://glimra.example/gallery.html?code=")) << page.toStdString();
    EXPECT_FALSE(page.contains("abc12XYZ789"));
    // The text after "code=" has three pieces parted by two dots, as in "a.b.c", and the check
    // above makes sure that the token is not readable in it.
    EXPECT_EQ(page.section("code=", 1).count('.'), 2);
    ASSERT_TRUE(telemetry.last("goto:uploads"));
    EXPECT_EQ(telemetry.last("goto:uploads")->value("method"), "menu");

    Settings::shared().setToken(QString());
    app->statusMenu().gotoUploads();
    // Without a token the attempt is reported through telemetry, and no second page opens.
    ASSERT_TRUE(spinUntil([&] { return telemetry.oopsed("User without token executed goToUploads()"); }));
    EXPECT_EQ(browser.opened.size(), 1);
}

#include "UploadCommandsTest.moc"
