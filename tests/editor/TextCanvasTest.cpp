// Text boxes through the real (offscreen) editor window: the click that places one below 100 %, and the
// live view laid over the box at the canvas zoom while it is typed into.
#include "editor/EditorWindowFixture.h"

#include "document/ObjText.h"

#include <QPlainTextEdit>

namespace {

class TextCanvasTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        Settings::shared().setString("2", "Glimra.ObjText: size");
        Settings::shared().setString("0", "Glimra.ObjText: style");
        load(1600, 1200);
    }
    ObjText* text() {
        auto& objs = win->session().doc.objects.objects;
        return objs.empty() ? nullptr : dynamic_cast<ObjText*>(objs.back().get());
    }
    QPlainTextEdit* liveView() { return win->findChild<QPlainTextEdit*>("sharedTextEditor"); }
    void clickAt(QPointF image) {
        send(QEvent::MouseButtonPress, image, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, image, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(TextCanvasTest, AClickBelowFullSizeZoomsTo100KeepingThePointUnderThePointer) {
    ASSERT_LT(framer().zoom.get(), 1);
    const QPointF target(800, 600);
    const QPointF widget = at(target);
    win->selectTool("Text (T)");
    clickAt(target);
    ASSERT_NE(text(), nullptr);
    EXPECT_EQ(text()->state, ObjectState::Editing);
    EXPECT_EQ(framer().zoom.get(), 1);
    // The clicked image point is still under the pointer (within the rounding of the pan offsets).
    const QPointF now = at(target);
    EXPECT_NEAR(now.x(), widget.x(), 1);
    EXPECT_NEAR(now.y(), widget.y(), 1);
}

TEST_F(TextCanvasTest, TheLiveViewLiesOverTheBoxAtTheCanvasZoom) {
    win->selectTool("Text (T)");
    clickAt({400, 300});
    ObjText* t = text();
    ASSERT_NE(t, nullptr);
    QPlainTextEdit* live = liveView();
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(live->isVisible());
    live->insertPlainText("typed in place");
    QApplication::processEvents();
    EXPECT_EQ(t->editorText(), "typed in place");
    const double zoom = framer().zoom.get(), d = framer().dpr.get();
    // The box grew with the typing, and the view covers it in window points.
    const Rect box = t->rect;
    EXPECT_GT(box.width, 100);
    const QPointF topLeft = widgetAt(*win, QPointF(box.x1, box.maxY()));
    const QPoint inWindow = view->mapTo(win.get(), topLeft.toPoint());
    EXPECT_NEAR(live->geometry().left(), inWindow.x(), 2);
    EXPECT_NEAR(live->geometry().top(), inWindow.y(), 2);
    EXPECT_NEAR(live->width(), box.width / d * zoom, 6);
    EXPECT_NEAR(live->height(), box.height / d * zoom, 2);
    EXPECT_EQ(live->font().pixelSize(), int(std::lround(17 * zoom)));
    EXPECT_TRUE(session().painter.animationForbidden);

    // Committing hides the view and shows the bitmap instead.
    t->endEditing();
    EXPECT_FALSE(live->isVisible());
    EXPECT_FALSE(session().painter.animationForbidden);
    EXPECT_FALSE(t->ltshot->contents().isNull());
    EXPECT_EQ(t->text, "typed in place");
}
