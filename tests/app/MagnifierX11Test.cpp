// The magnifier as a user reaches it: armed by a click on the editor's tool strip, drawn with pointer
// events on the canvas, copied with the export button, and read back from the X clipboard by another
// process: the lens holds the source's pixels as 3 x 3 blocks.
#include "SentEventsFixture.h"
#include "ToolX11Fixture.h"

#include "app/CaptureCommands.h"
#include "document/ObjMagnifier.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "ui/CtrlToolbar.h"
#include "ui/CtrlTooltippedSegments.h"

#include "support/SpinUntil.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>

#include <cmath>
#include <functional>
#include <QTest>

namespace {

using senttest::readClipboardPng;

QColor shotColor(int x, int y) {
    return QColor((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * 91 + y * 17 + 40) % 256);
}

class MagnifierX11 : public senttest::SentEventsTest {
protected:
    void SetUp() override {
        SentEventsTest::SetUp();
        Settings::shared().setString("2", "Glimra.ObjMagnifier: size");
    }
    void loadShown() {
        QImage img(300, 200, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixelColor(x, y, shotColor(x, y));
        SentEventsTest::loadShown(img);
    }
};

} // namespace

TEST_F(MagnifierX11, ToolStripMagnifierDrawsAndTheCopyCarriesTheLens) {
    loadShown();
    clickTool("Magnifier (M)");
    ASSERT_EQ(appl->document().objects.createOnClick, "ObjMagnifier");

    mouse(QEvent::MouseButtonPress, {40, 150}, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i)
        mouse(QEvent::MouseMove, {40 + 6.0 * i, 150 + 4.0 * i}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {70, 170}, Qt::NoButton);
    ASSERT_EQ(appl->document().objects.objects.size(), 1u);
    auto* m = dynamic_cast<ObjMagnifier*>(appl->document().objects.objects[0].get());
    ASSERT_NE(m, nullptr) << "the program registers the real magnifier";
    ASSERT_EQ(m->rect, Rect(40, 150, 30, 30));
    ASSERT_EQ(m->lensRect, Rect(76, 78, 90, 90));

    const QImage img = copyWithButton();
    ASSERT_FALSE(img.isNull()) << "the Copy button put no image on the clipboard";
    ASSERT_EQ(img.size(), QSize(300, 200));
    const auto at = [&](int x, int y) { return img.pixelColor(x, img.height() - 1 - y); };
    const auto shot = [](int x, int y) { return shotColor(x, 199 - y); };
    int bad = 0, checked = 0;
    for (int y = 78; y < 168; ++y)
        for (int x = 76; x < 166; ++x) {
            if (std::hypot(x + 0.5 - 121, y + 0.5 - 123) > 37) continue;
            ++checked;
            if (at(x, y) != shot(40 + (x - 76) / 3, 150 + (y - 78) / 3)) ++bad;
        }
    EXPECT_GT(checked, 3000);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(at(250, 20), shot(250, 20)); // away from the magnifier
}

namespace {

// A magnifier drawn with the real pointer on a grey screenshot with a black patch under its source: the
// lens picture (black) and its outline are measured along the lens's two centre lines, on the screen
// and in the copy; each side must reach as far beyond the lens's edge as its opposite side.
class MagnifierLensX11 : public tooltest::ToolX11Test {
protected:
    void SetUp() override {
        ToolX11Test::SetUp();
        color_ = Settings::shared().getString("defaultColor", "#FF0C01");
        Settings::shared().setString("#00A000", "defaultColor");
        Settings::shared().setString("4", "Glimra.ObjMagnifier: size");
        QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
        shot.fill(kGrey);
        QPainter(&shot).fillRect(QRect(40, 80, 40, 40), Qt::black); // rows from the top: image y 180..220
        ASSERT_TRUE(showShot(shot));
    }
    void TearDown() override {
        Settings::shared().setString(color_, "defaultColor");
        ToolX11Test::TearDown();
    }
    static constexpr QRgb kGrey = 0xffc8c8c8;
    QString color_;
};

enum class Ink { Picture, Outline, Other };
Ink inkOf(QColor c) {
    if (c.red() < 40 && c.green() < 40 && c.blue() < 40) return Ink::Picture;
    if (c.green() > 100 && c.red() < 90 && c.blue() < 90) return Ink::Outline;
    return Ink::Other;
}

// How far (in image pixels) the outline and the picture reach from the lens centre in each of the four
// directions, read through `at` (image point → colour).
struct Reach {
    int outline[4]{}; // left, right, bottom, top
    int picture[4]{};
};
Reach reachOf(const Rect& lens, const std::function<QColor(double, double)>& at) {
    Reach r;
    const double cx = lens.x1 + lens.width / 2, cy = lens.y1 + lens.height / 2;
    const int dirs[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    const int limit = int(lens.width / 2) + 30;
    for (int d = 0; d < 4; ++d)
        for (int i = 0; i < limit; ++i) {
            const Ink ink = inkOf(at(cx + dirs[d][0] * (i + 0.5), cy + dirs[d][1] * (i + 0.5)));
            if (ink == Ink::Outline) r.outline[d] = i + 1;
            if (ink == Ink::Picture) r.picture[d] = i + 1;
        }
    return r;
}

void expectSymmetric(const Reach& r, const char* where) {
    EXPECT_GT(r.picture[0], 20) << where << ": no lens picture";
    EXPECT_GT(r.outline[0], r.picture[0]) << where << ": no lens outline on the left";
    EXPECT_NEAR(r.outline[0], r.outline[1], 1) << where << ": outline left against right";
    EXPECT_NEAR(r.outline[2], r.outline[3], 1) << where << ": outline bottom against top";
    EXPECT_NEAR(r.picture[0], r.picture[1], 1) << where << ": picture left against right";
    EXPECT_NEAR(r.picture[2], r.picture[3], 1) << where << ": picture bottom against top";
}

} // namespace

TEST_F(MagnifierLensX11, TheLensOutlineAndPictureReachAsFarOnEverySideOnScreenAndInTheCopy) {
    ASSERT_TRUE(armTool("Magnifier (M)"));
    dragOnCanvas({50, 190}, {70, 210});
    ASSERT_TRUE(spinUntil([&] { return doc().objects.objects.size() == 1; }));
    auto* m = dynamic_cast<ObjMagnifier*>(doc().objects.objects.front().get());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->rect, Rect(50, 190, 20, 20));
    const Rect lens = m->lensRect;
    ASSERT_EQ(lens, Rect(74, 142, 60, 60));
    // Unselected, as it sits on the picture once the user goes on.
    clickOnCanvas({300, 40});
    ASSERT_TRUE(spinUntil([&] { return m->state == ObjectState::Unselected; }));

    const Framer& f = session->framer;
    ShotView* view = window->viewController->shotView;
    QImage screen;
    const auto onScreen = [&](double x, double y) {
        const QPointF c = f.imageToView({x, y});
        const double d = f.dpr.get();
        const QPointF g = view->mapToGlobal(QPointF(c.x() / d, view->height() - c.y() / d));
        return screen.pixelColor(int(std::floor(g.x())), int(std::floor(g.y())));
    };
    // The screen once the lens shows and the picture holds still between two reads.
    ASSERT_TRUE(spinUntil(
        [&] {
            const QImage now = window->screen()->grabWindow(0).toImage();
            const bool still = now == screen;
            screen = now;
            return still && inkOf(onScreen(104, 172)) == Ink::Picture;
        },
        5000))
        << "the lens never showed on screen";
    const Reach shown = reachOf(lens, onScreen);
    expectSymmetric(shown, "on screen");

    // The Copy segment clicked inside the process: under load another test's window may stand over it.
    CtrlTooltippedSegments* bar = window->scExportButtons;
    int segment = -1;
    for (int i = 0; i < window->exportIcons.size(); ++i)
        if (window->exportIcons[i].toLower().contains("copy")) segment = i;
    ASSERT_GE(segment, 0);
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rectForSegment(segment).center());
    ASSERT_TRUE(spinUntil([] {
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        return m && m->hasFormat("image/png");
    })) << "Copy put no picture on the clipboard";
    const QImage img = tooltest::clipboardImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(img.size(), QSize(400, 300));
    const Reach copied = reachOf(lens, [&](double x, double y) { return img.pixelColor(int(x), 299 - int(y)); });
    expectSymmetric(copied, "in the copy");
}
