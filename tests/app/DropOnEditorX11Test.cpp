// A file dragged from another program and dropped on the editor's canvas, under the real X server: the
// picture is inserted beside the screenshot, the view fits the grown canvas, and the zoom box reads the
// zoom the canvas now shows.
#include "ToolX11Fixture.h"

#include "document/ObjImage.h"
#include "editor/FrameHandlers.h"

#include <QLabel>
#include <QTemporaryDir>

namespace {

using tooltest::xdotool;

class DropOnEditorX11 : public tooltest::ToolX11Test {
protected:
    void TearDown() override {
        if (source_.state() != QProcess::NotRunning) {
            source_.kill();
            source_.waitForFinished(3000);
        }
        ToolX11Test::TearDown();
    }
    // Starts the other program with its window at the screen point; its X window id once it is mapped.
    QString startSource(const QString& file, QPoint at) {
        source_.start(GLIMRA_BINARY_DIR "/tests/glimra-dragsource",
                      {file, QString::number(at.x()), QString::number(at.y())});
        if (!source_.waitForStarted(5000)) return {};
        QProcess search;
        search.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Drag Source$"});
        if (!search.waitForFinished(10000)) return {};
        return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).value(0);
    }
    QString sourceSaid() { return QString::fromLatin1(source_.readAllStandardOutput()).trimmed(); }

    QProcess source_;
};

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
    const QString id = startSource(file, QPoint(1100, 100));
    ASSERT_FALSE(id.isEmpty()) << "the drag source window never showed";
    const QPoint target = screenAt({200, 150});
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "--window", id, "60", "40"}));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    // Steps across, so each window on the way hears the drag.
    const QPoint start = QCursor::pos();
    for (int i = 1; i <= 10; ++i) {
        const QPoint p = start + (target - start) * i / 10;
        ASSERT_TRUE(xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())}));
        spinFor(40);
    }
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(spinUntil([&] { return doc().objects.objects.size() == 1; }, 5000)) << "nothing was dropped";
    ASSERT_NE(dynamic_cast<ObjImage*>(doc().objects.objects.front().get()), nullptr);
    EXPECT_TRUE(spinUntil([&] { return sourceSaid().contains("dropped"); }, 3000));

    // The canvas grew over the picture and the view fits it again.
    EXPECT_LT(f.zoom.get(), 2);
    EXPECT_EQ(window->labelZoom->text().toStdString(), std::to_string(int(f.zoom.get() * 100)) + "%");
}

} // namespace
