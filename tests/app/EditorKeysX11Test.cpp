// The editor's keys pressed on the real keyboard (xdotool) with the application menu in the window, so that
// its shortcuts take part as they do for a user: Ctrl+C and Ctrl+O on a selection, Ctrl+C and Ctrl+V of an
// annotation, Tab over the screenshot, M, and the keys after a choice in the colour read-out's popover.
#include "ToolX11Fixture.h"
#include "support/XClip.h"

#include "analysis/PixelMagic.h"
#include "app/OcrCommands.h"
#include "document/ObjMagnifier.h"
#include "document/ObjRectangle.h"
#include "editor/ColorPicker.h"
#include "editor/OptionsBar.h"
#include "ui/CtrlColorButton.h"
#include "ui/CtrlHelper.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {

using tooltest::xdotool;

// Presses real keys through xdotool and checks where they end up: the clipboard, the armed tool in
// createOnClick, the selection or the object list. The shots are computed from shotColor, so a
// test can work out the colour expected at a point instead of reading it from the application. The
// fixture pins the colour notation, closes any file dialog that opens, and offers key, clickAt and
// select, which leave the event loop time to run. Because input and clipboard travel through the X
// server, the tests wait for each state before the next key depends on it.
QColor shotColor(int x, int y) {
    return QColor((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * 91 + y * 17 + 40) % 256);
}

// Neighbouring pixels differ, so a crop that is off by one pixel no longer matches. Pixel (0, 0)
// is (0, 0, 40) and pixel (1, 0) is (37, 5, 131).
QImage patternShot() {
    QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            shot.setPixelColor(x, y, shotColor(x, y));
    return shot;
}

// Blocks of 20 × 20 pixels: a point a pixel off still reads the same colour.
QImage blockShot() {
    QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            shot.setPixelColor(x, y, shotColor(x / 20, y / 20));
    return shot;
}

// The colour text of the block around an image point, as the clipboard should get it.
QString blockColorText(QPointF image) {
    // Image points count from the bottom and shot rows from the top, hence 300 minus y; this holds
    // only for shots 300 high. The point (150, 130) falls in column 150 / 20 = 7 and row 170 / 20
    // = 8, whose colour is (91, 203, 45).
    const QColor c = shotColor(int(image.x()) / 20, (300 - int(image.y())) / 20);
    return PixelMagic::formatColor(c.red(), c.green(), c.blue()).second;
}


class EditorKeysX11 : public tooltest::ToolX11Test {
protected:
    void SetUp() override {
        ToolX11Test::SetUp();
        format_ = Settings::shared().getString("colorFormat", "HEX");
        // A picked swatch becomes the default colour of new shapes.
        defaultColor_ = Settings::shared().defaultColor();
        Settings::shared().setString("HEX", "colorFormat");
        // Called after the setting has changed, here and in TearDown, so that the strings held by
        // the status are rebuilt in the notation now in force.
        session->status.refreshColorStrings();
        // A file dialog would block the test in its own loop: note it and close it.
        QObject::connect(&dialogWatch_, &QTimer::timeout, &dialogWatch_, [this] {
            // The timer also fires inside a dialog's own event loop, so reject() can end that loop
            // and let the test go on. The flag stays set afterwards, for the test to check at its
            // end.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
                    dialogShown_ = true;
                    d->reject();
                }
        });
        dialogWatch_.start(100);
    }
    void TearDown() override {
        dialogWatch_.stop();
        window->viewController->hideHelpers();
        Settings::shared().setString(format_, "colorFormat");
        Settings::shared().setDefaultColor(defaultColor_);
        session->status.refreshColorStrings();
        ToolX11Test::TearDown();
    }

    // The result says only that xdotool ran, not that the key had an effect. The pause lets the
    // application take in the event; callers then wait for the state they expect.
    bool key(const QString& k) {
        const bool ok = xdotool({"key", k});
        spinFor(150);
        return ok;
    }
    // Takes a global screen position. The short pause between move and click lets the widget under
    // the pointer see the move before the button goes down.
    bool clickAt(QPoint p) {
        if (!tooltest::moveTo(p)) return false;
        spinFor(50);
        const bool ok = xdotool({"click", "1"});
        spinFor(150);
        return ok;
    }
    // A drag of the selection tool over image points; true once the selection is there.
    bool select(QPointF from, QPointF to) {
        // The drag is repeated once if the first left no selection within 1.5 seconds. With a
        // selection already on, the loop does not run and nothing is dragged, so a second area
        // needs the first one cleared.
        for (int attempt = 0; attempt < 2 && !doc().selection.on; ++attempt) {
            dragOnCanvas(from, to);
            spinUntil([&] { return doc().selection.on; }, 1500);
        }
        return doc().selection.on;
    }
    bool pixelsLoaded() {
        return spinUntil([&] {
            std::lock_guard<std::mutex> lock(doc().lockImageData);
            return doc().pixels != nullptr;
        });
    }

    QTimer dialogWatch_;
    bool dialogShown_ = false;
    QString format_;
    QString defaultColor_;
};

} // namespace

TEST_F(EditorKeysX11, CtrlCOnASelectionCopiesTheAreaAndTheEditorStays) {
    const QImage shot = patternShot();
    ASSERT_TRUE(showShot(shot));
    ASSERT_TRUE(select({100, 80}, {220, 180}));
    // Kept as a copy, since Ctrl+C clears the selection. For an area from (100, 80) to (220, 180)
    // the expected crop starts at row 300 - 180 = 120 from the top and measures 120 × 100.
    const Rect sel = doc().selection.selection;
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(key("ctrl+c"));
    ASSERT_TRUE(spinUntil([] {
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        return m && m->hasFormat("image/png");
    })) << "Ctrl+C put no image on the clipboard";
    // Both images are brought to the same format because QImage's comparison treats different
    // formats as unequal even when the colours agree.
    const QImage png = tooltest::clipboardImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(png.size(), QSize(int(sel.width), int(sel.height)));
    // Image points run up from the bottom edge.
    const QImage expected = shot.copy(QRect(int(sel.x1), shot.height() - int(sel.y1 + sel.height), int(sel.width),
                                            int(sel.height)))
                                .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(png, expected);
    // Time for a hide that comes late to happen before the window is checked.
    spinFor(300);
    EXPECT_TRUE(window->isVisible()) << "a copy of the selection leaves the editor open";
    EXPECT_FALSE(doc().selection.on);
    EXPECT_TRUE(telemetry.events("copyObject").isEmpty());
}

TEST_F(EditorKeysX11, CtrlCAndCtrlVOfAnAnnotationGoThroughTheObjectClipboard) {
    ASSERT_TRUE(showShot(whiteShot()));
    ObjectHandlers& objects = doc().objects;
    objects.keys.copiedString.reset();
    objects.keys.copiedType.reset();
    ASSERT_TRUE(armTool("Rectangle (R)"));
    dragOnCanvas({60, 60}, {160, 140});
    ASSERT_TRUE(spinUntil([&] { return objects.objects.size() == 1 && objects.active; }))
        << objects.objects.size() << " objects";
    // A known text, so that the marker read further down must have been written by this Ctrl+C.
    QGuiApplication::clipboard()->setText("before");
    ASSERT_TRUE(key("ctrl+c"));
    ASSERT_TRUE(spinUntil([&] { return objects.keys.copiedType.has_value(); })) << "Ctrl+C copied no object";
    EXPECT_EQ(*objects.keys.copiedType, "ObjRectangle");
    EXPECT_TRUE(window->isVisible());
    // Only a marker for other programs: the next paste must find no image there.
    EXPECT_EQ(xclip::text(), "Glimra Rectangle");

    ASSERT_TRUE(key("ctrl+v"));
    ASSERT_TRUE(spinUntil([&] { return objects.objects.size() == 2; })) << objects.objects.size() << " objects";
    auto* first = dynamic_cast<ObjRectangle*>(objects.objects[0].get());
    auto* pasted = dynamic_cast<ObjRectangle*>(objects.objects[1].get());
    ASSERT_TRUE(first && pasted) << "the paste made no rectangle";
    EXPECT_EQ(pasted->rect.width, first->rect.width);
    EXPECT_EQ(pasted->rect.height, first->rect.height);
    // A paste keeps the size but is shifted sideways, so that it does not cover the original
    // exactly.
    EXPECT_NE(pasted->rect.x1, first->rect.x1);
    EXPECT_EQ(objects.active, 1);
}

TEST_F(EditorKeysX11, CtrlOOnASelectionCopiesTheRecognisedText) {
    // Waits out recognition work that is still running, so that Ctrl+O starts with the recogniser
    // free.
    ASSERT_TRUE(spinUntil([this] { return !appl->ocrBusy(); }, 60000));
    QImage shot(640, 240, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // shot is loaded.
        QPainter p(&shot);
        QFont font("DejaVu Sans");
        font.setPixelSize(36);
        p.setFont(font);
        p.setPen(Qt::black);
        // The baseline is 110 from the top, which is 240 - 110 = 130 from the bottom and so
        // between the 90 and 170 of the selection below.
        p.drawText(QPoint(60, 110), "Invoice paid today");
    }
    ASSERT_TRUE(showShot(shot));
    // Around the words (points run up from the bottom edge).
    ASSERT_TRUE(select({40, 90}, {460, 170}));
    QGuiApplication::clipboard()->setText("before");
    ASSERT_TRUE(key("ctrl+o"));
    EXPECT_TRUE(spinUntil([] { return xclip::text() == "Invoice paid today"; }, 30000)) << xclip::text().toStdString();
    EXPECT_FALSE(dialogShown_) << "Ctrl+O opened the file dialog";
}

TEST_F(EditorKeysX11, TabCopiesTheColourUnderThePointer) {
    ASSERT_TRUE(showShot(blockShot()));
    ASSERT_TRUE(pixelsLoaded());
    const QPointF at(150, 130); // the middle of a block
    ASSERT_TRUE(tooltest::moveTo(screenAt(at)));
    const QString expected = blockColorText(at);
    // Tab is expected to copy what the read-out shows, so the read-out must first have caught up
    // with the pointer.
    ASSERT_TRUE(spinUntil([&] { return session->status.colorCopyString == expected; }))
        << session->status.colorCopyString.toStdString() << " for " << expected.toStdString();
    QGuiApplication::clipboard()->setText("before");
    ASSERT_TRUE(key("Tab"));
    EXPECT_TRUE(spinUntil([&] { return xclip::text() == expected; })) << xclip::text().toStdString();
}

TEST_F(EditorKeysX11, TabReadsANewScreenshotUnderAPointerThatHasNotMoved) {
    ASSERT_TRUE(showShot(blockShot()));
    ASSERT_TRUE(pixelsLoaded());
    const QPointF at(150, 130);
    ASSERT_TRUE(tooltest::moveTo(screenAt(at)));
    ASSERT_TRUE(spinUntil([&] { return session->status.colorCopyString == blockColorText(at); }));
    // The next screenshot appears under the resting pointer: larger, so that it covers the canvas however
    // the view fits it.
    QImage next(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    next.fill(QColor(10, 200, 90));
    ASSERT_TRUE(app->capture().loadImage(next, false));
    ASSERT_TRUE(pixelsLoaded());
    spinFor(200);
    // The two corners are the bottom left and the top right of the image, so on screen the
    // rectangle comes out upside down until normalized() swaps its edges. Shrinking it by 4 on
    // each side keeps the pointer clear of the border.
    const QRect image = QRect(screenAt({0, 0}), screenAt({1600, 1200})).normalized().adjusted(4, 4, -4, -4);
    ASSERT_TRUE(image.contains(QCursor::pos())) << "the pointer is off the new screenshot";
    const QString expected = PixelMagic::formatColor(10, 200, 90).second;
    QGuiApplication::clipboard()->setText("before");
    // Unlike the first Tab test, this one does not wait for the read-out or move the pointer: Tab
    // itself has to give the new colour. The shot is one flat colour, so the exact point under the
    // pointer does not matter.
    ASSERT_TRUE(key("Tab"));
    EXPECT_TRUE(spinUntil([&] { return xclip::text() == expected; })) << xclip::text().toStdString();
}

TEST_F(EditorKeysX11, MArmsTheMagnifierAndTheDragDrawsIt) {
    ASSERT_TRUE(showShot(patternShot()));
    // The window takes the keyboard as a click gives it.
    ASSERT_TRUE(armTool("Rectangle (R)"));
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(spinUntil([&] { return doc().objects.createOnClick.isEmpty(); }));
    ASSERT_TRUE(key("m"));
    ASSERT_TRUE(spinUntil([&] { return doc().objects.createOnClick == "ObjMagnifier"; }))
        << "armed: " << doc().objects.createOnClick.toStdString();
    dragOnCanvas({100, 100}, {140, 130});
    ASSERT_TRUE(spinUntil([&] { return doc().objects.objects.size() == 1; }));
    EXPECT_TRUE(dynamic_cast<ObjMagnifier*>(doc().objects.objects[0].get()));
    // The drag must have gone to the armed tool and not to the selection.
    EXPECT_FALSE(doc().selection.on);
}

TEST_F(EditorKeysX11, KeysReachTheEditorAfterANotationIsChosenInTheColourPopover) {
    ASSERT_TRUE(showShot(blockShot()));
    ASSERT_TRUE(pixelsLoaded());
    QPushButton* box = window->clickableColorBox;
    ASSERT_TRUE(clickAt(box->mapToGlobal(box->rect().center())));
    CtrlHelper* popover = window->viewController->ctrlHelperColor;
    ASSERT_TRUE(spinUntil([&] { return popover->isVisible(); }));
    QComboBox* formats = window->viewController->ddlColorFormat;
    ASSERT_TRUE(spinUntil([&] { return formats->isVisible(); }));
    ASSERT_TRUE(clickAt(formats->mapToGlobal(formats->rect().center())));
    QAbstractItemView* list = formats->view();
    ASSERT_TRUE(spinUntil([&] { return list->isVisible(); }));
    int rgba = -1;
    // Finds the row by its notation name, relying on the box listing the notations in the order of
    // colorFormats(). If none matches, -1 remains and the next check stops the test before a wrong
    // row is clicked.
    for (int i = 0; i < formats->count(); ++i)
        if (PixelMagic::colorFormats()[i][0] == "RGBA") rgba = i;
    ASSERT_GE(rgba, 0);
    // visualRect answers in the coordinates of the list's viewport, so the click position is
    // mapped through the viewport and not through the list.
    const QRect item = list->visualRect(list->model()->index(rgba, 0));
    ASSERT_TRUE(clickAt(list->viewport()->mapToGlobal(item.center())));
    ASSERT_TRUE(spinUntil([] { return Settings::shared().getString("colorFormat", "") == "RGBA"; }));

    // H is the highlighter, not a search in the list of notations.
    ASSERT_TRUE(key("h"));
    EXPECT_TRUE(spinUntil([&] { return doc().objects.createOnClick == "ObjHighlighter"; }))
        << "armed: " << doc().objects.createOnClick.toStdString();
    EXPECT_EQ(Settings::shared().getString("colorFormat", ""), "RGBA");
    ASSERT_TRUE(key("Escape")); // the tool
    ASSERT_TRUE(key("Escape")); // the popover
    ASSERT_TRUE(spinUntil([&] { return !popover->isVisible(); }));

    const QPointF at(150, 130);
    ASSERT_TRUE(tooltest::moveTo(screenAt(at)));
    // Worked out only now because formatColor follows the notation in force; taken before the
    // choice, it would be the HEX text.
    const QString expected = blockColorText(at);
    ASSERT_TRUE(expected.startsWith("rgba(")) << expected.toStdString();
    ASSERT_TRUE(spinUntil([&] { return session->status.colorCopyString == expected; }));
    QGuiApplication::clipboard()->setText("before");
    ASSERT_TRUE(key("Tab"));
    EXPECT_TRUE(spinUntil([&] { return xclip::text() == expected; })) << xclip::text().toStdString();
}

TEST_F(EditorKeysX11, KeysReachTheEditorWhenThePixelSizePopoverClosesWithTheFocusInItsField) {
    ASSERT_TRUE(showShot(blockShot()));
    ViewController* vc = window->viewController;
    ASSERT_TRUE(clickAt(window->sizeBox->mapToGlobal(window->sizeBox->rect().center())));
    ASSERT_TRUE(spinUntil([&] { return vc->ctrlHelperPixels->isVisible() && vc->txtWidth->isVisible(); }));
    ASSERT_TRUE(clickAt(vc->txtWidth->mapToGlobal(vc->txtWidth->rect().center())));
    ASSERT_TRUE(spinUntil([&] { return vc->txtWidth->hasFocus(); }));
    // Remembered to show at the end that the h went to the editor and was not typed into the
    // field.
    const QString typed = vc->txtWidth->text();
    // Escape reaches the editor from the field and closes the panel.
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(spinUntil([&] { return !vc->ctrlHelperPixels->isVisible(); }));
    // Escape must close the panel alone; with no panel open and nothing selected, it can hide the
    // whole editor.
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(key("h"));
    EXPECT_TRUE(spinUntil([&] { return doc().objects.createOnClick == "ObjHighlighter"; }))
        << "armed: " << doc().objects.createOnClick.toStdString();
    EXPECT_EQ(vc->txtWidth->text(), typed);
}

TEST_F(EditorKeysX11, KeysReachTheEditorAfterASwatchIsPickedInTheColourPicker) {
    ASSERT_TRUE(showShot(whiteShot()));
    ObjectHandlers& objects = doc().objects;
    ASSERT_TRUE(armTool("Rectangle (R)"));
    dragOnCanvas({60, 60}, {160, 140});
    ASSERT_TRUE(spinUntil([&] { return objects.objects.size() == 1 && objects.active; }));
    OptionsBar* bar = window->viewController->optionsBar;
    ASSERT_TRUE(spinUntil([&] { return bar->btnColor->isVisible(); }));
    ASSERT_TRUE(clickAt(bar->btnColor->mapToGlobal(bar->btnColor->rect().center())));
    ASSERT_TRUE(spinUntil([&] { return bar->colorPicker && bar->colorPicker->popover->isVisible(); }));
    // A text snapshot of the rectangle, so that a changed colour shows up as a different dump
    // after the click.
    const QString before = objects.objects[0]->dump();
    CtrlColorButton* swatch = bar->colorPicker->swatches.value(1);
    ASSERT_TRUE(swatch);
    ASSERT_TRUE(clickAt(swatch->mapToGlobal(swatch->rect().center())));
    // The pick closes the popover without an Escape, so the h that follows tests where the focus
    // went by itself.
    ASSERT_TRUE(spinUntil([&] { return !bar->colorPicker->popover->isVisible(); }));
    EXPECT_NE(objects.objects[0]->dump(), before) << "the swatch did not recolour the rectangle";
    ASSERT_TRUE(key("h"));
    EXPECT_TRUE(spinUntil([&] { return objects.createOnClick == "ObjHighlighter"; }))
        << "armed: " << objects.createOnClick.toStdString();
}
