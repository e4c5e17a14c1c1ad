// The backdrop's smart adjust in the editor window: the screenshot is cropped to its content with a pixel
// to spare and gets a fixed margin of 32 points, one undo step back.
#include "editor/EditorWindowFixture.h"

#include <QPainter>

namespace {

class BackdropAdjust : public EditorWindowTest {};

} // namespace

TEST_F(BackdropAdjust, CropsToTheContentWithAFixedMarginAndUndoesInOneStep) {
    QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.fillRect(100, 80, 200, 120, QColor(30, 40, 50));
    }
    ASSERT_TRUE(loadScreenshot(*win, img));
    Backdrop& b = doc.backdrop;
    ASSERT_EQ(b.switchOn("test"), Backdrop::SwitchOn::SwitchedOn);
    const size_t steps = doc.undo.states.size();

    b.smartAdjust();
    const double s = doc.view().dpr();
    EXPECT_NEAR(doc.crop.width, 200 + 2 * s, 2);
    EXPECT_NEAR(doc.crop.height, 120 + 2 * s, 2);
    EXPECT_EQ(b.c.inset, 32);
    EXPECT_EQ(b.padCL, 32 * s);
    EXPECT_EQ(b.padCT, 32 * s);
    EXPECT_EQ(doc.undo.states.size(), steps + 1);

    doc.undo.undo();
    EXPECT_EQ(doc.crop.width, 400);
    EXPECT_EQ(b.c.inset, -1);
    EXPECT_EQ(b.padCL, 0);
}
