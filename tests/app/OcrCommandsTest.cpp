// The editor selection's OCR from its key in the real editor window, and what a recognised result does to
// the clipboard and the notice.
#include "app/OcrCommands.h"
#include "app/AppLogic.h"

#include "HubFixture.h"

#include "core/Settings.h"
#include "document/Document.h"
#include "ui/AlertBox.h"
#include "ui/CtrlButton.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include "support/SpinUntil.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Tests recognition from two ends: key events sent to the editor window read text drawn into an
// image, while ready-made strings handed to onOCRResult check what follows a result without
// running the recogniser. Outcomes are read from the clipboard, the notice and the recorded
// telemetry. The clipboard, notifier and settings are shared by the tests, so the fixture waits
// for a running job at both ends, and the cases reset what they compare before they act.
QString noticeTitle() {
    // A hidden notice counts as having no title, whatever its view still holds; the "silent" case
    // below relies on this.
    if (Notifier::shared().state() == "hidden" || !Notifier::shared().view()) return {};
    return Notifier::shared().view()->header()->text();
}

// Unlike noticeTitle, this does not look at the hidden state: it returns the button's text as long
// as a view exists.
QString noticeButton() {
    return Notifier::shared().view() ? Notifier::shared().view()->button()->text() : QString();
}

class OcrCommands_ : public hubtest::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        // The custom notice has a view in this process, so its labels can be read and its button
        // pressed.
        Settings::shared().setNotificationType(Choice::NotificationType::Custom);
        spinUntil([this] { return !appl->ocrBusy(); }, 60000);
    }
    void TearDown() override {
        // A job that finished after this test could still change the clipboard and telemetry the
        // next one looks at.
        spinUntil([this] { return !appl->ocrBusy(); }, 60000);
        Settings::shared().setOcrRemoveBreaks(false);
        HubTest::TearDown();
    }
    void load(const QImage& img) {
        ASSERT_TRUE(appl->loadImage(img, false));
        window->show();
        QApplication::processEvents();
    }
    // Sends press and release straight to the window object, so the shortcut does not depend on
    // which window has the X focus.
    void ctrlO() {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier, "o");
        QApplication::sendEvent(window, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_O, Qt::ControlModifier, "o");
        QApplication::sendEvent(window, &up);
    }
};

TEST_F(OcrCommands_, CtrlOReadsTheSelectionOnly) {
    QImage img(700, 240, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        // The block ends the painter before the image is handed on.
        QPainter p(&img);
        QFont f("DejaVu Sans");
        f.setPixelSize(24);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(20, 60, "Selected words here");
        // Row 180 of a 240-high image is y 60 counted from the bottom, below the selection, which
        // starts at y 140.
        p.drawText(20, 180, "Outside the selection");
    }
    load(img);
    // A known text that differs from the expected one, so the wait below can end only on a fresh
    // copy.
    QGuiApplication::clipboard()->setText("before");
    // y up: the top line lies in the upper half.
    doc().selection.setSelection(Rect(0, 140, 700, 100));
    ctrlO();
    ASSERT_TRUE(
        spinUntil([] { return QGuiApplication::clipboard()->text() == "Selected words here"; }, 30000))
        << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(noticeTitle(), "Text copied to the clipboard");
    EXPECT_EQ(noticeButton(), "Cut Breaks");
    EXPECT_FALSE(window->isVisible()); // the editor hides for the recognition
    ASSERT_TRUE(telemetry.last("ocr_api"));
    // "Selected words here" has 19 characters, spaces included.
    EXPECT_EQ(telemetry.last("ocr_api")->value("length").toInt(), 19);
}

// Answers the next alert box with Return, as the user would, once it is up in its modal loop; its title
// and message go to the given texts.
void answerNextAlert(QString& title, QString& message) {
    // On the heap because it has to outlive this function: it fires later, inside the alert's own
    // event loop. The two strings are captured by reference and must still exist then.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, &title, &message] {
        auto* box = qobject_cast<AlertBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        // Stopped before the key is sent, so the box is answered once. deleteLater is used because
        // the timer is still inside its own signal here.
        poll->stop();
        poll->deleteLater();
        // The texts are copied before Return closes the box.
        title = box->titleLabel()->text();
        message = box->messageLabel()->text();
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    });
    poll->start();
}

TEST_F(OcrCommands_, SelectionsPastTheLargestSizeAreRefused) {
    // Whole pixels, so the sizes are exactly those asked for.
    Settings::shared().setRealPixels(true);
    // Larger than the biggest selection by 40 pixels each way, so even 6001 wide from x 20 ends at
    // 6021, inside the image.
    QImage img(6040, 3040, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        QFont f("DejaVu Sans");
        f.setPixelSize(24);
        p.setFont(f);
        p.setPen(Qt::black);
        // In the far corner of the largest selection, so only a whole read finds it.
        p.drawText(5600, 40, "Largest area read");
    }
    load(img);
    struct Case {
        Rect selection; // bottom-left origin
        bool refused;
    };
    // Each side has its own limit: 6000 by 3000 passes, while 6001 by 10 is refused although its
    // area is far smaller.
    const Case cases[] = {
        {Rect(20, 20, 6000, 3000), false},
        {Rect(20, 20, 6001, 10), true},
        {Rect(20, 20, 10, 3001), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.selection.width)) + "x" + std::to_string(int(c.selection.height)));
        // The previous case left the editor hidden.
        window->show();
        QApplication::processEvents();
        doc().selection.setSelection(c.selection);
        // Makes sure the selection was not clipped or rounded; a 6001 cut to 6000 would no longer
        // test the limit.
        ASSERT_EQ(doc().selection.selection.width, c.selection.width);
        ASSERT_EQ(doc().selection.selection.height, c.selection.height);
        QGuiApplication::clipboard()->setText("before");
        // Telemetry adds up over the cases, so each compares with the counts at its start.
        const qsizetype jobs = telemetry.count("ocr_api"), alerts = telemetry.count("alert");
        QString title, message;
        // Has to be armed before the key is sent, since the alert's modal loop can keep ctrlO from
        // returning.
        if (c.refused) answerNextAlert(title, message);
        ctrlO();
        EXPECT_FALSE(window->isVisible()); // hidden before the size is looked at
        if (c.refused) {
            ASSERT_TRUE(
                spinUntil([&] { return !title.isEmpty() && !QApplication::activeModalWidget(); }, 10000));
            EXPECT_EQ(title, "Area is too large");
            EXPECT_EQ(message, "Select a smaller area and try again");
            ASSERT_EQ(telemetry.count("alert"), alerts + 1);
            EXPECT_EQ(telemetry.last("alert")->value("message"), "OCR: Area is too large");
            // Nothing was read: no job ran and the clipboard kept what it had.
            EXPECT_FALSE(appl->ocrBusy());
            // Gives a job started by mistake time to show up before the count is compared.
            spinFor(200);
            EXPECT_EQ(telemetry.count("ocr_api"), jobs);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
        } else {
            // The clipboard is read as soon as the job is counted, so the text must be copied by
            // then.
            ASSERT_TRUE(spinUntil([&] { return telemetry.count("ocr_api") > jobs; }, 120000));
            EXPECT_EQ(QGuiApplication::clipboard()->text(), "Largest area read");
            EXPECT_EQ(telemetry.count("alert"), alerts);
        }
    }
}

TEST_F(OcrCommands_, ResultsAreCopiedAsTheSettingsSay) {
    struct Case {
        const char* what;
        QString text;
        bool removeBreaks;
        QString notification;
        QString clipboard, title, message;
    };
    // 39 times five characters plus "\nend" makes 199, well past the preview, which keeps 107
    // characters and adds three dots.
    const QString longText = QString("word ").repeated(39) + "\nend";
    const Case cases[] = {
        {"breaks kept", "one\n\ntwo", false, "custom", "one\n\ntwo", "Text copied to the clipboard",
         "one  two"},
        {"breaks removed", "one\n\ntwo\nthree", true, "custom", "one two three",
         "Text without line breaks copied", "one two three"},
        {"long preview", longText, false, "custom", longText, "Text copied to the clipboard",
         longText.left(107) + "..."},
        {"silent", "quiet text", false, "none", "quiet text", "", ""},
        {"white space only", " \n \n", false, "custom", "untouched", "No text detected",
         "Selected area seems to be empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the notice of the previous case, so its title cannot be taken for this one's.
        Notifier::shared().hideNow();
        Settings::shared().setOcrRemoveBreaks(c.removeBreaks);
        Settings::shared().setNotificationType(*Choice::fromSpelling<Choice::NotificationType>(c.notification));
        QGuiApplication::clipboard()->setText("untouched");
        bool completed = false;
        app->ocr().onOCRResult(c.text, [&] { completed = true; });
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
        EXPECT_EQ(noticeTitle(), c.title);
        if (!c.title.isEmpty()) {
            EXPECT_EQ(Notifier::shared().view()->message()->text(), c.message);
        }
        // The callback is expected exactly when something was copied; white space alone leaves
        // "untouched" in place and does not call it.
        EXPECT_EQ(completed, c.clipboard != "untouched");
    }
    // The button goes back and forth on the last real result, whatever came after it.
    Settings::shared().setNotificationType(Choice::NotificationType::Custom);
    app->ocr().onOCRResult("a\nb", {});
    // The last case left break removal off, so "a\nb" was copied as it is. The first press copies
    // it joined, the second restores it, and the label names what the next press will do.
    Notifier::shared().buttonClicked();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a b");
    EXPECT_EQ(noticeButton(), "Add Breaks");
    Notifier::shared().buttonClicked();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a\nb");
    EXPECT_EQ(noticeButton(), "Cut Breaks");
}

} // namespace
