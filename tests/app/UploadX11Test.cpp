// Uploading as a user does: a click on the editor's Upload control, then Ctrl+E through the application
// menu, each against a local web service; the link is read back from the clipboard by another program.
#include "ToolX11Fixture.h"
#include "support/XClip.h"

#include "support/TestHttpServer.h"

#include <QNetworkAccessManager>

namespace {

using tooltest::xdotool;


class UploadX11 : public tooltest::ToolX11Test {
protected:
    void SetUp() override {
        ToolX11Test::SetUp();
        settings.keepToken();
        settings.keepString("uploadEndpoint");
    }
    void TearDown() override {
        QNetworkAccessManager().clearConnectionCache();
        ToolX11Test::TearDown();
    }
};

} // namespace

TEST_F(UploadX11, UploadControlAndCtrlEPutTheLinkOnTheClipboard) {
    TestHttpServer server;
    std::atomic<int> served{0};
    server.on("POST", "/up", [&](const TestHttpServer::Request&) {
        return TestHttpServer::Response(200,
                                        "SUCCESS: https://up.example/" + QByteArray::number(++served) + "\n");
    });
    ASSERT_TRUE(server.start());
    Settings::shared().setUploadMode(Choice::UploadMode::Cloud);
    Settings::shared().setToken("tok-1234567890");
    Settings::shared().setString(server.url("/up"), "uploadEndpoint");
    ASSERT_TRUE(showShot(whiteShot()));

    CtrlTooltippedSegments* bar = window->scExportButtons;
    const int segment = int(window->exportIcons.indexOf("20-upload-lite"));
    ASSERT_GE(segment, 0) << "no Upload control in the editor";
    ASSERT_TRUE(tooltest::moveTo(bar->mapToGlobal(bar->rectForSegment(segment).center())));
    ASSERT_TRUE(xdotool({"click", "1"}));
    // A first click the window manager took for the focus uploads nothing: a user clicks again.
    if (!server.waitForRequests(1, 3000)) {
        ASSERT_TRUE(xdotool({"click", "1"}));
        ASSERT_TRUE(server.waitForRequests(1)) << "the Upload control sent nothing";
    }
    ASSERT_TRUE(spinUntil([] { return xclip::text() == "https://up.example/1"; }, 10000))
        << "clipboard: " << xclip::text().toStdString();
    EXPECT_FALSE(window->isVisible()) << "an upload hides the editor";

    ASSERT_TRUE(showShot(whiteShot()));
    ASSERT_TRUE(xdotool({"key", "ctrl+e"}));
    ASSERT_TRUE(server.waitForRequests(2)) << "Ctrl+E sent nothing";
    ASSERT_TRUE(spinUntil([] { return xclip::text() == "https://up.example/2"; }, 10000))
        << "clipboard: " << xclip::text().toStdString();
    EXPECT_EQ(server.requests()[1].parts.value(1).content, "tok-1234567890");
}
