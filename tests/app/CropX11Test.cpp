// Crop and uncrop as a user does them under the real X server: a selection dragged with the real
// pointer, Return, the Edit menu's Uncrop clicked; the canvas read back from the screen.
#include "ToolX11Fixture.h"

#include <QDir>
#include <QMenu>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>

namespace {

using tooltest::moveTo;
using tooltest::xdotool;

const QColor kShot(40, 90, 200);

class CropX11 : public tooltest::ToolX11Test {
protected:
    void TearDown() override {
        Settings::shared().setString(format_, "saveFormat");
        ToolX11Test::TearDown();
    }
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
    // A real click on the tool-strip button with that title.
    bool clickTool(const QString& title) {
        for (QAbstractButton* b : window->toolbarInstruments->toolButtons())
            if (b->property("toolTitle").toString() == title)
                return moveTo(b->mapToGlobal(b->rect().center())) && xdotool({"click", "1"});
        return false;
    }
    // The editor shown again and holding the keyboard, after a command that hid it.
    bool bringBack() {
        appl->activate(true);
        if (!spinUntil([&] { return window->isVisible(); }, 5000)) return false;
        if (!spinUntil([&] { return window->isActiveWindow(); }, 2000))
            xdotool({"windowfocus", "--sync", QString::number(window->winId())});
        return spinUntil([&] { return window->isActiveWindow(); }, 3000);
    }
    // Ctrl+S, and the file it wrote into the (empty until then) folder.
    QString saveWithCtrlS(const QDir& folder) {
        const QStringList before = folder.entryList(QDir::Files);
        if (!xdotool({"key", "ctrl+s"})) return {};
        QString file;
        spinUntil(
            [&] {
                for (const QString& f : folder.entryList(QDir::Files))
                    if (!before.contains(f) && !f.startsWith('.')) file = folder.filePath(f);
                return !file.isEmpty();
            },
            5000);
        return file;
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

private:
    QString format_ = Settings::shared().getString("saveFormat", "Auto");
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

// A screenshot like a photo (smooth colours with fine grain), so that the automatic format would pick
// JPEG for it.
QImage photoLike(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator grain(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int n = int(grain.bounded(40));
            img.setPixel(x, y, qRgb(40 + x * 160 / w + n, 60 + y * 150 / h + n, 120 + n));
        }
    return img;
}

// A crop that leaves an annotation outside the selection keeps the canvas grown over it, and the ring
// around the picture takes the colour of the screenshot's border where it is copied and where it is saved
// as JPEG.
TEST_F(CropX11, ACropLeavingAnAnnotationOutsideSavesTheGrownCanvasWithARingInTheBorderColour) {
    Settings::shared().setString("Auto", "saveFormat");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Settings::shared().setDefaultFolder(dir.path());
    Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(dir.path()));
    ASSERT_TRUE(showShot(photoLike(2400, 1500)));
    ASSERT_TRUE(armTool("Rectangle (R)"));
    dragOnCanvas({40, 60}, {160, 180});
    ASSERT_TRUE(spinUntil([&] { return doc().objects.objects.size() == 1; }));
    ASSERT_TRUE(clickTool("Crop/Select (V)"));
    ASSERT_TRUE(spinUntil([&] { return doc().objects.createOnClick.isEmpty(); }, 3000));
    dragOnCanvas({400, 100}, {2400, 1300});
    ASSERT_TRUE(spinUntil([&] { return doc().selection.on; }, 3000)) << "the drag selected nothing";
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(spinUntil([&] { return doc().crop.width < 2400; }, 3000)) << "Return cropped nothing";
    // The canvas reaches over the rectangle, about 240 to 360 pixels left of the picture, with room to
    // spare.
    const Rect canvas = doc().canvasFrameWithCanvasPaddings();
    ASSERT_LE(canvas.x1, -360);
    const int W = int(doc().source.width), H = int(doc().source.height);
    ASSERT_NEAR(W, 2000, 10);
    ASSERT_NEAR(H, 1200, 10);
    const int left = int(-canvas.x1), top = int(canvas.y1 + canvas.height - H);
    const QSize size(int(canvas.width), int(canvas.height));
    // Ring points, in rows from the top of the compiled picture: left of the rectangle, above the
    // picture, and below it at the right.
    const QList<QPoint> ring{{left - 380, top + 100}, {left + 200, 5}, {size.width() - 5, size.height() - 5}};

    const QColor border = doc().backdrop.bestCanvasColor();
    ASSERT_EQ(border.alpha(), 255);
    const auto near = [&](QRgb px, int tolerance) {
        return std::abs(qRed(px) - border.red()) <= tolerance && std::abs(qGreen(px) - border.green()) <= tolerance &&
               std::abs(qBlue(px) - border.blue()) <= tolerance && qAlpha(px) == 255;
    };

    const QImage copied = copy();
    ASSERT_EQ(copied.size(), size);
    for (const QPoint& p : ring) EXPECT_TRUE(near(copied.pixel(p), 0)) << "copied ring at " << p.x() << "," << p.y();

    Settings::shared().setString("JPEG", "saveFormat");
    ASSERT_TRUE(bringBack());
    const QString jpeg = saveWithCtrlS(QDir(dir.path()));
    ASSERT_TRUE(jpeg.endsWith(".jpeg")) << jpeg.toStdString();
    const QImage flat = QImage(jpeg).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(flat.size(), size);
    for (const QPoint& p : ring) EXPECT_TRUE(near(flat.pixel(p), 12)) << "JPEG ring at " << p.x() << "," << p.y();
}

} // namespace
