// A file dragged from another program and dropped on the editor's canvas, under the real X server: the
// picture is inserted beside the screenshot, the view fits the grown canvas, and the zoom box reads the
// zoom the canvas now shows.
#include "ToolX11Fixture.h"

#include "document/ObjImage.h"
#include "editor/FrameHandlers.h"
#include "support/FileDrag.h"

#include <QLabel>
#include <QTemporaryDir>

namespace {

using tooltest::xdotool;

using DropOnEditorX11 = tooltest::ToolX11Test;

TEST_F(DropOnEditorX11, AFileDroppedOnAZoomedCanvasIsInsertedAndTheZoomBoxReadsTheNewZoom) {
    ASSERT_TRUE(showShot(whiteShot()));
    const Framer& f = session->framer;
    ASSERT_TRUE(xdotool({"key", "ctrl+plus"}));
    ASSERT_TRUE(spinUntil([&] { return f.zoom.get() == 2; }, 3000)) << "Zoom In gave " << f.zoom.get();
    ASSERT_EQ(window->labelZoom->text().toStdString(), "200%");

    QTemporaryDir dir;
    const QString file = dir.filePath("dropped.png");
    QImage picture(120, 90, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(30, 160, 60));
    ASSERT_TRUE(picture.save(file));
    FileDragSource source;
    ASSERT_FALSE(source.start(file, QPoint(1100, 100)).isEmpty()) << "the drag source window never showed";
    ASSERT_TRUE(source.dropOn(window->viewController->shotView, screenAt({200, 150})));
    ASSERT_TRUE(spinUntil([&] { return doc().objects.objects.size() == 1; }, 5000)) << "nothing was dropped";
    ASSERT_NE(dynamic_cast<ObjImage*>(doc().objects.objects.front().get()), nullptr);
    EXPECT_TRUE(spinUntil([&] { return source.said().contains("dropped"); }, 3000));

    // The canvas grew over the picture and the view fits it again.
    EXPECT_LT(f.zoom.get(), 2);
    EXPECT_EQ(window->labelZoom->text().toStdString(), std::to_string(int(f.zoom.get() * 100)) + "%");
}

} // namespace
