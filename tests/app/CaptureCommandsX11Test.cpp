// Every capture mode runs as a command of the hub against the real screen and the real capture tool and
// ends in the editor window (or where the settings say); the appended capture lands beside the first.
#include "app/AppLogic.h"
#include "app/CaptureCommands.h"

#include "HubFixture.h"

#include "capture/Capturer.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "document/ObjectHandlers.h"
#include "editor/EditorSession.h"
#include "editor/Framer.h"
#include "editor/MainWindowController.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "export/Exporter.h"
#include "platform/WindowServer.h"
#include "ui/AlertBox.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include "support/ProcessMemory.h"
#include "support/ScreenFixtures.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace ScreenFixtures;

// The image the exporter put on the clipboard (PNG bytes).
QImage clipboardImage() {
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    if (!m) return {};
    const QImage png = QImage::fromData(m->data("image/png"));
    return png.isNull() ? QGuiApplication::clipboard()->image() : png;
}

// The hub's own editor window and document.
class CaptureCommandsX11 : public hubtest::HubTest {
protected:
    void SetUp() override {
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        HubTest::SetUp();
        editor = window;
        qputenv("GLIMRA_SCREENCAPTURE", GLIMRA_BINARY_DIR "/glimra-screencapture");
        Settings::shared().setAreaCaptureMode(Choice::AreaCaptureMode::Editor);
    }
    void TearDown() override {
        qputenv("GLIMRA_SCREENCAPTURE", GLIMRA_BINARY_DIR "/glimra-screencapture");
        // A save or an activation the capture scheduled ends first.
        spinFor(200);
        HubTest::TearDown();
    }
    bool inEditor(QSize size) {
        return spinUntil(
            [&] { return editor->isVisible() && doc().imgSource && doc().imgSource->size() == size; }, 10000);
    }
    int count(const QString& type) const { return int(telemetry.count(type)); }
    MainWindowController* editor = nullptr;
};

TEST_F(CaptureCommandsX11, FullScreenAndDelayedOpenTheEditor) {
    auto w = showQuadrants(QRect(300, 200, 400, 300), "Front");
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    app->capture().grabScreenshot(CaptureMode::Fullscreen, QString("menu"), std::nullopt);
    ASSERT_TRUE(inEditor(screen));
    EXPECT_EQ(doc().metadata.value("mode"), "fullscreen");
    // The window under the capture is named just after the editor shows, and the editor is not it.
    EXPECT_TRUE(spinUntil([&] { return doc().metadata.value("window") == "Front"; }, 2000))
        << doc().metadata.value("window").toStdString();
    spinFor(300);
    editor->hide();
    app->capture().scheduleDelayedGrab(0.2, QString("menu"), std::nullopt);
    ASSERT_TRUE(inEditor(screen));
    EXPECT_EQ(doc().metadata.value("mode"), "delayed");
}

// A grab maps the shared segment a chunk at a time and lets each chunk go once it is copied: after several
// captures in a row, the document, its pixel buffer and the editor's canvas all show the latest capture,
// never the one before it.
TEST_F(CaptureCommandsX11, SeveralFullScreenCapturesEachShowTheirOwnPixels) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    ShotView* view = window->viewController->shotView;
    const auto shownAt = [&](QPointF image) {
        const Framer& f = session->framer;
        const QPointF c = f.imageToView(image);
        const double d = f.dpr.get();
        const QImage seen = view->grab().toImage();
        return QColor(seen.pixel(int((c.x() + 1) / d), int(view->height() - c.y() / d)));
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The window moves each time, so that a stale image shows other colours at its quadrants.
        auto w = showQuadrants(QRect(120 + 140 * i, 90 + 60 * i, 360, 260));
        app->capture().grabScreenshot(CaptureMode::Fullscreen, QString("menu"), std::nullopt);
        ASSERT_TRUE(inEditor(screen));
        ASSERT_TRUE(spinUntil([&] { return QColor(doc().imgSource->pixel(w->quadrantCentre(0))) == red; }, 3000));
        doc().ensurePixelData();
        const QColor colours[] = {red, green, blue, yellow};
        for (int q = 0; q < 4; ++q) {
            const QPoint at = w->quadrantCentre(q);
            EXPECT_EQ(QColor(doc().imgSource->pixel(at)), colours[q]) << q;
            const uchar* p = doc().pixels + at.y() * doc().bytesPerRow + at.x() * 4;
            EXPECT_EQ(QColor(p[2], p[1], p[0]), colours[q]) << q;
            // The canvas is drawn with the image's y axis up.
            const QColor shown = shownAt(QPointF(at.x() + 0.5, screen.height() - at.y() - 0.5));
            EXPECT_LE(std::abs(shown.red() - colours[q].red()) + std::abs(shown.green() - colours[q].green()) +
                          std::abs(shown.blue() - colours[q].blue()),
                      12)
                << q << " shown " << shown.name().toStdString();
        }
        editor->hide();
        w.reset();
        spinFor(300);
    }
}

// Resident KiB of this process's mappings of shared-memory segments, but the one that holds pixels.
int otherSegmentKilobytes(const uchar* pixels) {
    QFile smaps("/proc/self/smaps");
    if (!smaps.open(QIODevice::ReadOnly)) return -1;
    const auto at = quintptr(pixels);
    int total = 0;
    bool counted = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const QList<QByteArray> range = fields.first().split('-');
        bool isRange = range.size() == 2 && fields.size() > 5;
        const quintptr from = isRange ? range[0].toULongLong(&isRange, 16) : 0;
        if (isRange)
            counted = line.contains("/SYSV") && !(from <= at && at < range[1].toULongLong(nullptr, 16));
        else if (counted && line.startsWith("Rss:"))
            total += line.mid(4).trimmed().split(' ').first().toInt();
    }
    return total;
}

// Once a full-screen capture is in the editor, the process keeps no mapping of the grab buffer beside it,
// though a next grab would be quicker with it: two captures in a row, each checked as soon as the editor's
// frame with it is painted (letting go waits for that frame, not the next grab's pause).
TEST_F(CaptureCommandsX11, EditorWithACaptureKeepsNoGrabBufferBesideIt) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        app->capture().grabScreenshot(CaptureMode::Fullscreen, QString("menu"), std::nullopt);
        ASSERT_TRUE(inEditor(screen));
        ASSERT_TRUE(WaitFor::painted(editor->viewController->shotView));
        QCoreApplication::processEvents();
        // At most the megabyte a worker readying the next segment is writing (it lets each go at once).
        EXPECT_LE(otherSegmentKilobytes(doc().imgSource->constBits()), 1024);
        editor->hide();
    }
}

// A hidden editor keeps no window-sized pixel buffer (20 MiB at 4K) once a quick next capture is unlikely;
// shown again for the next capture, it paints that capture on the screen whole, read back from the X
// server.
TEST_F(CaptureCommandsX11, AHiddenEditorLetsGoOfItsWindowBufferAndShowsTheNextCaptureWhole) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    ShotView* view = window->viewController->shotView;
    const auto onScreen = [&](QPoint image) {
        const Framer& f = session->framer;
        const QPointF c = f.imageToView(QPointF(image.x() + 0.5, screen.height() - image.y() - 0.5));
        const double d = f.dpr.get();
        const QPoint at = view->mapToGlobal(QPoint(int(c.x() / d), int(view->height() - c.y() / d)));
        return QColor(window->screen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0));
    };
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 24;
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto w = showQuadrants(QRect(100 + 300 * i, 80 + 120 * i, 360, 260));
        const QColor colours[] = {red, green, blue, yellow};
        // Nothing in front of the window (the editor just hidden) when the screen is grabbed.
        const auto screenShows = [&](QPoint at, QColor c) {
            return near(QColor(window->screen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0)), c);
        };
        ASSERT_TRUE(spinUntil([&] { return screenShows(w->quadrantCentre(3), yellow); }, 5000));
        const int shows = count("show");
        app->capture().grabScreenshot(CaptureMode::Fullscreen, QString("menu"), std::nullopt);
        ASSERT_TRUE(inEditor(screen));
        // Brought forward and active: nothing of the capture shows the window again after the hide below.
        ASSERT_TRUE(spinUntil([&] { return count("show") > shows && editor->isActiveWindow(); }, 5000));
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE(spinUntil([&] { return near(onScreen(w->quadrantCentre(q)), colours[q]); }, 5000))
                << "quadrant " << q << " shows " << onScreen(w->quadrantCentre(q)).name().toStdString();
        if (i == 1) break;
        const double shown = support::statusMiB("RssShmem");
        const double buffer = double(editor->width()) * editor->height() * 4 / 1024 / 1024;
        // Closed as the user closes it.
        ASSERT_EQ(QProcess::execute("xdotool", {"key", "Escape"}), 0);
        ASSERT_TRUE(spinUntil([&] { return !editor->isVisible(); }, 5000)) << "Escape did not close the editor";
        EXPECT_TRUE(spinUntil([&] { return support::statusMiB("RssShmem") <= shown - 0.8 * buffer; },
                              MainWindowController::releaseStoreAfterMs + 5000))
            << "shared memory " << shown << " MiB shown, " << support::statusMiB("RssShmem")
            << " MiB hidden; the window's buffer is " << buffer << " MiB";
        w.reset();
    }
}

TEST_F(CaptureCommandsX11, FrontWindowCapture) {
    auto w = showQuadrants(QRect(200, 150, 300, 200));
    app->capture().grabScreenshot(CaptureMode::Window, QString("menu"), std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return editor->isVisible() && doc().imgSource; }, 10000));
    EXPECT_EQ(doc().metadata.value("mode"), "window");
    EXPECT_EQ(doc().metadata.value("window"), "Quadrants");
    EXPECT_GE(doc().imgSource->width(), 300);
}

TEST_F(CaptureCommandsX11, AreaThroughTheToolThenRepeatThenCopyOnly) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    const QRect client = w->globalRect();
    const QPoint from = client.topLeft() + QPoint(40, 30), to = client.topLeft() + QPoint(240, 180);
    QProcess::execute("xdotool",
                      {"mousemove", QString::number(from.x() - 20), QString::number(from.y() - 20)});
    xdotoolWhenOverlayShows(drag(from, to));
    app->capture().grabScreenshot(CaptureMode::Interactive, QString("hotkey:Ctrl+Shift+2"), std::nullopt);
    const QSize area(to.x() - from.x(), to.y() - from.y());
    ASSERT_TRUE(inEditor(area));
    EXPECT_EQ(QColor(doc().imgSource->pixel(5, 5)), red);
    EXPECT_EQ(doc().metadata.value("mode"), "interactive");
    EXPECT_EQ(doc().metadata.value("window"), "Quadrants");

    // The same area again, at once; with afterGrabShow off and copy on it goes to the clipboard only.
    spinFor(300); // the activation's last steps
    editor->hide();
    Settings::shared().setAfterGrabShow(false);
    Settings::shared().setAfterGrabCopy(true);
    QGuiApplication::clipboard()->clear();
    app->capture().grabScreenshot(CaptureMode::InteractiveRepeat, QString("menu"), std::nullopt);
    ASSERT_TRUE(spinUntil([] { return clipboardImage().size() == QSize(200, 150); }, 8000));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(doc().metadata.value("mode"), "interactive-repeat");
}

TEST_F(CaptureCommandsX11, WindowPickedInTheTool) {
    auto w = showQuadrants(QRect(250, 200, 300, 220));
    const QPoint target = w->globalRect().center();
    xdotoolWhenOverlayShows({"mousemove", QString::number(target.x()), QString::number(target.y()), "sleep",
                             "0.3", "click", "1"});
    app->capture().grabScreenshot(CaptureMode::InteractiveWindow, QString("menu"), std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return editor->isVisible() && doc().imgSource; }, 10000));
    EXPECT_EQ(doc().metadata.value("mode"), "interactive-window");
    EXPECT_GE(doc().imgSource->width(), 300);
}

TEST_F(CaptureCommandsX11, OwnSelectorAskTheFirstTimeThenOpensTheEditor) {
    Settings::shared().setAreaCaptureMode(Choice::AreaCaptureMode::None);
    Settings::shared().setAreaCustomGrabber(true);
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    const QRect client = w->globalRect();
    const QPoint from = client.topLeft() + QPoint(20, 20), to = client.topLeft() + QPoint(120, 100);
    QProcess::execute("xdotool", {"mousemove", QString::number(from.x()), QString::number(from.y())});
    xdotoolWhenOverlayShows(drag(from, to));
    // "Open Editor" for the question that follows the selection.
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        auto* box = qobject_cast<AlertBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        box->button(0)->click();
    });
    poll->start();
    app->capture().grabScreenshot(CaptureMode::Interactive, QString("menu"), std::nullopt);
    ASSERT_TRUE(spinUntil(
        [&] {
            return editor->isVisible() && doc().imgSource && doc().metadata.value("mode") == "interactive";
        },
        10000));
    EXPECT_EQ(Settings::shared().areaCaptureMode(), Choice::AreaCaptureMode::Editor);
    EXPECT_EQ(count("grab:interactive"), 1);
}

TEST_F(CaptureCommandsX11, AppendedCaptureLiesBesideTheScreenshot) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    app->capture().grabScreenshot(CaptureMode::Window, QString("menu"), std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return editor->isVisible() && doc().imgSource; }, 10000));
    const int width = doc().imgSource->width();
    // The capture is of the screen as it is when asked for: the window must be on top by then, after the
    // editor's own activation has ended.
    const QRect client = w->globalRect();
    const QPoint from = client.topLeft() + QPoint(30, 30), to = client.topLeft() + QPoint(130, 90);
    const auto onTop = [&] {
        const QImage spot = WindowServer::grabRect(QRect(client.topLeft() + QPoint(80, 60), QSize(1, 1)));
        return !spot.isNull() && spot.pixel(0, 0) == ScreenFixtures::red.rgb();
    };
    spinFor(300);
    w->raise();
    w->activateWindow();
    ASSERT_TRUE(spinUntil(onTop, 5000));
    spinFor(300);
    ASSERT_TRUE(onTop()) << "the editor came back over the window";
    QProcess::execute("xdotool",
                      {"mousemove", QString::number(from.x() - 20), QString::number(from.y() - 20)});
    xdotoolWhenOverlayShows(drag(from, to));
    app->capture().addCapture();
    ObjectHandlers& h = doc().objects;
    ASSERT_TRUE(spinUntil([&] { return h.objects.size() == 1; }, 10000));
    EXPECT_EQ(h.objects[0]->typeName(), "ObjImage");
    EXPECT_EQ(h.objects[0]->rect.width, 100);
    EXPECT_EQ(h.objects[0]->rect.x1, width + 20 * session->framer.dpr.get());
    EXPECT_TRUE(spinUntil([&] { return editor->isVisible(); }, 3000));
    // The compiled picture holds the red of the appended area, right of the screenshot.
    const std::optional<QImage> out = Exporter::compileImage(doc(), false);
    ASSERT_TRUE(out);
    const QImage pic = out->convertToFormat(QImage::Format_ARGB32);
    const int right = int(doc().backdrop.padCL) + width;
    int redBeside = 0;
    for (int y = 0; y < pic.height(); ++y)
        for (int x = right; x < pic.width(); ++x)
            redBeside += pic.pixel(x, y) == ScreenFixtures::red.rgb();
    EXPECT_EQ(redBeside, 100 * 60);
    // Not a hand-over: no new grab event, metadata unchanged.
    EXPECT_EQ(count("grab:window"), 1);
    EXPECT_EQ(doc().metadata.value("mode"), "window");
}

TEST_F(CaptureCommandsX11, TriggerDuringAToolCaptureIsRefusedAndACancelIsQuiet) {
    // A tool that notes each capture it runs and is cancelled after a while (status 1, no image). Started
    // as the standby tool it waits for its request first, so only captures count.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString starts = dir.filePath("starts"), tool = dir.filePath("tool.sh");
    {
        QFile f(tool);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\nif [ \"$1\" = --standby ]; then read -r line || exit 1; fi\necho started >> '" +
                 starts + "'\nsleep 0.8\nexit 1\n")
                    .toUtf8());
    }
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("GLIMRA_SCREENCAPTURE", tool.toUtf8());
    Settings::shared().setString("custom", "notificationType");
    Telemetry::shared().event("test", {});
    const auto before = doc().imgSource;
    // Arrives while the first capture waits for its tool, as a deep link or a delayed capture would.
    QTimer::singleShot(300, qApp, [this] {
        app->capture().grabScreenshot(CaptureMode::Interactive, QString("url"), std::nullopt);
    });
    QTimer::singleShot(400, qApp, [this] { app->capture().addCapture(); });
    app->capture().grabScreenshot(CaptureMode::Interactive, QString("menu"), std::nullopt);
    spinFor(1500);
    QFile f(starts);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count("started"), 1);
    EXPECT_EQ(doc().imgSource, before);
    bool refused = false;
    for (const QVariant& e : Telemetry::shared().queueSnapshot())
        refused |= e.toMap().value("message").toString() == "A capture is already running";
    EXPECT_TRUE(refused);
    EXPECT_EQ(Notifier::shared().state(), "hidden") << "a cancelled capture says nothing";

    // Once it has ended, the next capture starts its tool again.
    f.close();
    app->capture().grabScreenshot(CaptureMode::Interactive, QString("menu"), std::nullopt);
    EXPECT_TRUE(spinUntil(
        [&] {
            QFile again(starts);
            return again.open(QIODevice::ReadOnly) && again.readAll().count("started") == 2;
        },
        5000));
    spinFor(1200);
}

// Shown even when result notices are switched off: it is a failure, not a result.
TEST_F(CaptureCommandsX11, MissingToolIsShownAndCapturesNothing) {
    qputenv("GLIMRA_SCREENCAPTURE", "/no/such/glimra-screencapture");
    Settings::shared().setString("none", "notificationType");
    const auto before = doc().imgSource;
    app->capture().grabScreenshot(CaptureMode::InteractiveWindow, QString("menu"), std::nullopt);
    EXPECT_TRUE(spinUntil([] { return Notifier::shared().state() != "hidden"; }, 5000));
    ASSERT_TRUE(Notifier::shared().view());
    EXPECT_EQ(Notifier::shared().view()->header()->text(), "Area capture failed");
    EXPECT_TRUE(Notifier::shared().view()->message()->text().startsWith("The capture tool was not found"));
    Settings::shared().setString("custom", "notificationType");
    EXPECT_EQ(doc().imgSource, before);
    EXPECT_FALSE(editor->isVisible());
}

// Scrolling capture has a command of its own; the one-shot capture path reports it and does nothing.
TEST_F(CaptureCommandsX11, AModeTheCaptureSessionDoesNotRunIsReportedAndCapturesNothing) {
    app->capture().grabScreenshot(CaptureMode::Scrolling, QString("menu"), std::nullopt);
    bool reported = false;
    for (const QVariant& e : Telemetry::shared().queueSnapshot())
        reported |= e.toMap().value("message").toString() == "Unrecognized capture mode: scrolling";
    EXPECT_TRUE(reported);
    EXPECT_FALSE(doc().imgSource);
}

} // namespace
