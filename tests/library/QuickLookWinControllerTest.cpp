// The preview panel: its size and place beside the library window, and what it shows for real files.
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "library/ClickableImageView.h"
#include "library/CurtainWindowController.h"
#include "library/QuickLookWinController.h"
#include "platform/Defaults.h"

#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Tests the preview panel in two ways. The frame test calls panelFrame alone, which turns an image
// size, an optional sender rectangle and a free area into the panel's rectangle, so it needs no
// window. The fixture's tests run a real controller over settings in a temporary folder. There
// loadImage names the file and showWindow asks for the panel, but the picture arrives from
// background work, so a test waits for isOn or for that work to end before it looks at the window.
struct FrameCase {
    const char* what;
    QSize image;
    std::optional<QRect> sender;
    QRect expected;
};

// A screen whose free area is 1440 × 875 and a library window at its top right, 400 × 375.
const QRect kVisible(0, 0, 1440, 875);
// The sender covers x from 1000 to 1400, so far more room lies to its left than to its right.
const QRect kSender(1000, 0, 400, 375);

// Walks the queue from its newest entry and judges only the latest "oops". An older entry with the
// wanted function does not count once another failure has followed it.
bool lastOopsIs(const QString& function) {
    const QVariantList queue = Telemetry::shared().queueSnapshot();
    for (auto it = queue.crbegin(); it != queue.crend(); ++it)
        if (it->toMap().value("type") == "oops") return it->toMap().value("function") == function;
    return false;
}

} // namespace

TEST(QuickLookPanelFrame, FitsBesideTheSenderOrCentresOnTheScreen) {
    // With the sender at x 1000 the panel ends at 984, a gap of 16. The wide image gets 984 - 24 =
    // 960 across and 960 × 2 / 3 = 640 down. The tall one gets 825 down, so 825 / 3 = 275 across,
    // and starts at 984 - 275 = 709. Without a sender the centre gives (1440 - 1200) / 2 = 120 and
    // (875 - 800) / 2 = 37.5, cut to 37. On the right side the panel starts at 410 + 16 = 426.
    const FrameCase cases[] = {
        {"wide image: the room left of the sender bounds it", {3000, 2000}, kSender, {24, 30, 960, 640}},
        {"tall image: the room below the sender's top bounds it", {1000, 3000}, kSender, {709, 30, 275, 825}},
        {"small image: never enlarged", {800, 600}, kSender, {184, 30, 800, 600}},
        {"no sender: never wider than 1200, centred", {3000, 2000}, std::nullopt, {120, 37, 1200, 800}},
        {"sender at the left edge: the panel goes to its right",
         {800, 600},
         QRect(10, 0, 400, 375),
         {426, 30, 800, 600}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto frame = QuickLookWinController::panelFrame(c.image, c.sender, kVisible);
        ASSERT_TRUE(frame);
        EXPECT_EQ(*frame, c.expected);
    }
    // An empty image size has no proportions to fit, so there is no frame at all.
    EXPECT_FALSE(QuickLookWinController::panelFrame({}, kSender, kVisible));
}

class QuickLookWinControllerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<Defaults>(dir.filePath("defaults.json"), 0);
        settings = std::make_unique<Settings>(*defaults);
        panel = std::make_unique<QuickLookWinController>(*settings);
    }
    // The suffix of the name picks the format. The tests use .png, which is lossless, so they can
    // compare pixel colours exactly.
    QString writeImage(const QString& name, QSize size, QColor color) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QTemporaryDir dir;
    // Settings is built over the defaults and the panel over the settings. Members are destroyed
    // from last to first, so this order takes the panel down before what it refers to.
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<QuickLookWinController> panel;
};

TEST_F(QuickLookWinControllerTest, ShowsTheFilesPictureAndClosesOnAClick) {
    const QString path = writeImage("shot.png", {300, 200}, Qt::red);
    int hidden = 0;
    panel->onHidden = [&] { ++hidden; };
    panel->loadImage(path, nullptr);
    panel->showWindow();
    ASSERT_TRUE(WaitFor::condition([&] { return panel->isOn(); }, "the panel shows the picture"));
    EXPECT_TRUE(panel->window()->isVisible());
    // The picture is smaller than the screen, so the panel takes its size unscaled.
    EXPECT_EQ(panel->window()->size(), QSize(300, 200));
    EXPECT_EQ(panel->imageView()->image().pixelColor(10, 10), QColor(Qt::red));

    QTest::mouseClick(panel->imageView(), Qt::LeftButton);
    EXPECT_FALSE(panel->isOn());
    EXPECT_FALSE(panel->window()->isVisible());
    // Closing lets go of the picture too, so the next showing cannot begin with the old one.
    EXPECT_TRUE(panel->imageView()->image().isNull());
    EXPECT_EQ(hidden, 1);
}

TEST_F(QuickLookWinControllerTest, AFileThatIsNoImageShowsNothingAndHidesTheLastPicture) {
    const QString good = writeImage("shot.png", {300, 200}, Qt::blue);
    const QString broken = dir.filePath("broken.png");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    // Nothing shown before: no empty panel appears.
    panel->loadImage(broken, nullptr);
    panel->showWindow();
    // No condition can be polled for something that must not happen. The test lets the background
    // work end and then checks that no panel came up.
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    EXPECT_FALSE(panel->isOn());
    EXPECT_FALSE(panel->window()->isVisible());
    EXPECT_TRUE(lastOopsIs("loadImage(from:sender:)"));

    // A picture on screen: the broken file does not leave it standing for the wrong file.
    panel->loadImage(good, nullptr);
    panel->showWindow();
    ASSERT_TRUE(WaitFor::condition([&] { return panel->isOn(); }, "the panel shows the good picture"));
    panel->loadImage(broken, nullptr);
    panel->showWindow();
    // Here the panel is known to be up, so its going away can be awaited directly.
    ASSERT_TRUE(WaitFor::condition([&] { return !panel->isOn(); }, "the panel goes for the broken file"));
    EXPECT_FALSE(panel->window()->isVisible());
}

TEST_F(QuickLookWinControllerTest, OnlyThePictureAskedForLastIsShown) {
    // The first image has 3,000,000 pixels and the second 20,000, so the first may well finish
    // decoding after the second. A late result for the first must not replace the picture asked
    // for last.
    const QString first = writeImage("first.png", {2000, 1500}, Qt::red);
    const QString second = writeImage("second.png", {200, 100}, Qt::green);
    panel->loadImage(first, nullptr);
    panel->loadImage(second, nullptr);
    panel->showWindow();
    // Waiting for isOn alone could end before the slower image is done, and a late overwrite would
    // go unseen.
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    ASSERT_TRUE(panel->isOn());
    EXPECT_EQ(panel->window()->size(), QSize(200, 100));
    EXPECT_EQ(panel->imageView()->image().pixelColor(5, 5), QColor(Qt::green));
}

TEST_F(QuickLookWinControllerTest, TheCurtainDimsTheScreenBehindThePanelAndAClickOnItClosesBoth) {
    // The curtain is switched on in the defaults first, then settings and panel are built anew
    // over them.
    defaults->setBool(true, "libQLCurtain");
    settings = std::make_unique<Settings>(*defaults);
    panel = std::make_unique<QuickLookWinController>(*settings);
    QWidget caller;
    caller.show();
    panel->caller = &caller;
    panel->loadImage(writeImage("shot.png", {300, 200}, Qt::red), nullptr);
    panel->showWindow();
    ASSERT_TRUE(WaitFor::condition([&] { return panel->isOn(); }, "the panel shows the picture"));
    QWidget* curtain = panel->curtainController()->window();
    ASSERT_TRUE(curtain->isVisible());
    EXPECT_EQ(curtain->geometry(), QGuiApplication::primaryScreen()->geometry());

    // The click goes to a child widget of the curtain, not to the curtain's window itself.
    QWidget* face = curtain->findChild<QWidget*>();
    ASSERT_TRUE(face);
    QTest::mouseClick(face, Qt::LeftButton);
    EXPECT_FALSE(panel->isOn());
    EXPECT_FALSE(curtain->isVisible());
    EXPECT_FALSE(panel->window()->isVisible());
}
