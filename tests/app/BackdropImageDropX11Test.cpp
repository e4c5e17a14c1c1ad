// A picture file dragged from another program onto the backdrop around the screenshot, under the real X
// server: the frame shows the picture, and the backdrop panel keeps it as a pair of files in the data
// folder with a swatch of its own, whose "Forget" deletes both files.
#include "ToolX11Fixture.h"

#include "document/Encode.h"
#include "editor/BackdropImages.h"
#include "editor/BackdropViewController.h"
#include "editor/ShotView.h"
#include "support/FileDrag.h"
#include "ui/CtrlRadioImage.h"

#include <QMenu>

#include <QTemporaryDir>

namespace {

using tooltest::xdotool;

class BackdropImageDropX11 : public tooltest::ToolX11Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data_.isValid());
        oldData_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data_.path().toUtf8());
        ToolX11Test::SetUp();
        stored_ = Settings::shared().bdrConfig();
        Settings::shared().setBdrConfig(encode(QJsonObject{
            {"mode", "flat"}, {"colors", "D02060"}, {"padding", 60}, {"shadowIntensity", 0}, {"noise", 0}}));
    }
    void TearDown() override {
        Settings::shared().setBdrConfig(stored_);
        ToolX11Test::TearDown();
        qputenv("XDG_DATA_HOME", oldData_);
    }
    QColor onScreen(QPointF image) const {
        const QPoint p = screenAt(image);
        return window->screen()->grabWindow(0, p.x(), p.y(), 1, 1).toImage().pixelColor(0, 0);
    }
    static bool green(QColor c) { return c.green() > c.red() + 80 && c.green() > c.blue() + 80; }

    QTemporaryDir data_, files_;
    QByteArray oldData_;
    QString stored_;
};

TEST_F(BackdropImageDropX11, APictureDroppedOnTheFrameBecomesTheBackdropAndASwatch) {
    QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(90, 90, 90));
    ASSERT_TRUE(showShot(shot));
    ASSERT_TRUE(xdotool({"key", "k"}));
    const QPointF frame(-30, 150); // left of the screenshot, on the frame
    ASSERT_TRUE(spinUntil([&] { return doc().backdrop.c.isOn == 1 && onScreen(frame).red() > 150; }, 3000))
        << "K shows no frame";
    BackdropViewController* panel = window->viewController->backdropViewController;
    ASSERT_TRUE(spinUntil([&] { return !panel->imageLib.isEmpty() && !panel->images->busy(); }, 5000))
        << "the panel never listed its pictures";

    const QString file = files_.filePath("dropped.png");
    QImage picture(160, 120, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(30, 170, 60));
    ASSERT_TRUE(picture.save(file));
    FileDragSource source;
    ASSERT_FALSE(source.start(file, QPoint(1100, 100)).isEmpty()) << "the drag source window never showed";
    ASSERT_TRUE(source.dropOn(window->viewController->shotView, screenAt(frame)));
    ASSERT_TRUE(spinUntil([&] { return green(onScreen(frame)); }, 8000))
        << "the frame shows " << onScreen(frame).name().toStdString() << ", not the dropped picture";
    EXPECT_TRUE(doc().objects.objects.empty()) << "the picture went onto the screenshot";
    EXPECT_EQ(doc().backdrop.c.mode, "image");
    EXPECT_EQ(doc().backdrop.c.name, "custom-image");

    // Kept as a pair in the data folder, listed after the desktop picture, with a swatch.
    ASSERT_TRUE(spinUntil([&] { return !panel->images->busy(); }, 5000));
    const QString full = doc().backdrop.c.filepath;
    EXPECT_EQ(QFileInfo(full).path(), BackdropImages::folder());
    EXPECT_TRUE(full.startsWith(data_.path() + "/")) << full.toStdString();
    EXPECT_EQ(QImage(full).size(), QSize(160, 120));
    EXPECT_TRUE(QFile::exists(QString(full).replace("backdrop-fs-", "backdrop-th-")));
    ASSERT_EQ(panel->imageLib.last(), full);
    CtrlRadioImage* swatch = panel->images->swatch(int(panel->imageLib.size()) - 1);
    ASSERT_NE(swatch, nullptr);

    // "Forget" from the swatch's own menu deletes both files; the frame keeps the picture it shows.
    ASSERT_TRUE(spinUntil([&] { return swatch->isVisible(); }, 3000)) << "the swatch is not shown";
    ASSERT_TRUE(tooltest::moveTo(swatch->mapToGlobal(swatch->rect().center())));
    ASSERT_TRUE(xdotool({"click", "3"}));
    QMenu* menu = nullptr;
    ASSERT_TRUE(
        spinUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 3000))
        << "no menu on the swatch";
    ASSERT_EQ(menu->actions().size(), 1);
    ASSERT_EQ(menu->actions().first()->text(), "Forget");
    ASSERT_TRUE(tooltest::moveTo(menu->mapToGlobal(menu->actionGeometry(menu->actions().first()).center())));
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(spinUntil([&] { return !QFile::exists(full) && !panel->images->busy(); }, 3000))
        << "Forget left the picture's file";
    EXPECT_FALSE(QFile::exists(QString(full).replace("backdrop-fs-", "backdrop-th-")));
    EXPECT_FALSE(panel->imageLib.contains(full));
    EXPECT_EQ(panel->images->swatch(int(panel->imageLib.size())), nullptr);
    EXPECT_TRUE(green(onScreen(frame)));
}

} // namespace
