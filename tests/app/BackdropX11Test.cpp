// The backdrop as a user switches it on a real X server: K and the tool strip's button put the frame
// around the screenshot, Ctrl+Z takes it away again, and the shadow keys change the picture at once.
#include "ToolX11Fixture.h"

#include "document/Encode.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include <QLabel>

namespace {

using tooltest::moveTo;
using tooltest::xdotool;

class BackdropX11 : public tooltest::ToolX11Test {
protected:
    void SetUp() override {
        ToolX11Test::SetUp();
        stored_ = Settings::shared().bdrConfig();
        Settings::shared().setBdrConfig(encode(QJsonObject{
            {"mode", "flat"}, {"colors", "D02060"}, {"padding", 60}, {"shadowIntensity", 0.6}, {"noise", 0}}));
    }
    void TearDown() override {
        Settings::shared().setBdrConfig(stored_);
        ToolX11Test::TearDown();
    }
    // The pixel the X server shows over an image point (y up; outside the screenshot reaches the frame).
    QColor onScreen(QPointF image) const {
        const QPoint p = screenAt(image);
        return window->screen()->grabWindow(0, p.x(), p.y(), 1, 1).toImage().pixelColor(0, 0);
    }
    static bool framed(QColor c) { return c.red() > c.green() + 80; }
    static int brightness(QColor c) { return c.red() + c.green() + c.blue(); }
    QAbstractButton* stripButton(const QString& prefix) const {
        for (QAbstractButton* b : window->toolbarInstruments->toolButtons())
            if (b->property("toolTitle").toString().startsWith(prefix)) return b;
        return nullptr;
    }
    bool isOn() { return doc().backdrop.c.isOn == 1; }

private:
    QString stored_;
};

QImage greyShot() {
    QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(90, 90, 90));
    return shot;
}

} // namespace

TEST_F(BackdropX11, KAndTheStripButtonSwitchItOnUndoSwitchesItOff) {
    ASSERT_TRUE(showShot(greyShot()));
    const QPointF frame(-30, 150); // left of the screenshot: the frame, once there is one
    ASSERT_FALSE(framed(onScreen(frame)));

    ASSERT_TRUE(xdotool({"key", "k"}));
    ASSERT_TRUE(spinUntil([&] { return isOn() && framed(onScreen(frame)); }, 3000))
        << "K shows no frame: " << onScreen(frame).name().toStdString();
    EXPECT_EQ(doc().backdrop.padBL, 60 * session->framer.dpr.get());

    ASSERT_TRUE(xdotool({"key", "ctrl+z"}));
    ASSERT_TRUE(spinUntil([&] { return !isOn() && !framed(onScreen(frame)); }, 3000)) << "undo keeps the frame";
    EXPECT_EQ(doc().canvasFrameWithBackdrop().width, 400);

    QAbstractButton* button = stripButton("Backdrop");
    ASSERT_TRUE(button && button->isVisible());
    ASSERT_TRUE(moveTo(button->mapToGlobal(button->rect().center())) && xdotool({"click", "1"}));
    ASSERT_TRUE(spinUntil([&] { return isOn() && framed(onScreen(frame)); }, 3000)) << "the button shows no frame";
    spinFor(200);
    EXPECT_FALSE(button->isChecked()) << "a command, not a tool that stays armed";
    EXPECT_TRUE(window->toolbarInstruments->toolButtons().front()->isChecked()) << "the strip marks the crop tool";

    // Right under the screenshot the shadow darkens the frame; [ weakens it down to none, at once.
    const QPointF below(200, -6);
    const int shadowed = brightness(onScreen(below));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(xdotool({"key", "bracketleft"}));
    ASSERT_TRUE(spinUntil([&] { return brightness(onScreen(below)) > shadowed + 30; }, 3000))
        << "the shadow stays: " << shadowed << " → " << brightness(onScreen(below));
    EXPECT_EQ(doc().backdrop.c.shadowIntensity, 0);
}

TEST_F(BackdropX11, KIsRefusedForAWindowWithItsOwnBackgroundAndForAHugeCanvas) {
    ASSERT_TRUE(showShot(greyShot()));
    doc().metadata.insert("backdropApplied", "true");
    const auto notice = [] {
        const Notifier& n = Notifier::shared();
        return n.state() == "hidden" || !n.view() ? QString() : n.view()->header()->text();
    };
    Notifier::shared().hideNow();
    ASSERT_TRUE(xdotool({"key", "k"}));
    ASSERT_TRUE(spinUntil([&] { return !notice().isEmpty(); }, 3000)) << "no notice";
    EXPECT_EQ(notice(), "Window already has backdrop");
    EXPECT_EQ(Notifier::shared().view()->message()->text(),
              "Change window capture setting to \"Transparent\", and take another screenshot.");
    EXPECT_FALSE(isOn());

    // 4000 × 4000 is 16 megapixels: too large.
    QImage huge(4000, 4000, QImage::Format_ARGB32_Premultiplied);
    huge.fill(QColor(90, 90, 90));
    ASSERT_TRUE(app->capture().loadImage(huge, false));
    Notifier::shared().hideNow();
    ASSERT_TRUE(xdotool({"key", "k"}));
    ASSERT_TRUE(spinUntil([&] { return !notice().isEmpty(); }, 3000)) << "no notice";
    EXPECT_EQ(notice(), "The image is too large");
    EXPECT_EQ(Notifier::shared().view()->message()->text(), "Crop or resize to 15 megapixel first");
    EXPECT_FALSE(isOn());
}
