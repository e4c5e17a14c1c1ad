// Text boxes on a real X server: the tool armed by a click on its tool-strip button, a click on the
// canvas, typing with the real keyboard into the live view, Return, Tab and Escape, a click away, then
// the Copy button and the compiled image read back from the clipboard by another process.
#include "ToolX11Fixture.h"

#include "document/ObjText.h"
#include "ui/NotificationView.h"

#include "support/ProcessMemory.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

using tooltest::xdotool;

class TextToolX11 : public tooltest::ToolX11Test {
protected:
    void SetUp() override {
        ToolX11Test::SetUp();
        Settings::shared().setString("2", "Glimra.ObjText: size");
        Settings::shared().setString("0", "Glimra.ObjText: style");
        Settings::shared().setString("true", "Glimra.ObjText: pointerPresent");
        ASSERT_TRUE(showShot(whiteShot()));
    }

    bool clickAt(QPoint p) {
        if (!tooltest::moveTo(p)) return false;
        EXPECT_TRUE(WaitFor::xEventsHandled());
        const bool ok = xdotool({"click", "1"});
        EXPECT_TRUE(WaitFor::xEventsHandled());
        return ok;
    }

    ObjText* text(int i = 0) {
        auto& objs = doc().objects.objects;
        return i < int(objs.size()) ? dynamic_cast<ObjText*>(objs[i].get()) : nullptr;
    }
    QPlainTextEdit* liveView() const { return window->findChild<QPlainTextEdit*>("sharedTextEditor"); }

    bool typeKeys(const QString& s) {
        const bool ok = xdotool({"type", "--delay", "30", s});
        EXPECT_TRUE(WaitFor::xEventsHandled());
        return ok;
    }
    bool key(const QString& k) {
        const bool ok = xdotool({"key", k});
        EXPECT_TRUE(WaitFor::xEventsHandled());
        return ok;
    }
};

TEST_F(TextToolX11, AClickTypesIntoANewBoxAndEscapeCommitsItAsABitmap) {
    ASSERT_TRUE(armTool("Text (T)"));
    ASSERT_EQ(doc().objects.createOnClick, "ObjText");
    ASSERT_TRUE(clickAt(screenAt({100, 150})));
    ASSERT_TRUE(spinUntil([&] { return text() && text()->state == ObjectState::Editing; }));
    ASSERT_TRUE(spinUntil([&] { return liveView() && liveView()->isVisible() && liveView()->hasFocus(); }));

    ASSERT_TRUE(typeKeys("Hi there"));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(typeKeys("line"));
    const QString colour = session->status.colorCopyString;
    ASSERT_TRUE(key("Tab"));
    EXPECT_EQ(liveView()->toPlainText(), "Hi there\nline " + colour);
    const size_t entries = doc().undo.states.size();
    ASSERT_TRUE(key("Escape"));
    ASSERT_EQ(doc().objects.objects.size(), 1u);
    ObjText* t = text();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, "Hi there\nline " + colour);
    EXPECT_EQ(t->state, ObjectState::Selected);
    EXPECT_FALSE(liveView()->isVisible());
    EXPECT_EQ(doc().undo.states.size(), entries + 1);
    EXPECT_EQ(doc().undo.states.back().label, "Text edit");
    const QList<QVariantMap> draws = telemetry.events("draw");
    ASSERT_FALSE(draws.isEmpty());
    EXPECT_EQ(draws.back().value("object"), "ObjText");
    EXPECT_TRUE(telemetry.events("edit").isEmpty());

    // Return edits it again; a click away commits the edit.
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(spinUntil([&] { return t->state == ObjectState::Editing && liveView()->hasFocus(); }));
    ASSERT_TRUE(typeKeys("!"));
    ASSERT_TRUE(clickAt(screenAt({350, 40})));
    ASSERT_TRUE(spinUntil([&] { return t->state != ObjectState::Editing; }));
    EXPECT_TRUE(t->text.endsWith(colour + "!"));
    const QList<QVariantMap> edits = telemetry.events("edit");
    ASSERT_FALSE(edits.isEmpty());
    EXPECT_EQ(edits.back().value("editType"), "text");
    EXPECT_EQ(telemetry.events("draw").size(), draws.size());
    EXPECT_EQ(doc().undo.states.size(), entries + 2);

    // The copy shows the box in the text's colour with white glyphs (its luminance is below 0.6).
    const Rect box = t->rect;
    // The box is still selected, so Ctrl+C would copy the object: the Copy button copies the image.
    const QImage img = copy();
    ASSERT_EQ(img.size(), QSize(400, 300));
    const QColor fill(Settings::shared().defaultColor());
    int boxPixels = 0, glyphs = 0, outside = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const double iy = img.height() - 0.5 - y; // y up
            const bool in = x > box.x1 + 2 && x < box.maxX() - 2 && iy > box.y1 + 2 && iy < box.maxY() - 2;
            const bool near = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                                  std::abs(c.blue() - fill.blue()) <
                              30;
            if (in && near) ++boxPixels;
            if (in && c.red() > 245 && c.green() > 245 && c.blue() > 245) ++glyphs;
            if (!in && x > box.maxX() + 20 && near) ++outside;
        }
    EXPECT_GT(boxPixels, int(box.width * box.height / 2));
    EXPECT_GT(glyphs, 30);
    EXPECT_EQ(outside, 0);
}

TEST_F(TextToolX11, AnEmptyTextIsRemovedWhenEditingEnds) {
    ASSERT_TRUE(armTool("Text (T)"));
    ASSERT_EQ(doc().objects.createOnClick, "ObjText");
    ASSERT_TRUE(clickAt(screenAt({200, 150})));
    ASSERT_TRUE(spinUntil([&] { return text() && text()->state == ObjectState::Editing; }));
    ASSERT_TRUE(key("Escape"));
    EXPECT_TRUE(spinUntil([&] { return doc().objects.objects.empty(); }));
    EXPECT_TRUE(telemetry.events("draw").isEmpty());
}

// A megabyte of text pasted with Ctrl+V into a new box: the box keeps the first ObjText::maxLength
// characters, says so in a notice, and the paste and the committed bitmap cost the process a bounded
// amount of memory (unbounded, the layout and the bitmap of the whole text took about a gigabyte).
TEST_F(TextToolX11, AMegabytePasteIsShortenedWithANoticeAndMemoryStaysBounded) {
    QString big;
    for (int line = 0; big.size() < (1 << 20); ++line)
        big += QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog.\n")
                   .arg(line, 6, 10, QChar('0'));
    big.truncate(1 << 20);
    QGuiApplication::clipboard()->setText(big);
    ASSERT_TRUE(spinUntil([&] { return QGuiApplication::clipboard()->text() == big; }));

    ASSERT_TRUE(armTool("Text (T)"));
    ASSERT_TRUE(clickAt(screenAt({60, 150})));
    ASSERT_TRUE(spinUntil([&] { return text() && text()->state == ObjectState::Editing; }));
    // The keys go to the X window with the focus, ours after the click (Qt's own idea of the active window
    // can lag behind in a process that ran earlier tests).
    ASSERT_TRUE(spinUntil([&] { return liveView() && liveView()->isVisible(); }));
    ObjText* t = text();
    const double before = support::residentMiB();

    ASSERT_TRUE(key("ctrl+v"));
    ASSERT_TRUE(spinUntil([&] { return !liveView()->toPlainText().isEmpty(); }, 20000))
        << "Ctrl+V pasted nothing into the text box";
    const NotificationView* notice = Notifier::shared().view();
    EXPECT_TRUE(notice && notice->header()->text() == "Text cut at 10,000 characters");
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(spinUntil([&] { return t->state != ObjectState::Editing; }, 20000));
    const double after = support::residentMiB();

    EXPECT_EQ(t->text.size(), ObjText::maxLength);
    EXPECT_TRUE(t->text == big.left(ObjText::maxLength)) << "the box keeps the start of the paste";
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == big) << "the rest must stay on the clipboard";
    EXPECT_LT(after - before, 150) << "the paste cost " << after - before << " MiB";
    // What is stored is what is drawn: the bitmap holds every kept line at the box's line height.
    const int lines = int(t->text.count('\n')) + (t->text.endsWith('\n') ? 0 : 1);
    EXPECT_GE(t->rect.height / session->dpr(), lines * t->lineHeight());
}

} // namespace
