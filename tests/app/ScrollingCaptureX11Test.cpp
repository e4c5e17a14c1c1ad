// Scrolling capture end to end: the page program shows a long page of known rows, the capture is started
// as the user starts it (the hub's command, the region dragged in the capture tool or the own selector
// with real pointer events), the engine scrolls it with real wheel clicks, and the image that reaches the
// editor is compared with the page, pixel row by pixel row.
#include "app/AppLogic.h"
#include "app/CaptureCommands.h"
#include "app/HubParts.h"

#include "ScrollingCaptureFixture.h"

#include "capture/RegionSelector.h"
#include "capture/ScrollCapturer.h"
#include "capture/VisionStitcher.h"
#include "core/Settings.h"
#include "preferences/PrefViewController.h"
#include "preferences/PrefWindowController.h"
#include "platform/WindowServer.h"
#include "ui/AlertBox.h"
#include "ui/CtrlButton.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include "scrollpage/PageContent.h"
#include "support/ScreenFixtures.h"
#include "support/SpinUntil.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace ScreenFixtures;

// The page program, and what it says about itself.
class PageProgram {
public:
    struct Options {
        int rows = 64;
        int click = 30;
        int header = 0;
        int footer = 0;
        QRect geometry{200, 150, 360, 300};
        bool atEnd = false;
        bool scrollBar = false;
        int lag = 0;
    };
    explicit PageProgram(const Options& o) : options_(o) {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine()) {
                const QList<QByteArray> parts = process_.readLine().trimmed().split(' ');
                if (parts.value(0) == "page" && parts.size() == 5)
                    page_ = QRect(parts[1].toInt(), parts[2].toInt(), parts[3].toInt(), parts[4].toInt());
                else if (parts.value(0) == "offset")
                    offset_ = parts.value(1).toInt();
            }
        });
        QStringList args{"--rows", QString::number(o.rows), "--click", QString::number(o.click)};
        if (o.header) args << "--header" << QString::number(o.header);
        if (o.footer) args << "--footer" << QString::number(o.footer);
        if (o.atEnd) args << "--at-end";
        if (o.scrollBar) args << "--scroll-bar";
        if (o.lag) args << "--lag" << QString::number(o.lag);
        for (int v : {o.geometry.x(), o.geometry.y(), o.geometry.width(), o.geometry.height()})
            args << QString::number(v);
        process_.start(GLIMRA_BINARY_DIR "/tests/glimra-scrollpage", args);
    }
    ~PageProgram() {
        process_.kill();
        process_.waitForFinished(2000);
    }
    bool ready() {
        return spinUntil([this] { return !page_.isEmpty(); }, 8000);
    }
    // The page's visible part, global coordinates.
    QRect page() const { return page_; }
    int offset() const { return offset_; }
    // The page rows the window shows, as one image of the visible width.
    QImage rows() const { return PageContent::page(page_.width(), options_.rows); }
    int contentHeight() const { return options_.rows * PageContent::rowHeight; }

private:
    Options options_;
    QProcess process_;
    QRect page_;
    int offset_ = 0;
};

// The first row where a and b differ, -1 when they are the same (sizes included).
int firstDifferentRow(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return std::min(a.height(), b.height());
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    for (int r = 0; r < x.height(); ++r) {
        const auto* p = reinterpret_cast<const quint32*>(x.constScanLine(r));
        const auto* q = reinterpret_cast<const quint32*>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c)
            if ((p[c] & 0xffffff) != (q[c] & 0xffffff)) return r;
    }
    return -1;
}

// The whole page: rows from the region's top edge to the page's end, as they line up under the region.
QImage wholePage(const PageProgram& p, const QRect& region) {
    const QRect inPage = region.translated(-p.page().topLeft());
    const int height = p.contentHeight() - p.page().height() + inPage.bottom() + 1 - inPage.top();
    return p.rows().copy(inPage.x(), inPage.y(), inPage.width(), height);
}

TEST_F(ScrollingCaptureX11, TheStitchedImageIsThePageAtThreeSpeeds) {
    // speed setting, pixels per wheel click: the click distance is the application's, never the step.
    const struct {
        int speed;
        int click;
    } cases[] = {{1, 17}, {2, 40}, {3, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + ", click " + std::to_string(c.click));
        hubtest::clearDocument(doc());
        telemetry.restart();
        Settings::shared().setScrollingSpeed(c.speed);
        PageProgram page({48, c.click});
        ASSERT_TRUE(page.ready());
        const QRect region = page.page().adjusted(10, 0, -10, 0);
        startOver(region);
        const auto image = captured();
        ASSERT_TRUE(image);
        const QImage expected = wholePage(page, region);
        EXPECT_EQ(image->size(), expected.size());
        EXPECT_EQ(firstDifferentRow(*image, expected), -1);
        EXPECT_EQ(stopped(), "endReached");
        window->hide();
    }
}

TEST_F(ScrollingCaptureX11, APageThatShowsEachStepLateIsCapturedWhole) {
    // At the fastest speed a tick comes 60 ms after its scroll; this page shows it 90 ms after.
    Settings::shared().setScrollingSpeed(3);
    PageProgram::Options o;
    o.rows = 40;
    o.lag = 90;
    PageProgram page(o);
    ASSERT_TRUE(page.ready());
    const QRect region = page.page().adjusted(10, 0, -10, 0);
    startOver(region);
    const auto image = captured();
    ASSERT_TRUE(image);
    const QImage expected = wholePage(page, region);
    EXPECT_EQ(image->size(), expected.size());
    EXPECT_EQ(firstDifferentRow(*image, expected), -1);
}

TEST_F(ScrollingCaptureX11, TheHeightLimitCutsThePage) {
    Settings::shared().setScrollingSpeed(3);
    Settings::shared().setScrollingMax(700);
    PageProgram page({64, 40});
    ASSERT_TRUE(page.ready());
    const QRect region = page.page().adjusted(10, 0, -10, 0);
    startOver(region);
    const auto image = captured();
    ASSERT_TRUE(image);
    EXPECT_LE(image->height(), 700);
    EXPECT_GT(image->height(), 700 - 200);
    EXPECT_EQ(firstDifferentRow(*image, wholePage(page, region).copy(0, 0, region.width(), image->height())),
              -1);
    EXPECT_EQ(stopped(), "maxHeight");
    EXPECT_EQ(Notifier::shared().view()->header()->text(), ScrollCapturer::maxHeightTitle);
    // Its button opens the pane that has the limit.
    Notifier::shared().view()->button()->click();
    ASSERT_TRUE(spinUntil([this] { return appl->preferencesWindow() && appl->preferencesWindow()->isVisible(); }));
    EXPECT_EQ(app->preferences().currentPane(), app->preferences().general());
    app->preferences().close();
}

TEST_F(ScrollingCaptureX11, StickyHeaderAndFooterAppearOnce) {
    Settings::shared().setScrollingSpeed(2);
    PageProgram page({48, 30, 40, 30, QRect(200, 150, 360, 370)});
    ASSERT_TRUE(page.ready());
    // The bars lie inside the region, above and below the page.
    const QRect region = page.page().adjusted(10, -40, -10, 30);
    startOver(region);
    const auto image = captured();
    ASSERT_TRUE(image);
    const QImage rows = wholePage(page, page.page().adjusted(10, 0, -10, 0));
    QImage expected(rows.width(), 40 + rows.height() + 30, QImage::Format_RGB32);
    {
        QPainter p(&expected);
        p.drawImage(0, 0, PageContent::bar(page.page().width(), 40, true), 10, 0, rows.width(), 40);
        p.drawImage(0, 40, rows);
        p.drawImage(0, 40 + rows.height(), PageContent::bar(page.page().width(), 30, false), 10, 0,
                    rows.width(), 30);
    }
    EXPECT_EQ(image->size(), expected.size());
    EXPECT_EQ(firstDifferentRow(*image, expected), -1);
}

TEST_F(ScrollingCaptureX11, EscapeOrAClickStopsWithThePartSoFar) {
    Settings::shared().setScrollingSpeed(1);
    for (const QStringList& input : {QStringList{"key", "Escape"}, QStringList{"click", "1"}}) {
        SCOPED_TRACE(input.join(' ').toStdString());
        hubtest::clearDocument(doc());
        telemetry.restart();
        PageProgram page({64, 30});
        ASSERT_TRUE(page.ready());
        const QRect region = page.page().adjusted(10, 0, -10, 0);
        startOver(region);
        ASSERT_TRUE(spinUntil([&] { return page.offset() >= 200; }, 10000));
        QProcess::execute("xdotool", input);
        const auto image = captured();
        ASSERT_TRUE(image);
        EXPECT_LT(image->height(), wholePage(page, region).height() - 200);
        EXPECT_EQ(
            firstDifferentRow(*image, wholePage(page, region).copy(0, 0, region.width(), image->height())),
            -1);
        EXPECT_EQ(stopped(), "interrupted");
        window->hide();
    }
}

TEST_F(ScrollingCaptureX11, ARegionThatNeverMovesGivesOneFrameAndTheAlert) {
    auto still = showQuadrants(QRect(250, 200, 300, 240));
    const QRect region(still->globalRect().topLeft() + QPoint(20, 20), QSize(200, 180));
    startOver(region);
    const auto image = captured();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), region.size());
    EXPECT_EQ(QColor(image->pixel(10, 10)), red);
    EXPECT_EQ(stopped(), "withoutStarting");
    // The alert follows the capture's result; it no longer holds it up.
    EXPECT_TRUE(spinUntil([&] { return !alerts.isEmpty(); }, 5000));
    EXPECT_EQ(alerts, QStringList{ScrollCapturer::neverMovedTitle});
    // The advice names what this desktop has: the manual capture's menu item, and how to show it.
    ASSERT_EQ(alertMessages.size(), 1);
    EXPECT_TRUE(alertMessages[0].contains("Manual Scrolling Capture")) << alertMessages[0].toStdString();
    EXPECT_TRUE(alertMessages[0].contains("glimra://settings/scrolling/manual/enable"));
    EXPECT_FALSE(alertMessages[0].contains("Advanced tab"));
}

TEST_F(ScrollingCaptureX11, TheFirstCaptureIntroducesItselfThenScrollsUpFromThePagesEnd) {
    PageProgram::Options o;
    o.rows = 40;
    o.atEnd = true;
    PageProgram page(o);
    ASSERT_TRUE(page.ready());
    const QRect region = page.page().adjusted(10, 0, -10, 0);
    QProcess::execute("xdotool",
                      {"mousemove", QString::number(region.x() - 20), QString::number(region.y())});
    xdotoolWhenOverlayShows(
        drag(region.topLeft(), region.topLeft() + QPoint(region.width(), region.height())));
    // The first scrolling capture of all begins with its introduction; its OK starts the capture.
    Settings::shared().setEverScrollingCapture(false);
    app->capture().grabScrolling(1, QString("menu"), std::nullopt);
    const auto image = captured();
    ASSERT_TRUE(image);
    EXPECT_EQ(alerts, QStringList{"Scrolling Capture"});
    EXPECT_TRUE(Settings::shared().everScrollingCapture());
    const QImage expected = wholePage(page, region);
    EXPECT_EQ(image->size(), expected.size());
    EXPECT_EQ(firstDifferentRow(*image, expected), -1);
    EXPECT_EQ(page.offset(), 0);
}

TEST_F(ScrollingCaptureX11, ACancelledToolSelectionSwitchesToTheOwnSelectorForGood) {
    PageProgram page({40, 30});
    ASSERT_TRUE(page.ready());
    const QRect region = page.page().adjusted(10, 0, -10, 0);
    xdotoolWhenOverlayShows({"key", "Escape"});
    app->capture().grabScrolling(-1, QString("menu"), std::nullopt);
    ASSERT_TRUE(
        spinUntil([] { return currentRegionSelector && Settings::shared().scrollingCustomGrabber(); }, 8000));
    EXPECT_EQ(Notifier::shared().view()->header()->text(), "Failed to get coordinates");
    QProcess::execute("xdotool",
                      {"mousemove", QString::number(region.x() - 20), QString::number(region.y())});
    spinFor(300);
    QProcess::startDetached(
        "xdotool", drag(region.topLeft(), region.topLeft() + QPoint(region.width(), region.height())));
    // The selector stays over the capture with the region cut out of it, and goes with the delivery.
    const auto image = captured();
    ASSERT_TRUE(image);
    const QImage expected = wholePage(page, region);
    EXPECT_EQ(image->size(), expected.size());
    EXPECT_EQ(firstDifferentRow(*image, expected), -1);
    EXPECT_FALSE(currentRegionSelector);
}

TEST_F(ScrollingCaptureX11, AScrollBarInsideTheRegionLeavesThePageWhole) {
    PageProgram::Options o;
    o.rows = 40;
    o.scrollBar = true;
    PageProgram page(o);
    ASSERT_TRUE(page.ready());
    // The region takes in the scroll bar at the page's right; the bar's thumb moves as the page does.
    const QRect region = page.page().adjusted(10, 0, 14, 0);
    startOver(region);
    const auto image = captured();
    ASSERT_TRUE(image);
    const QImage expected = wholePage(page, region.adjusted(0, 0, -14, 0));
    EXPECT_EQ(image->height(), expected.height());
    EXPECT_EQ(firstDifferentRow(image->copy(expected.rect()), expected), -1);
}

// --- Manual scrolling ---

TEST_F(ScrollingCaptureX11, ManualFramesFollowTheUsersScrollingWithItsHints) {
    PageProgram page({64, 20});
    ASSERT_TRUE(page.ready());
    const QRect region = page.page().adjusted(10, 0, -10, 0);
    QSet<QString> hints;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (RegionSelector* s = currentRegionSelector.data();
            s && s->state == RegionSelector::State::scrolling)
            hints.insert(s->hintText);
    });
    watch.start(20);
    QProcess::execute("xdotool",
                      {"mousemove", QString::number(region.x() - 20), QString::number(region.y())});
    xdotoolWhenOverlayShows(
        drag(region.topLeft(), region.topLeft() + QPoint(region.width(), region.height())));
    app->capture().grabScrollingManual(QString("menu"), std::nullopt);
    ASSERT_TRUE(spinUntil([this] { return app->parts().stitcher().capturing(); }, 8000));
    spinFor(400);
    EXPECT_TRUE(hints.contains(VisionStitcher::startHint));
    const QPoint centre = region.center();
    QProcess::execute("xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y())});
    // The clicks run beside the event loop, which takes the frames meanwhile. Slow: a click (20 rows)
    // every 0.1 s; then fast: bursts of eight clicks between two frames; then slow again.
    const auto clicks = [](int count, int delayMs, int thenMs) {
        QProcess::startDetached("xdotool", {"click", "--repeat", QString::number(count), "--delay",
                                            QString::number(delayMs), "5"});
        spinFor(count * delayMs + thenMs);
    };
    clicks(12, 100, 300);
    EXPECT_TRUE(hints.contains(VisionStitcher::keepScrollingHint(true)));
    clicks(8, 5, 700);
    clicks(8, 5, 700);
    EXPECT_TRUE(hints.contains(VisionStitcher::tooFastHint));
    clicks(6, 120, 700);
    QProcess::execute("xdotool", {"key", "Escape"});
    const auto image = captured();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->height(), region.height() + page.offset());
    EXPECT_EQ(firstDifferentRow(*image, wholePage(page, region).copy(0, 0, region.width(), image->height())),
              -1);
    EXPECT_FALSE(currentRegionSelector);
}

} // namespace
