// The Upload pane in the hub's own preferences window: the target's section and the window's height,
// the region or endpoint choice, the URL fields, the lifetime slider, the token and the connection test.
#include "PrefsFixture.h"

#include "core/Secrets.h"
#include "core/Settings.h"
#include "core/TrustedCa.h"
#include "editor/MainWindowController.h"
#include "platform/Defaults.h"
#include "preferences/PrefUploadViewController.h"
#include "support/AlertWatch.h"
#include "support/S3TestServer.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using prefstest::PrefsTest;

TEST(NormalizeURL, SchemeAndTrailingSlash) {
    const struct {
        const char* in;
        bool slash;
        const char* out;
    } cases[] = {
        {"  s3.example.com/ ", false, "https://s3.example.com"},
        {"http://minio.local:9000", false, "http://minio.local:9000"},
        {"cdn.example.com/shots", true, "https://cdn.example.com/shots/"},
        {"https://cdn.example.com/", true, "https://cdn.example.com/"},
        {"   ", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeURL(c.in, c.slash), c.out) << c.in;
}

class PrefsUpload : public PrefsTest {
protected:
    // Opens the Upload tab through the fixture, so settings that the pane should start from have
    // to be written before this call.
    PrefUploadViewController& pane() { return *open("upload").upload(); }
    // Picks a row with arrow keys as a user would, so the box sends its usual signals at each row
    // passed and not just at the last. An id that is not in the box gives -1 from findData, so the
    // walk goes up until the index stops changing and the ASSERT ends it instead of looping for
    // ever.
    void choose(QComboBox* box, const QString& id) {
        box->setFocus();
        while (box->currentData().toString() != id) {
            const int before = box->currentIndex();
            QTest::keyClick(box, box->findData(id) > before ? Qt::Key_Down : Qt::Key_Up);
            ASSERT_NE(box->currentIndex(), before) << id.toStdString();
        }
    }
};

// Walks through the targets in one window and compares its height with that of the empty pane,
// taken before the first change. The sections exclude one another, so each choice is checked for
// what it hides as well as for what it shows.
TEST_F(PrefsUpload, TheChosenTargetShowsItsSectionAndTheWindowFollowsItsHeight) {
    PrefUploadViewController& p = pane();
    EXPECT_EQ(p.ddlUploadMode->currentData().toString(), "none");
    EXPECT_TRUE(p.viewDisabled->isVisible());
    EXPECT_FALSE(p.boxS3->isVisible() || p.boxCloud->isVisible());
    EXPECT_TRUE(p.radioS3HaveRegion->isChecked());
    EXPECT_EQ(p.sliderS3Expiration->value(), 6);
    EXPECT_EQ(p.labelExpiration->text(), "7 days");
    // The height without a target section; the end of the test expects the window to come back to
    // exactly this.
    const int small = app->preferences().height();

    choose(p.ddlUploadMode, "s3");
    EXPECT_EQ(Settings::shared().uploadMode(), Choice::UploadMode::S3);
    EXPECT_TRUE(p.boxS3->isVisible());
    EXPECT_FALSE(p.boxCloud->isVisible() || p.viewDisabled->isVisible());
    EXPECT_FALSE(p.viewS3Endpoint->isVisible());
    // The pane reaches its new height through the event loop, not within the key press, so the
    // heights below are read after this wait.
    ASSERT_TRUE(spinUntil([&] { return p.height() == p.fittingHeight(); }))
        << p.height() << " " << p.fittingHeight();
    EXPECT_GT(app->preferences().height(), small + 200);
    // At least 28 pixels beyond the box's last row, so the section does not end flush with the
    // pane's edge.
    EXPECT_GE(p.fittingHeight(), p.boxS3->geometry().bottom() + 28);
    // The editor's export buttons offer Upload now.
    EXPECT_TRUE(window->exportIcons.join(' ').toLower().contains("upload"))
        << window->exportIcons.join(' ').toStdString();

    choose(p.ddlUploadMode, "cloud");
    EXPECT_TRUE(p.boxCloud->isVisible());
    EXPECT_FALSE(p.boxS3->isVisible());
    choose(p.ddlUploadMode, "none");
    EXPECT_FALSE(window->exportIcons.join(' ').toLower().contains("upload"));
    // This target has neither of the two sections, so it shows the same view as "none" and the
    // window shrinks back to its first height.
    choose(p.ddlUploadMode, "quib");
    EXPECT_TRUE(p.viewDisabled->isVisible());
    EXPECT_FALSE(p.boxS3->isVisible() || p.boxCloud->isVisible());
    ASSERT_TRUE(spinUntil([&] { return app->preferences().height() == small; }));
}

// Follows typed values into both the settings and the fields. The order matters: the endpoint is
// filled in first, so that the return to a region has something to clear.
TEST_F(PrefsUpload, EndpointAndRegionAndTheUrlFieldsAreStoredNormalised) {
    Settings& s = Settings::shared();
    PrefUploadViewController& p = pane();
    choose(p.ddlUploadMode, "s3");
    click(p.radioS3HaveEndpoint);
    // Choosing an endpoint puts "auto" in as the region, in the setting and in the field, and the
    // region field stays visible for changing it.
    EXPECT_EQ(s.uploadS3Region(), "auto");
    EXPECT_EQ(p.tvS3Region->text(), "auto");
    EXPECT_TRUE(p.viewS3Endpoint->isVisible() && p.viewS3Region->isVisible());
    type(p.tvS3Endpoint, "minio.example.com/");
    EXPECT_EQ(s.uploadS3Endpoint(), "https://minio.example.com");
    // The normalised address is written back to the field too, so the user sees what was stored.
    EXPECT_EQ(p.tvS3Endpoint->text(), "https://minio.example.com");
    EXPECT_FALSE(p.labelEndpointWarning->isVisible());
    // Plain http is kept, with a warning beside it.
    type(p.tvS3Endpoint, "http://minio.local:9000/");
    EXPECT_EQ(s.uploadS3Endpoint(), "http://minio.local:9000");
    EXPECT_TRUE(p.labelEndpointWarning->isVisible());
    click(p.radioS3HaveRegion);
    EXPECT_FALSE(p.labelEndpointWarning->isVisible());
    // Going back to a region empties the endpoint and also removes the "auto" that came with it,
    // leaving the region for the user to fill in.
    EXPECT_EQ(s.uploadS3Endpoint(), "");
    EXPECT_EQ(s.uploadS3Region(), "");
    EXPECT_FALSE(p.viewS3Endpoint->isVisible());

    choose(p.ddlS3SharingMode, "public");
    EXPECT_EQ(s.uploadS3SharingMode(), Choice::UploadS3SharingMode::Public);
    EXPECT_TRUE(p.viewS3PublicURL->isVisible());
    EXPECT_FALSE(p.viewS3Expiration->isVisible());
    type(p.tvS3PublicURL, "cdn.example.com/shots");
    // The public URL ends with a slash, unlike the endpoint above, which loses its own.
    EXPECT_EQ(s.uploadS3PublicUrl(), "https://cdn.example.com/shots/");
    type(p.tvS3Bucket, "  shots  ");
    EXPECT_EQ(s.uploadS3Bucket(), "shots");
}

// 5000 seconds matches no row of the slider. Opening the pane selects row 6 and also corrects the
// stored value to 7 × 24 × 3600 = 604800.
TEST_F(PrefsUpload, AnUnknownLifetimeReadsAsSevenDaysAndTheSliderStoresItsRow) {
    Settings& s = Settings::shared();
    // Written before pane() is called, because the correction is expected from the opening of the
    // pane.
    s.setUploadS3PresignExpiration(5000);
    s.setUploadS3SharingMode(Choice::UploadS3SharingMode::Presign);
    s.setUploadMode(Choice::UploadMode::S3);
    PrefUploadViewController& p = pane();
    EXPECT_EQ(p.sliderS3Expiration->value(), 6);
    EXPECT_EQ(s.uploadS3PresignExpiration(), 604800);
    EXPECT_TRUE(p.viewS3Expiration->isVisible());
    p.sliderS3Expiration->setFocus();
    // Four steps left from row 6 lead to row 2, which is 12 hours: 12 × 3600 = 43200 seconds.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(p.sliderS3Expiration, Qt::Key_Left);
    EXPECT_EQ(p.sliderS3Expiration->value(), 2);
    EXPECT_EQ(p.labelExpiration->text(), "12 hrs");
    EXPECT_EQ(s.uploadS3PresignExpiration(), 43200);
}

// The same fields are followed to two places: the secret store, which must hold the trimmed
// values, and the plain settings, which must not have the access key. The menu is built before the
// pane opens so that its item can be watched while the token changes.
TEST_F(PrefsUpload, KeysAndTokenGoToTheSecureSettingsAndTheTokenShowsTheUploadsItem) {
    settings.keepToken();
    app->statusMenu().buildMenu();
    QAction* uploads = app->statusMenu().uploadsItem();
    ASSERT_TRUE(uploads);
    PrefUploadViewController& p = pane();
    choose(p.ddlUploadMode, "s3");
    type(p.tvS3Access, " AKIAEXAMPLE ");
    type(p.tvS3Secret, "s3cr3t");
    // Secrets are written in the background, so the test waits for the writes to finish before it
    // reads the values back.
    ASSERT_TRUE(Secrets::shared().waitForWrites(10000));
    EXPECT_EQ(Secrets::shared().value(Secrets::keyS3Access), "AKIAEXAMPLE");
    EXPECT_EQ(Secrets::shared().value(Secrets::keyS3Secret), "s3cr3t");
    EXPECT_FALSE(Defaults::standard().hasEntry("s3access"));

    choose(p.ddlUploadMode, "cloud");
    type(p.tvCloudToken, "  tok-123 ");
    // The menu item follows the field as soon as the token is entered, before the write has been
    // waited for, and hides again when the token is emptied.
    EXPECT_TRUE(uploads->isVisible());
    ASSERT_TRUE(Secrets::shared().waitForWrites(10000));
    EXPECT_EQ(Secrets::shared().value(Secrets::keyToken), "tok-123");
    type(p.tvCloudToken, "");
    EXPECT_FALSE(uploads->isVisible());
    // The store is shared by the whole process; without this the keys would still be there for the
    // tests that follow.
    Secrets::shared().set(std::nullopt, Secrets::keyS3Access);
    Secrets::shared().set(std::nullopt, Secrets::keyS3Secret);
}

// With neither region nor endpoint the connection test ends in an alert. The result then stays
// beside the button until a setting that bears on the connection changes: the bucket clears it,
// the public URL does not.
TEST_F(PrefsUpload, AFailedConnectionTestAlertsAndOnlyASettingOfTheTargetResetsIt) {
    Settings& s = Settings::shared();
    s.setUploadS3Region("");
    s.setUploadS3Endpoint("");
    PrefUploadViewController& p = pane();
    choose(p.ddlUploadMode, "s3");
    EXPECT_FALSE(p.labelS3Test->isVisible());
    click(p.btnS3Test);
    ASSERT_TRUE(spinUntil([] { return shownAlert() != nullptr; })) << "no alert";
    EXPECT_EQ(shownAlert()->titleLabel()->text(), "S3 Connection Test Failed");
    EXPECT_EQ(shownAlert()->messageLabel()->text(), "Region is required when no endpoint is provided.");
    // Dismissing the alert leaves the result label in place, and the button is back for another
    // try.
    shownAlert()->reject();
    EXPECT_EQ(p.labelS3Test->text(), "Test Failed");
    EXPECT_TRUE(p.labelS3Test->isVisible() && p.btnS3Test->isVisible());
    EXPECT_FALSE(p.spinnerS3Test->isVisible());
    EXPECT_EQ(telemetry.last("s3test")->value("message").toString(), "fail");
    type(p.tvS3PublicURL, "cdn.example.com");
    EXPECT_TRUE(p.labelS3Test->isVisible()); // the public URL does not reset the result
    type(p.tvS3Bucket, "other");
    EXPECT_FALSE(p.labelS3Test->isVisible());
}

// The test as the user runs it: keys typed into the pane, against a local server that checks signatures.
TEST_F(PrefsUpload, ConnectionTestAgainstAServerThatChecksSignaturesIsGoodToGo) {
    // Runs the connection test twice against the local server, first with a bucket name that does
    // not exist there and then with the right one, without reopening the pane.
    S3TestServer server;
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    // The default TLS configuration belongs to the whole process, so it is kept here and put back
    // at the end.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    {
        // The server's certificate authority is named in a throwaway settings file, so the hub's
        // own settings never hold it. The file goes with this block; what was read from it has
        // been applied by then.
        QTemporaryDir dir;
        Defaults defaults(dir.filePath("settings.json"));
        defaults.setString(server.caFile(), "extraCaFile");
        Settings trusting(defaults);
        ASSERT_TRUE(TrustedCa::addFromSettings(trusting));
    }
    PrefUploadViewController& p = pane();
    choose(p.ddlUploadMode, "s3");
    type(p.tvS3Access, S3TestServer::accessKey);
    type(p.tvS3Secret, S3TestServer::secretKey);
    // The capital letter is there to bring up the notice about the name.
    type(p.tvS3Bucket, "Shots");
    click(p.radioS3HaveEndpoint);
    type(p.tvS3Endpoint, server.endpoint());
    click(p.btnS3Test);
    // An upper-case bucket only warns; the test goes on (and fails, as the bucket is "shots").
    EXPECT_EQ(hubtest::noticeTitle(), "Uppercase Bucket Name");
    // While the check runs the label tells its progress and the button is hidden, so a second run
    // cannot be started with it.
    EXPECT_EQ(p.labelS3Test->text(), "Checking connection…");
    EXPECT_FALSE(p.btnS3Test->isVisible());
    ASSERT_TRUE(spinUntil([] { return shownAlert() != nullptr; }, 30000)) << "no outcome";
    shownAlert()->reject();
    type(p.tvS3Bucket, S3TestServer::bucket);
    click(p.btnS3Test);
    // The button comes back when the check has ended, whatever the outcome, so the label can be
    // read after this.
    ASSERT_TRUE(spinUntil([&] { return p.btnS3Test->isVisible(); }, 30000)) << "no outcome";
    EXPECT_EQ(p.labelS3Test->text(), "Good to go!");
    EXPECT_EQ(telemetry.last("s3test")->value("message").toString(), "success");
    const QStringList requests = server.requests();
    // The check uploads a small object, and the bucket stands in the path rather than in the host
    // name: test_, eight upper-case hex digits and .txt, for instance /shots/test_0A1B2C3D.txt.
    EXPECT_FALSE(requests.filter(QRegularExpression("^PUT /shots/test_[0-9A-F]{8}\\.txt$")).isEmpty())
        << requests.join(", ").toStdString();
    QSslConfiguration::setDefaultConfiguration(before);
    Secrets::shared().set(std::nullopt, Secrets::keyS3Access);
    Secrets::shared().set(std::nullopt, Secrets::keyS3Secret);
}

} // namespace
