// The pen and the highlighter on a real X server: the tool armed by a click on its tool-strip button, the
// stroke dragged with the real pointer, the Copy button clicked, and the compiled image read back from the
// clipboard by another process.
#include "ToolX11Fixture.h"

#include "document/ObjFreehand.h"
#include "document/ObjHighlighter.h"
#include "ui/CtrlTooltippedSegments.h"

#include <QClipboard>
#include <QMimeData>

namespace {

using tooltest::at;
using tooltest::xdotool;

int gap(QColor a, QColor b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

class FreehandX11 : public tooltest::ToolX11Test {
protected:
    void SetUp() override {
        ToolX11Test::SetUp();
        for (const char* k :
             {"Glimra.ObjFreehand: size", "Glimra.ObjHighlighter: size", "Glimra.ObjHighlighter: color"})
            saved_.append({k, Settings::shared().getString(k, "")});
        Settings::shared().setString("4", "Glimra.ObjFreehand: size"); // 8.4 wide
        Settings::shared().setString("2", "Glimra.ObjHighlighter: size");
        Settings::shared().setString("FFF68D", "Glimra.ObjHighlighter: color");
        ASSERT_TRUE(showShot(whiteShot()));
        ASSERT_TRUE(WaitFor::xEventsHandled());
    }
    void TearDown() override {
        for (const auto& [key, value] : saved_)
            Settings::shared().setString(value, key);
        ToolX11Test::TearDown();
    }

    // Clicks the tool-strip button, drags the pointer through the image points, clicks Copy.
    QImage drawAndCopy(const QString& title, const std::vector<QPointF>& path) {
        if (!armTool(title))
            return fail(QString("the tool button %1 armed nothing; window at %2,%3 %4x%5")
                            .arg(title)
                            .arg(window->x())
                            .arg(window->y())
                            .arg(window->width())
                            .arg(window->height()));
        dragThrough(path);
        if (!spinUntil([&] { return doc().objects.objects.size() == 1; })) return fail("nothing drawn");
        const QImage copied = copy();
        if (copied.isNull()) return fail("Copy put no image on the clipboard");
        return copied;
    }

    QImage fail(const QString& why) {
        ADD_FAILURE() << why.toStdString();
        return {};
    }

    // Some pixel within three of (x, y) of the copy (top down) is near the colour.
    static bool near(const QImage& img, int x, int y, QColor want, int tolerance) {
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy)
                if (gap(img.pixelColor(x + dx, y + dy), want) < tolerance) return true;
        return false;
    }

    QList<std::pair<QString, QString>> saved_;
};

// The strokes run along the middle row of the 400 × 300 image, so their rows are the same top-down as
// bottom-up.
TEST_F(FreehandX11, ThePenDrawsAStrokeThatIsCopied) {
    const QColor ink(Settings::shared().defaultColor());
    const QImage img =
        drawAndCopy("Freehand Drawing (D)", {{80, 150}, {140, 150}, {200, 150}, {260, 150}, {320, 150}});
    ASSERT_EQ(img.size(), QSize(400, 300));
    ASSERT_NE(dynamic_cast<ObjFreehand*>(doc().objects.objects.front().get()), nullptr);
    EXPECT_EQ(doc().objects.objects.front()->className(), "ObjFreehand");
    for (int x : {90, 150, 200, 250, 310})
        EXPECT_TRUE(near(img, x, 150, ink, 60)) << x;
    for (const QPoint off : {QPoint(200, 170), QPoint(200, 130), QPoint(50, 150), QPoint(350, 150)})
        EXPECT_EQ(img.pixelColor(off), QColor(Qt::white)) << off.x() << "," << off.y();
}

TEST_F(FreehandX11, TheHighlighterMultipliesOverTheWhitePageAndIsCopied) {
    const QImage img =
        drawAndCopy("Highlighter (H)", {{80, 150}, {140, 150}, {200, 150}, {260, 150}, {320, 150}});
    ASSERT_EQ(img.size(), QSize(400, 300));
    auto* m = dynamic_cast<ObjHighlighter*>(doc().objects.objects.front().get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->strokeLayer()->compositingFilter(), Layer::BlendMode::Multiply);
    // White multiplied by the marker's colour is the colour itself, across its 28 pixels.
    const QColor marker("#FFF68D");
    for (const QPoint on : {QPoint(120, 150), QPoint(200, 140), QPoint(280, 160)})
        EXPECT_LT(gap(img.pixelColor(on), marker), 6) << on.x() << "," << on.y();
    for (const QPoint off : {QPoint(200, 175), QPoint(200, 125), QPoint(40, 150)})
        EXPECT_EQ(img.pixelColor(off), QColor(Qt::white)) << off.x() << "," << off.y();
}

} // namespace
