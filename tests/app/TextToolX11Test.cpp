// Text boxes on a real X server: the tool armed by a click on its tool-strip button, a click on the
// canvas, typing with the real keyboard into the live view, Return, Tab and Escape, a click away, then
// Ctrl+C and the compiled image read back from the clipboard by another process.
#include "HubFixture.h"

#include "app/AppMenu.h"
#include "app/CaptureCommands.h"
#include "document/ObjText.h"
#include "editor/Framer.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "ui/CtrlToolbar.h"

#include "support/SpinUntil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>

namespace {

bool xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList at(QPoint p) {
    return {QString::number(p.x()), QString::number(p.y())};
}

QImage clipboardImage() {
    QProcess xclip;
    xclip.start("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/png", "-o"});
    if (!xclip.waitForStarted(5000)) return {};
    spinUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000);
    return QImage::fromData(xclip.readAllStandardOutput(), "PNG");
}

class TextToolX11 : public hubtest::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        Settings::shared().setString("2", "Glimra.ObjText: size");
        Settings::shared().setString("0", "Glimra.ObjText: style");
        Settings::shared().setString("true", "Glimra.ObjText: pointerPresent");
        bar_ = AppMenu::attach(window);
        QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::white);
        ASSERT_TRUE(CaptureCommands::loadImage(shot, false));
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        ASSERT_TRUE(spinUntil([&] { return window->isActiveWindow(); }));
        spinFor(200);
    }
    void TearDown() override {
        window->layout()->setMenuBar(nullptr);
        delete bar_;
        HubTest::TearDown();
    }

    QPoint screenAt(QPointF image) const {
        const Framer& f = session->framer;
        const QPointF c = f.imageToView(image);
        const double d = f.dpr.get();
        ShotView* view = window->viewController->shotView;
        return view->mapToGlobal(QPointF((c.x() + 1) / d, view->height() - c.y() / d)).toPoint();
    }

    bool clickAt(QPoint p) {
        if (!xdotool(QStringList{"mousemove"} + at(p + QPoint(3, 3))) ||
            !xdotool(QStringList{"mousemove", "--sync"} + at(p)))
            return false;
        spinFor(50);
        const bool ok = xdotool({"click", "1"});
        spinFor(150);
        return ok;
    }

    bool armTextTool() {
        QAbstractButton* button = nullptr;
        for (QAbstractButton* b : window->toolbarInstruments->toolButtons())
            if (b->property("toolTitle").toString() == "Text (T)") button = b;
        if (!button || !button->isVisible()) return false;
        if (!clickAt(button->mapToGlobal(button->rect().center()))) return false;
        return spinUntil([&] { return doc().objects.createOnClick == "ObjText"; });
    }

    ObjText* text(int i = 0) {
        auto& objs = doc().objects.objects;
        return i < int(objs.size()) ? dynamic_cast<ObjText*>(objs[i].get()) : nullptr;
    }
    QPlainTextEdit* liveView() const { return window->findChild<QPlainTextEdit*>("sharedTextEditor"); }

    bool typeKeys(const QString& s) {
        const bool ok = xdotool({"type", "--delay", "30", s});
        spinFor(150);
        return ok;
    }
    bool key(const QString& k) {
        const bool ok = xdotool({"key", k});
        spinFor(200);
        return ok;
    }

    QMenuBar* bar_ = nullptr;
};

TEST_F(TextToolX11, AClickTypesIntoANewBoxAndEscapeCommitsItAsABitmap) {
    ASSERT_TRUE(armTextTool());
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
    ASSERT_TRUE(key("ctrl+c"));
    spinFor(300);
    const QImage img = clipboardImage().convertToFormat(QImage::Format_ARGB32);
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
    ASSERT_TRUE(armTextTool());
    ASSERT_TRUE(clickAt(screenAt({200, 150})));
    ASSERT_TRUE(spinUntil([&] { return text() && text()->state == ObjectState::Editing; }));
    ASSERT_TRUE(key("Escape"));
    EXPECT_TRUE(spinUntil([&] { return doc().objects.objects.empty(); }));
    EXPECT_TRUE(telemetry.events("draw").isEmpty());
}

} // namespace
