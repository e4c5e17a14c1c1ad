// The editor's tool strip and selection buttons as a user meets them on a real X server: each selection
// button and Crop show a tooltip with text, Paste Image places the clipboard's picture as Ctrl+V does,
// and the ruler's help goes with the next thing the user does that is not measuring.
#include "ToolX11Fixture.h"

#include "ui/AlertBox.h"
#include "ui/CtrlButton.h"
#include "ui/CtrlHelper.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QToolTip>

namespace {

using tooltest::moveTo;
using tooltest::xdotool;

class ToolStripX11 : public tooltest::ToolX11Test {
protected:
    void TearDown() override {
        hubtest::closeAlerts();
        Notifier::shared().hideNow();
        ToolX11Test::TearDown();
    }
    QAbstractButton* stripButton(const QString& prefix) const {
        for (QAbstractButton* b : window->toolbarInstruments->toolButtons())
            if (b->property("toolTitle").toString().startsWith(prefix)) return b;
        return nullptr;
    }
    bool click(QWidget* w) { return moveTo(w->mapToGlobal(w->rect().center())) && xdotool({"click", "1"}); }
    CtrlHelper* rulerHelp() const { return window->viewController->ctrlHelperHelp; }
    bool showRulerHelp() {
        // A panel still fading out does not come back.
        if (!spinUntil([&] { return rulerHelp()->state == "hidden"; }, 2000)) return false;
        QAbstractButton* ruler = stripButton("Ruler");
        return ruler && click(ruler) && spinUntil([&] { return rulerHelp()->isVisible(); }, 2000);
    }
};

} // namespace

TEST_F(ToolStripX11, EverySelectionButtonAndCropShowATooltipWithText) {
    ASSERT_TRUE(showShot(whiteShot()));
    dragOnCanvas({60, 60}, {300, 220});
    CtrlTooltippedSegments* buttons = window->scSelectionButtons;
    ASSERT_TRUE(spinUntil(
        [&] { return doc().selection.on && buttons->isVisible() && window->btnCrop->isVisible(); }, 3000));
    spinFor(300); // the buttons fade in
    CtrlHelper* tip = window->viewController->ctrlHelperTooltip;
    QLabel* text = window->viewController->labelTooltip;
    for (int i = 0; i < buttons->segmentCount(); ++i) {
        SCOPED_TRACE(buttons->label(i).toStdString());
        ASSERT_TRUE(moveTo(buttons->mapToGlobal(buttons->rectForSegment(i).center())));
        ASSERT_TRUE(spinUntil([&] { return tip->isVisible(); }, 2000)) << "no tooltip";
        // The panel shows its text whole.
        EXPECT_FALSE(text->text().trimmed().isEmpty());
        EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(text->text()));
        EXPECT_TRUE(tip->rect().contains(QRect(text->mapTo(tip, QPoint(0, 0)), text->size())));
        EXPECT_TRUE(window->viewController->rect().contains(tip->geometry()))
            << "the tooltip is cut by the window's edge";
    }
    ASSERT_TRUE(moveTo(window->btnCrop->mapToGlobal(window->btnCrop->rect().center())));
    EXPECT_TRUE(
        spinUntil([] { return QToolTip::isVisible() && !QToolTip::text().trimmed().isEmpty(); }, 4000))
        << "Crop shows no tooltip";
}

TEST_F(ToolStripX11, PasteImagePlacesTheClipboardsPictureAndSaysSoWhenThereIsNone) {
    ASSERT_TRUE(showShot(whiteShot()));
    QAbstractButton* paste = stripButton("Paste Image");
    ASSERT_TRUE(paste && paste->isVisible());
    QImage picture(80, 50, QImage::Format_ARGB32);
    picture.fill(QColor(0, 150, 0));
    QGuiApplication::clipboard()->setImage(picture);
    ASSERT_TRUE(click(paste));
    ASSERT_TRUE(spinUntil([&] { return doc().objects.objects.size() == 1; }, 3000)) << "nothing was placed";
    const ProtoObject* placed = doc().objects.objects.front().get();
    EXPECT_EQ(placed->typeName(), "ObjImage");
    EXPECT_EQ(placed->rect.width, 80);
    EXPECT_EQ(placed->rect.height, 50);
    EXPECT_TRUE(doc().objects.createOnClick.isEmpty());
    EXPECT_TRUE(window->toolbarInstruments->toolButtons().front()->isChecked())
        << "the strip marks the crop tool";
    // The copy carries the picture.
    const QImage copied = copy();
    ASSERT_FALSE(copied.isNull());
    int green = 0;
    for (int y = 0; y < copied.height(); ++y)
        for (int x = 0; x < copied.width(); ++x) {
            const QColor c = copied.pixelColor(x, y);
            green += c.green() > 120 && c.red() < 40 && c.blue() < 40;
        }
    EXPECT_GT(green, 80 * 50 / 2);

    // With text on the clipboard the button says what it needs.
    ASSERT_TRUE(showShot(whiteShot()));
    QGuiApplication::clipboard()->setText("no picture here");
    // The alert runs its own event loop: it is read and closed from inside that loop.
    QString alert;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<AlertBox*>(QApplication::activeModalWidget())) {
            alert = box->titleLabel()->text();
            box->reject();
        }
    });
    answer.start(50);
    ASSERT_TRUE(click(paste));
    ASSERT_TRUE(spinUntil([&] { return !alert.isEmpty(); }, 3000)) << "no alert";
    EXPECT_EQ(alert, "Copy image first");
    EXPECT_TRUE(doc().objects.objects.empty());
}

TEST_F(ToolStripX11, TheRulerHelpGoesWithTheNextThingThatIsNotMeasuring) {
    ASSERT_TRUE(showShot(whiteShot()));
    // Holding a ruler key measures; the help stays meanwhile.
    ASSERT_TRUE(showRulerHelp());
    ASSERT_TRUE(moveTo(screenAt({200, 150})));
    xdotool({"keydown", "1"});
    spinFor(300);
    EXPECT_TRUE(session->ruler.on);
    xdotool({"keyup", "1"});
    spinFor(200);
    EXPECT_TRUE(rulerHelp()->isVisible());

    // Another tool by its letter.
    xdotool({"key", "a"});
    EXPECT_TRUE(spinUntil([&] { return doc().objects.createOnClick == "ObjArrow"; }, 2000));
    EXPECT_TRUE(spinUntil([&] { return !rulerHelp()->isVisible(); }, 2000)) << "after a tool letter";

    // Undo and redo (of an arrow) through the menu's keys.
    dragOnCanvas({60, 60}, {200, 160});
    ASSERT_TRUE(spinUntil([&] { return doc().objects.objects.size() == 1; }, 2000));
    for (const char* key : {"ctrl+z", "ctrl+shift+z"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(showRulerHelp());
        xdotool({"key", key});
        EXPECT_TRUE(spinUntil([&] { return !rulerHelp()->isVisible(); }, 2000));
    }
    EXPECT_EQ(doc().objects.objects.size(), 1u) << "undone and done again";

    // A drag on the canvas.
    ASSERT_TRUE(showRulerHelp());
    dragOnCanvas({220, 60}, {320, 160});
    EXPECT_TRUE(spinUntil([&] { return !rulerHelp()->isVisible(); }, 2000)) << "after a drag";
}
