// The backdrop panel as a user works it on a real X server: K shows it beside the canvas, the padding
// slider dragged with the real pointer widens the frame in one undo step, Ctrl+Z brings the old padding
// back into the frame and the slider, and Ctrl+S saves the picture in its new frame.
#include "ToolX11Fixture.h"

#include "document/Encode.h"
#include "editor/BackdropViewController.h"
#include "ui/CtrlFineSlider.h"

#include <QDir>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QUrl>

namespace {

using tooltest::at;
using tooltest::moveTo;
using tooltest::xdotool;

class BackdropPanelX11 : public tooltest::ToolX11Test {
protected:
    void SetUp() override {
        ToolX11Test::SetUp();
        Settings& s = Settings::shared();
        stored_ = s.bdrConfig();
        format_ = s.saveFormat();
        s.setBdrConfig(encode(QJsonObject{
            {"mode", "flat"}, {"colors", "D02060"}, {"padding", 60}, {"shadowIntensity", 0}, {"noise", 0}}));
        s.setSaveFormat(Choice::SaveFormat::Png);
    }
    void TearDown() override {
        Settings::shared().setBdrConfig(stored_);
        Settings::shared().setSaveFormat(format_);
        ToolX11Test::TearDown();
    }
    BackdropViewController* panel() const { return window->viewController->backdropViewController; }
    // Where the handle of a slider is on the screen.
    static QPoint handleOf(const QSlider* s) {
        QStyleOptionSlider opt;
        opt.initFrom(s);
        opt.orientation = s->orientation();
        opt.minimum = s->minimum();
        opt.maximum = s->maximum();
        opt.sliderPosition = opt.sliderValue = s->sliderPosition();
        opt.singleStep = s->singleStep();
        opt.pageStep = s->pageStep();
        opt.subControls = QStyle::SC_All;
        const QRect r = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
        return s->mapToGlobal(r.center());
    }
    QString saveWithCtrlS(const QDir& folder) {
        if (!xdotool({"key", "ctrl+s"})) return {};
        QString file;
        spinUntil(
            [&] {
                for (const QString& f : folder.entryList(QDir::Files))
                    if (!f.startsWith('.')) file = folder.filePath(f);
                return !file.isEmpty();
            },
            5000);
        return file;
    }

private:
    QString stored_;
    Choice::SaveFormat format_ = Choice::SaveFormat::Auto;
};

} // namespace

TEST_F(BackdropPanelX11, ThePaddingSliderDraggedWidensTheSavedFrameInOneUndoStep) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Settings::shared().setDefaultFolder(dir.path());
    Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(dir.path()));
    QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(90, 90, 90));
    ASSERT_TRUE(showShot(shot));
    ASSERT_FALSE(panel()->isVisible());

    ASSERT_TRUE(xdotool({"key", "k"}));
    ASSERT_TRUE(spinUntil([&] { return panel()->isVisible() && panel()->state == "visible"; }, 3000))
        << "K shows no panel";
    // Beside the canvas, 20 pixels inside the view's top right corner.
    const QWidget* view = window->viewController;
    EXPECT_EQ(panel()->geometry().right(), view->width() - 21);
    EXPECT_EQ(panel()->y(), 20);
    const double dpr = session->framer.dpr.get();
    ASSERT_EQ(doc().backdrop.c.padding, 60);
    CtrlFineSlider* slider = panel()->sliderPadding;
    EXPECT_NEAR(slider->valueF(), std::sqrt(120.0), 0.01) << "the panel shows the record";

    const int undoBefore = int(doc().undo.states.size());
    const QPoint from = handleOf(slider);
    // About a third of the groove to the right: a padding well above 60.
    const QPoint to = from + QPoint(slider->width() / 3, 0);
    ASSERT_TRUE(moveTo(from));
    ASSERT_TRUE(xdotool({"mousedown", "1"}) && WaitFor::xEventsHandled());
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(xdotool(QStringList{"mousemove", "--sync"} + at(from + (to - from) * i / 5)));
        ASSERT_TRUE(WaitFor::xEventsHandled());
    }
    ASSERT_TRUE(xdotool({"mouseup", "1"}) && WaitFor::xEventsHandled());
    const double v = slider->valueF();
    ASSERT_GT(v, 15) << "the drag did not move the slider";
    const double padding = std::round(v * v / 2);
    EXPECT_EQ(doc().backdrop.c.padding, padding);
    EXPECT_EQ(doc().backdrop.padBL, padding * dpr);
    // The drag lands in the history as one step once the pointer rests.
    ASSERT_TRUE(spinUntil([&] { return int(doc().undo.states.size()) == undoBefore + 1; }, 3000))
        << "no snapshot of the drag";
    ASSERT_TRUE(spinUntil([&] { return doc().undo.tmDebounce == nullptr; }, 3000));
    EXPECT_EQ(int(doc().undo.states.size()), undoBefore + 1) << "the drag's moves are one undo step";

    // Undo: the old padding, in the frame and in the slider.
    ASSERT_TRUE(xdotool({"key", "ctrl+z"}));
    ASSERT_TRUE(spinUntil([&] { return doc().backdrop.c.padding == 60; }, 3000)) << "undo kept the padding";
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_NEAR(slider->valueF(), std::sqrt(120.0), 0.01) << "undo left the slider where it was";
    // Redo: the dragged padding again, which the save frames the screenshot with.
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+z"}));
    ASSERT_TRUE(spinUntil([&] { return doc().backdrop.c.padding == padding; }, 3000)) << "redo kept the old padding";
    EXPECT_NEAR(slider->valueF(), std::sqrt(2 * padding), 0.01);

    const QString file = saveWithCtrlS(QDir(dir.path()));
    ASSERT_TRUE(file.endsWith(".png")) << file.toStdString();
    const QImage saved = QImage(file).convertToFormat(QImage::Format_RGB32);
    const int pad = int(padding * dpr);
    ASSERT_EQ(saved.size(), QSize(int(400 * dpr) + 2 * pad, int(300 * dpr) + 2 * pad));
    const auto framed = [](QRgb px) { return qRed(px) > qGreen(px) + 80; };
    // The frame runs right up to the screenshot on each side, and the screenshot is grey.
    for (const QPoint p : {QPoint(pad - 3, saved.height() / 2), QPoint(saved.width() - pad + 2, saved.height() / 2),
                           QPoint(saved.width() / 2, pad - 3), QPoint(saved.width() / 2, saved.height() - pad + 2)})
        EXPECT_TRUE(framed(saved.pixel(p))) << "no frame at " << p.x() << "," << p.y();
    EXPECT_FALSE(framed(saved.pixel(pad + 3, saved.height() / 2))) << "the frame covers the screenshot";
}

TEST_F(BackdropPanelX11, AWindowShrunkByTheUserRefitsTheCanvasBesideThePanel) {
    QImage shot(900, 560, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(90, 90, 90));
    ASSERT_TRUE(showShot(shot));
    ASSERT_TRUE(xdotool({"key", "k"}));
    ASSERT_TRUE(spinUntil([&] { return panel()->isVisible() && panel()->state == "visible"; }, 3000))
        << "K shows no panel";
    const QWidget* view = window->viewController;
    // Where the canvas with its frame ends on the right, in the view's pixels.
    const auto canvasRight = [&] {
        const Framer& f = session->framer;
        const Rect frame = doc().canvasFrameWithBackdrop();
        return f.imageToView(QPointF(frame.x1 + frame.width, 0)).x() / f.dpr.get();
    };
    const auto besidePanel = [&] { return canvasRight() <= panel()->x(); };
    ASSERT_TRUE(spinUntil(besidePanel, 3000)) << "the canvas ends at " << canvasRight() << ", the panel starts at "
                                              << panel()->x();

    // The user narrows the window: the window manager resizes it, as a drag of its edge does.
    const int narrow = 840;
    ASSERT_TRUE(xdotool({"windowsize", "--sync", QString::number(window->winId()), QString::number(narrow),
                         QString::number(window->height())}));
    ASSERT_TRUE(spinUntil([&] { return window->width() == narrow; }, 3000)) << "the window kept " << window->width();
    ASSERT_TRUE(spinUntil([&] { return panel()->geometry().right() == view->width() - 21 && besidePanel(); }, 3000))
        << "at " << narrow << " px the canvas ends at " << canvasRight() << ", under the panel that starts at "
        << panel()->x();
    EXPECT_GT(canvasRight(), 40) << "the canvas is gone";

    // Wide again: the canvas takes the room back.
    const double narrowWidth = canvasRight();
    ASSERT_TRUE(xdotool({"windowsize", "--sync", QString::number(window->winId()), "1240",
                         QString::number(window->height())}));
    ASSERT_TRUE(spinUntil([&] { return window->width() == 1240 && besidePanel() && canvasRight() > narrowWidth + 100; },
                          3000))
        << "at 1240 px the canvas ends at " << canvasRight();
}
