// The editor window's update button as a user meets it in the running program, with a key to check
// packages set: the prompt answered with the keyboard, the download from a server on 127.0.0.1, and the
// package shown by the file manager over the session bus (a stand-in registered here).
#include "ToolX11Fixture.h"

#include "app/HubParts.h"
#include "core/Settings.h"
#include "platform/Workspace.h"
#include "preferences/FileDownloader.h"
#include "preferences/UpdateDownload.h"
#include "support/AlertWatch.h"
#include "support/Ed25519Signer.h"
#include "support/FileManagerStandIn.h"
#include "support/TestHttpServer.h"
#include "ui/CtrlButton.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include <QDir>
#include <QLabel>
#include <QNetworkAccessManager>

namespace {

using tooltest::moveTo;
using tooltest::xdotool;

class SignedUpdateX11 : public tooltest::ToolX11Test {
protected:
    void SetUp() override {
        ToolX11Test::SetUp();
        ASSERT_TRUE(server.start());
        package = QByteArray("a signed package ").repeated(300000);
        const QByteArray signature = signer.sign(package);
        server.on("GET", "/pkg/Glimra-900.deb",
                  [this](const auto&) { return TestHttpServer::Response(200, package); });
        server.on("GET", "/pkg/Glimra-900.deb.sig",
                  [signature](const auto&) { return TestHttpServer::Response(200, signature); });
        Settings& s = Settings::shared();
        s.setString(server.url(), "webServiceBaseURL");
        s.setString(signer.publicKeyPem(), "updatePublicKey");
        s.setLatestVersionPackageUrl(server.url("/pkg/Glimra-900.deb"));
        s.setLatestBuild(900);
        s.setLatestVersionCode(90100);
        ASSERT_EQ(s.updatePublicKey().toStdString(), signer.publicKeyPem().toStdString());
        ASSERT_EQ(signature.size(), 64);
    }
    void TearDown() override {
        Notifier::shared().hideNow();
        QNetworkAccessManager().clearConnectionCache();
        Settings& s = Settings::shared();
        s.setString(QString(), "webServiceBaseURL");
        s.setString(QString(), "updatePublicKey");
        s.setLatestVersionPackageUrl(QString());
        s.setLatestBuild(0);
        s.setLatestVersionCode(0);
        // The update entries hide again for the tests that follow in this process.
        appl->revealUpdateButtons();
        ToolX11Test::TearDown();
    }

    Ed25519Signer signer;
    TestHttpServer server;
    QByteArray package;
};

} // namespace

TEST_F(SignedUpdateX11, TheUpdateButtonFetchesTheSignedPackageAndTheFileManagerShowsIt) {
    FileManagerStandIn fileManager;
    if (fileManager.takenElsewhere()) GTEST_SKIP() << "a real file manager owns the name on this bus";
    ASSERT_TRUE(fileManager.registered());

    QImage shot(500, 300, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(240, 240, 240));
    ASSERT_TRUE(showShot(shot));
    appl->revealUpdateButtons();
    ASSERT_TRUE(
        WaitFor::condition([&] { return window->btnUpdate->isVisible(); }, "the update button shows"));

    ASSERT_TRUE(moveTo(window->btnUpdate->mapToGlobal(window->btnUpdate->rect().center())) &&
                xdotool({"click", "1"}));
    // Return goes to the window that has the keyboard: the prompt, once the window manager gave it focus.
    ASSERT_TRUE(WaitFor::condition([] { return shownAlert() && shownAlert()->isActiveWindow(); },
                                   "the prompt comes up with the keyboard"));
    EXPECT_EQ(shownAlert()->titleLabel()->text().toStdString(), "Update the app?");
    ASSERT_TRUE(xdotool({"key", "Return"}));

    ASSERT_TRUE(WaitFor::condition([&] { return !fileManager.shown.isEmpty(); },
                                   "the file manager shows the package", 20000));
    const QString path = QDir(FileDownloader::defaultFolder()).filePath(FileDownloader::fileName);
    EXPECT_EQ(fileManager.shown, QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == package);
    EXPECT_FALSE(window->isVisible()); // the editor left the screen for the download
    EXPECT_EQ(Notifier::shared().view()->header()->text().toStdString(), "New Version Downloaded");
    EXPECT_EQ(telemetry.count("autoupdate:confirmed"), 1);
    EXPECT_EQ(telemetry.count("autoupdate:downloaded"), 1);
    file.remove();
}
