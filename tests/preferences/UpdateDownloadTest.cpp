// The update offer as the user meets it: confirming the prompt, the download's notice, the package shown
// in the file manager or the alert that says why not, against local servers and keys made by OpenSSL.
#include "UpdateDownloadFixture.h"

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>

// Follows a successful update from the prompt to the file manager. Revealing the package is what
// the test waits for; the other effects are checked right after without a further wait, so they
// must have happened by then.
TEST_F(UpdateDownloadTest, ConfirmedUpdateIsShownInTheFileManagerWithHowToInstallIt) {
    servePackage("/releases/Glimra-1.4.2.deb");
    launch("/releases/Glimra-1.4.2.deb");
    bool hidden = false;
    QObject::connect(offer.get(), &UpdateDownload::hideAppRequested, [&] { hidden = true; });
    confirmUpdate();
    ASSERT_TRUE(spinUntil([&] { return !desktop.revealed.isEmpty(); }, 30000))
        << "the package was never shown";

    // The package lies under fileName in the data folder, although its address ends in
    // Glimra-1.4.2.deb.
    const QString path = QDir(dir.filePath("data")).filePath(FileDownloader::fileName);
    EXPECT_EQ(desktop.revealed, QStringList{path});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == package);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(noticeTitle().toStdString(), "New Version Downloaded");
    EXPECT_TRUE(Notifier::shared().view()->message()->text().endsWith("sudo apt install " + path));
    EXPECT_EQ(lastEvent("autoupdate:confirmed").value("method").toString(), "menu");
    EXPECT_EQ(lastEvent("autoupdate:downloaded").value("latestBuild").toInt(), 120);
    EXPECT_FALSE(shownAlert());
}

TEST_F(UpdateDownloadTest, RefusedPackagesEndInAnAlertAndLeaveNothingBehind) {
    // 64 bytes is the length of an Ed25519 signature, so this one fails in the check itself and
    // not for its size.
    QByteArray badSignature = QByteArray(64, 'x');
    server.on("GET", "/bad.deb", [this](const auto&) { return TestHttpServer::Response(200, package); });
    server.on("GET", "/bad.deb.sig",
              [badSignature](const auto&) { return TestHttpServer::Response(200, badSignature); });
    // Nothing is registered for /away.deb itself: the redirect of its signature is enough to end
    // the download.
    server.on("GET", "/away.deb.sig", [this](const auto&) {
        TestHttpServer::Response r(302, {});
        r.headers.append({"Location", elsewhere.url("/pkg.deb.sig").toUtf8()});
        return r;
    });
    struct Case {
        const char* path;
        const char* message;
        const char* report; // the error report that says what went wrong
    } const cases[] = {
        {"/missing.deb", "Unknown Error. Try again, or download and update the app manually",
         "Download File response code 404"},
        {"/bad.deb",
         "The package's signature does not match. Try again, or download and update the app manually",
         "Signature check failed for "},
        {"/away.deb",
         "Download Stopped: redirected to another host. Try again, or download and update the app manually",
         "Download Stopped: redirected to another host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        launch(c.path);
        // Starts without the prompt, so the first alert to come up is the one about the failure.
        EXPECT_TRUE(offer->autoupdate());
        ASSERT_TRUE(spinUntil([] { return shownAlert() != nullptr; }, 30000)) << "no alert came up";
        AlertBox* alert = shownAlert();
        EXPECT_EQ(alert->titleLabel()->text().toStdString(), "Unable to update Glimra");
        EXPECT_EQ(alert->messageLabel()->text().toStdString(), c.message);
        alert->button(0)->click();
        // The next round waits for shownAlert(), so this alert has to be gone first or it would be
        // taken for the next one.
        ASSERT_TRUE(spinUntil([] { return !alertPending(); })) << "the alert did not close";
        EXPECT_EQ(noticeTitle(), QString());
        bool reported = false;
        // Searches the whole queue by the start of the message, since a report may go on with
        // details, as after "Signature check failed for ".
        for (const QVariant& e : telemetry->queueSnapshot())
            reported = reported || (e.toMap().value("type") == "oops" &&
                                    e.toMap().value("message").toString().startsWith(c.report));
        EXPECT_TRUE(reported) << "no report starting " << c.report;
        // The event carries only the reason and the alert adds the advice: "Unknown Error" plus
        // the fixed ending gives the first case's message.
        EXPECT_EQ(lastEvent("autoupdate:failed").value("error").toString() +
                      ". Try again, or download and update "
                      "the app manually",
                  QString::fromLatin1(c.message));
    }
    EXPECT_TRUE(desktop.revealed.isEmpty());
    EXPECT_EQ(QDir(dir.filePath("data")).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The other server is never asked, so the redirect is refused rather than followed.
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

TEST_F(UpdateDownloadTest, CancelInTheNoticeEndsTheDownloadWithoutAnAlert) {
    auto released = std::make_shared<std::atomic<bool>>(false);
    // Let go however the test ends, so the server stops at once.
    struct Release {
        std::shared_ptr<std::atomic<bool>> flag;
        ~Release() { *flag = true; }
    } release{released};
    TestHttpServer::Response held(200, package);
    held.chunked = true;
    // Keeps the transfer open midway until the flag is set, for at most 20 seconds, so that the
    // cancel finds a download still running.
    held.midway = [released] {
        QDeadlineTimer deadline(20000);
        while (!*released && !deadline.hasExpired())
            QThread::msleep(2);
    };
    server.on("GET", "/held.deb", [held](const auto&) { return held; });
    server.on("GET", "/held.deb.sig",
              [this](const auto&) { return TestHttpServer::Response(200, signature); });
    launch("/held.deb");
    ASSERT_TRUE(offer->autoupdate());
    // Checked without waiting: the notice has to be up by the time autoupdate() returns.
    EXPECT_EQ(noticeTitle().toStdString(), "Downloading New Version");
    // Signature and package make two requests; with fewer, the cancel would not meet a running
    // package transfer.
    ASSERT_TRUE(spinUntil([&] { return server.requestCount() == 2; })) << "the package was never asked for";
    Notifier::shared().customButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !lastEvent("autoupdate:canceled").isEmpty(); }))
        << "no cancel arrived";
    *released = true;
    EXPECT_EQ(noticeTitle(), QString());
    // An alert would be asked for in the same step as the event.
    EXPECT_FALSE(alertPending());
    EXPECT_TRUE(desktop.revealed.isEmpty());
}

// Sizes are divided by 1048576 and cut, not rounded, to one decimal: 12900000 gives 12.3, and
// 1048575 gives 0.9 rather than 1.0. A percentage of -1 means the length is unknown, so the size
// is shown as what has arrived so far.
TEST(UpdateDownload, ProgressLineShowsSizeAndPercentOrBytesSoFar) {
    struct Case {
        qint64 size;
        int percentage;
        const char* text;
    } const cases[] = {
        {5 * 1048576, 40, "Total size: 5.0mb, progress: 40%"},
        {12900000, 7, "Total size: 12.3mb, progress: 7%"},
        {1048575, 99, "Total size: 0.9mb, progress: 99%"},
        {3 * 1048576, -1, "Downloaded so far: 3.0mb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateDownload::progressText(c.size, c.percentage).toStdString(), c.text);
}
