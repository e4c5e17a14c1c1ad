/*
 * Builds the update offer on top of settings, telemetry and updater objects, so that a test can
 * drive it as a user would and then read what came of it. SetUp starts the servers and signs a
 * package; a test registers answers, calls launch and only then uses offer, which is null before.
 * The outcome shows in the desktop's record, the telemetry queue and the shared Notifier. Since
 * the Notifier is not part of the fixture, TearDown has to hide its notice.
 */
#pragma once
// The program's update offer over stored values of a version check that found a package on a local server,
// with keys made by OpenSSL and a made-up desktop that records what it was asked to show.
#include "preferences/UpdateDownload.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "platform/Defaults.h"
#include "preferences/Updater.h"
#include "support/AlertWatch.h"
#include "support/Ed25519Signer.h"
#include "support/FakeDesktop.h"
#include "support/ManualTimerSource.h"
#include "support/SpinUntil.h"
#include "support/TestHttpServer.h"
#include "ui/CtrlButton.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class UpdateDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(elsewhere.start(QStringLiteral("127.0.0.2")));
        package = QByteArray("a signed package ").repeated(200000);
        signature = signer.sign(package);
    }
    void TearDown() override {
        // The notice goes first, then the objects in the reverse order of launch, since the later
        // ones were built from references to the earlier ones.
        Notifier::shared().hideNow();
        offer.reset();
        updater.reset();
        telemetry.reset();
        settings.reset();
        defaults.reset();
    }

    // The program as it starts with these stored values (a version check has found packagePath).
    void launch(const QString& packagePath, bool withKey = true) {
        defaults = std::make_unique<Defaults>(dir.filePath("defaults.json"), 0);
        defaults->setObject(server.url(), "webServiceBaseURL");
        defaults->setObject(server.url(packagePath), "latestVersionPackageUrl");
        defaults->setObject(server.url("/newversion.html"), "latestVersionURL");
        defaults->setObject(qint64(10402), "latestVersionCode");
        defaults->setObject(qint64(120), "latestBuild");
        if (withKey) defaults->setObject(signer.publicKeyPem(), "updatePublicKey");
        settings = std::make_unique<Settings>(*defaults);
        telemetry = std::make_unique<Telemetry>(*settings, *defaults);
        updater = std::make_unique<Updater>(Updater::Config(), *settings, *telemetry, timers);
        offer = std::make_unique<UpdateDownload>(*updater, *settings, *telemetry, dir.filePath("data"));
    }

    // The handlers read package and signature at the time of each request, so a test mustn't
    // change them while a download runs.
    void servePackage(const QString& path) {
        server.on("GET", path, [this](const auto&) { return TestHttpServer::Response(200, package); });
        server.on("GET", path + ".sig",
                  [this](const auto&) { return TestHttpServer::Response(200, signature); });
    }

    // The status menu's item, then "Ok" in the prompt as the user would.
    void confirmUpdate() {
        // The text passed here comes back as the method of the autoupdate:confirmed event.
        offer->suggestAutoupdate("menu");
        ASSERT_TRUE(spinUntil([] { return shownAlert() != nullptr; })) << "no prompt came up";
        AlertBox* prompt = shownAlert();
        EXPECT_EQ(prompt->titleLabel()->text().toStdString(), "Update the app?");
        prompt->button(0)->click();
    }

    // Later events overwrite earlier matches; without a match the map is empty, and its values
    // read as an empty string or 0.
    QVariantMap lastEvent(const QString& type) const {
        QVariantMap found;
        for (const QVariant& e : telemetry->queueSnapshot())
            if (e.toMap().value("type").toString() == type) found = e.toMap();
        return found;
    }

    // An empty string stands for no notice on show, whether there is no view or the state is
    // hidden.
    QString noticeTitle() const {
        NotificationView* view = Notifier::shared().view();
        return view && Notifier::shared().state() != "hidden" ? view->header()->text() : QString();
    }

    QTemporaryDir dir;
    FakeDesktop desktop;
    // Built from desktop, so it has to be declared after it; dir stands above them all and is
    // removed last.
    PlatformBackends::Installed installed = PlatformBackends::install(desktop.backends());
    Ed25519Signer signer;
    TestHttpServer server, elsewhere;
    QByteArray package, signature;
    ManualTimerSource timers;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Telemetry> telemetry;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<UpdateDownload> offer;
};
