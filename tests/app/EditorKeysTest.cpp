// Keys of the hub's editor window that end in the hub: Escape copies the image and hides the editor,
// Tab copies the colour under the pointer, Command+C on an image object puts the image on the clipboard
// as PNG, and Command+V pastes it back as an image object.
#include "HubFixture.h"

#include "app/CaptureCommands.h"
#include "document/ObjImage.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"

#include "support/SpinUntil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>

namespace {

// Sends key events straight to the editor window, then checks the clipboard, the window and the
// object list. loadShown puts a plain picture of known size and colour into the shown window,
// key() delivers a press and a release, and clipboardPng() decodes what arrived. Image copies are
// polled for with spinUntil, while the paste and the colour text are checked as soon as key()
// returns.
QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// The PNG on the clipboard, decoded; null while there is none.
QImage clipboardPng() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat("image/png")) return QImage();
    return QImage::fromData(data->data("image/png"), "PNG");
}

class EditorKeys : public hubtest::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        copyOnEsc_ = Settings::shared().copyOnEsc();
        saveOnEsc_ = Settings::shared().saveOnEsc();
        // Emptied so that a PNG found later comes from the test's own key press and not from an
        // earlier test.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        Settings::shared().setCopyOnEsc(copyOnEsc_);
        Settings::shared().setSaveOnEsc(saveOnEsc_);
        HubTest::TearDown();
    }
    void loadShown(const QImage& image) {
        ASSERT_TRUE(app->capture().loadImage(image, false));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QApplication::processEvents();
    }
    // sendEvent returns after the handlers have run, so whatever they do directly is visible to
    // the caller's next line; work they hand on still has to be waited for.
    void key(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
        QKeyEvent down(QEvent::KeyPress, qtKey, mods, text);
        QApplication::sendEvent(window, &down);
        QKeyEvent up(QEvent::KeyRelease, qtKey, mods, text);
        QApplication::sendEvent(window, &up);
    }
    bool copyOnEsc_ = true, saveOnEsc_ = false;
};

} // namespace

TEST_F(EditorKeys, EscapeWithNothingSelectedCopiesTheImageAndHides) {
    Settings::shared().setCopyOnEsc(true);
    Settings::shared().setSaveOnEsc(false);
    loadShown(solid(120, 80, QColor(200, 40, 40)));
    key(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([] { return !clipboardPng().isNull(); }, 10000));
    const QImage png = clipboardPng();
    EXPECT_EQ(png.size(), QSize(120, 80));
    EXPECT_EQ(png.pixelColor(10, 10), QColor(200, 40, 40));
    EXPECT_TRUE(spinUntil([&] { return !window->isVisible(); }, 5000));
}

TEST_F(EditorKeys, TabCopiesTheColourUnderThePointer) {
    loadShown(solid(120, 80, QColor(0x12, 0x34, 0x56)));
    // The loader copies the pixels for the colour readout in the background.
    ASSERT_TRUE(spinUntil([&] {
        // The pixels are filled in from the background, so even the null check takes the lock.
        std::lock_guard<std::mutex> lock(appl->document().lockImageData);
        return appl->document().pixels != nullptr;
    }));
    ShotView* view = window->viewController->shotView;
    const Framer& f = session->framer;
    const QPointF c = f.imageToView(QPointF(60, 40));
    // Turns a view point in device pixels, counted from the bottom, into a widget position in
    // logical pixels, counted from the top. With a ratio of 2, a height of 600 and c at (300,
    // 200), this gives (150.5, 500).
    const QPointF at((c.x() + 1) / f.dpr.get(), view->height() - c.y() / f.dpr.get());
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    key(Qt::Key_Tab);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), session->status.colorCopyString);
    // 12, 34 and 56 are the channels in hex; a decimal notation would read 18, 52, 86 and fail
    // here.
    EXPECT_TRUE(session->status.colorCopyString.contains("123456", Qt::CaseInsensitive))
        << session->status.colorCopyString.toStdString();
}

TEST_F(EditorKeys, AnImageObjectIsCopiedAsPngAndPastesBackAsAnImage) {
    loadShown(solid(400, 300, QColor(20, 60, 200)));
    ObjectHandlers& h = appl->document().objects;
    // Cleared first, so that the check after Ctrl+C shows that copying an image object leaves it
    // unset.
    h.keys.copiedString.reset();
    h.keys.copiedType.reset();
    app->capture().insertCaptureObject(solid(100, 50, QColor(30, 190, 40)));
    ASSERT_EQ(h.objects.size(), 1u);
    // Ctrl+C below acts on the active object, so the insert must have made the new one active.
    ASSERT_EQ(h.active, 0);
    key(Qt::Key_C, Qt::ControlModifier, "c");
    ASSERT_TRUE(spinUntil([] { return !clipboardPng().isNull(); }, 10000));
    const QImage png = clipboardPng();
    EXPECT_EQ(png.size(), QSize(100, 50));
    EXPECT_EQ(png.pixelColor(50, 25), QColor(30, 190, 40));
    EXPECT_FALSE(h.keys.copiedString) << "the object clipboard stays as it was";

    key(Qt::Key_V, Qt::ControlModifier, "v");
    ASSERT_EQ(h.objects.size(), 2u);
    auto* pasted = dynamic_cast<ObjImage*>(h.objects[1].get());
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->image().size(), QSize(100, 50));
    EXPECT_EQ(pasted->image().pixelColor(50, 25), QColor(30, 190, 40));
    EXPECT_EQ(h.active, 1);
}
