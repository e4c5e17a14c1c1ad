// Crop and uncrop as a user does them under the real X server: a selection dragged with the real
// pointer, Return, the Edit menu's Uncrop clicked; the canvas read back from the screen.
#include "ToolX11Fixture.h"

#include <QMenu>
#include <QScreen>

namespace {

using tooltest::moveTo;
using tooltest::xdotool;

const QColor kShot(40, 90, 200);

class CropX11 : public tooltest::ToolX11Test {
protected:
    // Clicks the menu bar's title, then the item in the menu it opens.
    bool clickMenu(const QString& title, const QString& itemText) {
        QAction* top = nullptr;
        for (QAction* a : bar_->actions())
            if (a->text() == title) top = a;
        if (!top || !top->menu()) return false;
        if (!moveTo(bar_->mapToGlobal(bar_->actionGeometry(top).center())) || !xdotool({"click", "1"})) return false;
        QMenu* menu = top->menu();
        if (!spinUntil([&] { return menu->isVisible(); }, 3000)) return false;
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == itemText) item = a;
        if (!item || !item->isEnabled()) return false;
        spinFor(100);
        return moveTo(menu->mapToGlobal(menu->actionGeometry(item).center())) && xdotool({"click", "1"});
    }
    // The screenshot's pixels as the canvas shows them on screen (blue, shaded or not, where the grey
    // checkerboard is not), in the canvas widget's coordinates.
    QRect shownPicture() {
        ShotView* view = window->viewController->shotView;
        const QRect global(view->mapToGlobal(QPoint(0, 0)), view->size());
        const QImage screen = window->screen()->grabWindow(0).toImage().copy(global);
        QRect box;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if (const QColor c = screen.pixelColor(x, y); c.blue() > c.red() + 50) box |= QRect(x, y, 1, 1);
        return box;
    }
};

TEST_F(CropX11, UncropFromTheMenuShowsTheWholePictureCentredInTheView) {
    QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
    shot.fill(kShot);
    ASSERT_TRUE(showShot(shot));
    // A selection over the upper left part, and Return.
    dragOnCanvas({10, 290}, {270, 110});
    ASSERT_TRUE(spinUntil([&] { return doc().selection.on; }, 3000)) << "the drag selected nothing";
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(spinUntil([&] { return doc().crop.width == 260; }, 3000)) << doc().crop.width;

    ASSERT_TRUE(clickMenu("Edit", "Uncrop"));
    ASSERT_TRUE(spinUntil([&] { return doc().crop.width == 400; }, 3000)) << "Uncrop did not run";
    spinFor(200);
    const QRect box = shownPicture();
    const QSize view = window->viewController->shotView->size();
    const double z = session->framer.zoom.get();
    ASSERT_EQ(box.size(), QSize(int(std::lround(400 * z)), int(std::lround(300 * z))));
    // As much checkerboard on the left as on the right, above as below.
    EXPECT_NEAR(box.left(), view.width() - 1 - box.right(), 1) << "zoom " << z;
    EXPECT_NEAR(box.top(), view.height() - 1 - box.bottom(), 1) << "zoom " << z;
    // The former crop is the selection.
    EXPECT_TRUE(doc().selection.on);
    EXPECT_EQ(doc().selection.selection, Rect(10, 110, 260, 180));
}

} // namespace
