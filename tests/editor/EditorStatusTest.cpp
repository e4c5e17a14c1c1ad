/*
 * Checks the cursor, mode, label and colour logic of a session's status object without a window.
 * The fixture connects recorders to its signals, so a test calls the status directly and then
 * reads what a window would have been told. Cursor, label and colour results are there as soon as
 * the call returns, while a scheduled mode change needs the event loop to run for real time. The
 * settings are shared by the process, so the fixture saves the two it touches and puts them back
 * afterwards.
 */
#include "document/TestShape.h"
#include "editor/EditorFixture.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/CropTool.h"
#include "editor/EditorStatus.h"
#include "editor/Framer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// Runs the event loop for real milliseconds. The mode timers are not driven by the fixture's
// manual clock, so advancing that would not fire them.
void spin(int ms) {
    QElapsedTimer t;
    t.start();
    // processEvents can return early when nothing is pending, hence the loop on elapsed time.
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The status of a session with no window: its signals are recorded as a window would receive them.
class EditorStatusTest : public EditorSessionTest {
protected:
    void SetUp() override {
        // Opposite edges and corners share an image: b-resize is shown with the t-resize cursor,
        // r-resize with l-resize, tr-resize with bl-resize and br-resize with tl-resize.
        status.cursors["t-resize"] = QCursor(Qt::SizeVerCursor);
        status.cursors["l-resize"] = QCursor(Qt::SizeHorCursor);
        status.cursors["bl-resize"] = QCursor(Qt::SizeBDiagCursor);
        status.cursors["tl-resize"] = QCursor(Qt::SizeFDiagCursor);
        status.cursors["move"] = QCursor(Qt::SizeAllCursor);
        // Leaves "pen" without an image, for the case of a custom cursor that cannot be shown.
        status.cursors.remove("pen");
        QObject::connect(&status, &EditorStatus::showCursor, &status,
                         [this](const QCursor& c) { shown.push_back(c.shape()); });
        QObject::connect(&status, &EditorStatus::applyEditorMode, &status, [this](const QString& m) {
            // Only the first mode is timed, and only if the test has started the stopwatch.
            if (modes.isEmpty() && since.isValid()) appliedAfter = since.elapsed();
            modes << m;
        });
        QObject::connect(&status, &EditorStatus::showLabels, &status,
                         [this](const EditorStatus::Labels& l) { labels = l; });
        // A known starting mode, so that scheduling "default" counts as already applied.
        status.currentSelectionMode = "default";
        realPixels_ = Settings::shared().realPixels();
        colorFormat_ = Settings::shared().colorFormat();
    }
    void TearDown() override {
        Settings::shared().setRealPixels(realPixels_);
        Settings::shared().setString(colorFormat_, "colorFormat");
    }
    EditorStatus& status = session.status;
    std::vector<Qt::CursorShape> shown;
    QStringList modes;
    EditorStatus::Labels labels;
    QElapsedTimer since;
    // Stays −1 if no mode arrives, which fails the check for the minimum delay.
    qint64 appliedAfter = -1;
    bool realPixels_ = false;
    QString colorFormat_;
};

} // namespace

TEST_F(EditorStatusTest, CursorNamesMapOntoTheirImages) {
    const std::pair<const char*, Qt::CursorShape> cases[] = {
        {"tr-resize", Qt::SizeBDiagCursor}, {"bl-resize", Qt::SizeBDiagCursor},
        {"b-resize", Qt::SizeVerCursor},    {"r-resize", Qt::SizeHorCursor},
        {"br-resize", Qt::SizeFDiagCursor}, {"move", Qt::SizeAllCursor},
        {"open-hand", Qt::OpenHandCursor},  {"closed-hand", Qt::ClosedHandCursor},
        {"crosshair", Qt::CrossCursor},     {"ibeam", Qt::IBeamCursor},
        {"default", Qt::ArrowCursor},
    };
    for (auto [name, shape] : cases) {
        // Cleared each round, so that exactly one signal per call can be checked.
        shown.clear();
        status.setCursor(name);
        ASSERT_EQ(shown.size(), 1u) << name;
        EXPECT_EQ(shown[0], shape) << name;
        EXPECT_EQ(status.currentCursor, name);
    }
    // A custom cursor whose image is missing sets nothing, but the name is taken.
    shown.clear();
    status.setCursor("pen");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(status.currentCursor, "pen");
}

TEST_F(EditorStatusTest, UnknownCursorFallsBackToTheArrowAndPanelsBlockChanges) {
    status.setCursor("sideways");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], Qt::ArrowCursor);
    EXPECT_EQ(status.currentCursor, "default");
    bool reported = false;
    // The queue may hold events from other tests; the name in the message ties it to this call.
    for (const QVariant& e : Telemetry::shared().queueSnapshot())
        reported |= e.toMap().value("message") == "Passed unrecognized cursor type: sideways";
    EXPECT_TRUE(reported);

    status.cursorUpdating = false;
    status.setCursor("move");
    // Still the one entry from the fallback above: a blocked call neither signals nor takes the
    // name.
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(status.currentCursor, "default");
}

TEST_F(EditorStatusTest, ModeUpdatesAreScheduledAndWorkedOutAfresh) {
    status.scheduleSelectionStatus("default"); // already applied: no timer
    EXPECT_EQ(status.tmrSelectionStatusChange, nullptr);

    // The mode is worked out from the document when the timer fires, so the selection must really
    // be on.
    doc.selection.on = true;
    // Started before scheduling, so the measured time cannot come out shorter than the delay.
    since.start();
    status.scheduleSelectionStatus("selection");
    status.scheduleSelectionStatus("selection");
    // Gives up after about 100 × 50 ms = 5 s.
    for (int i = 0; i < 100 && modes.isEmpty(); ++i)
        spin(50);
    // 0.13 s for the selection mode, measured rather than sampled so a busy machine cannot break it
    // (coarse timers may fire up to 5 % early).
    EXPECT_GE(appliedAfter, 120);
    // Time for the second timer to fire as well, so a repeated signal would show up in the list.
    spin(200);
    EXPECT_EQ(modes, QStringList{"selection"}); // the second timer found nothing to do
    EXPECT_EQ(status.currentSelectionMode, "selection");
    doc.selection.on = false;

    // An object of the same class applies again, so the options follow the newly active object.
    registerTestShapes({"ObjTestBox"});
    ObjectHandlers& h = doc.objects;
    addShape(doc, "ObjTestBox", Rect(0, 0, 5, 5));
    addShape(doc, "ObjTestBox", Rect(9, 9, 5, 5));
    modes.clear();
    h.select(0);
    status.updateSelectionStatus();
    h.select(1);
    status.updateSelectionStatus();
    EXPECT_EQ(modes, (QStringList{"ObjTestBox", "ObjTestBox"}));
    // Only indexes 0 and 1 exist; an active index past the end gives an empty mode.
    h.active = 9;
    EXPECT_EQ(status.currentMode(), "");
    h.active.reset();
    spin(30);
    status.updateSelectionStatus();
    EXPECT_EQ(status.currentSelectionMode, "default");
}

TEST_F(EditorStatusTest, LabelsShowSizeInPointsOrPixelsAndTheZoom) {
    Framer& f = session.framer;
    f.dpr.set(2);
    f.zoom.set(0.333);
    f.source = Rect(0, 0, 2401, 1600);
    const QString times = QString(QChar(0x00D7)), hair = QString(QChar(0x200A));

    status.updateInfoLabels();
    // At dpr 2 the width is 2401 / 2 = 1200.5, shown rounded up as 1201, and the height is 1600 /
    // 2 = 800.
    EXPECT_EQ(labels.size, "1201" + times + "800" + hair + "pt");
    EXPECT_EQ(labels.sizeDescription, "Image size");
    EXPECT_EQ(labels.zoom, "33%");
    EXPECT_TRUE(labels.insertEnabled);

    doc.selection.on = true;
    // A selection dragged backwards has a negative width; the label shows its magnitude, 300 / 2 =
    // 150.
    doc.selection.selection = Rect(0, 0, -300, 200);
    status.updateInfoLabels();
    EXPECT_EQ(labels.size, "150" + times + "100" + hair + "pt");
    EXPECT_EQ(labels.sizeDescription, "Selection size");
    EXPECT_FALSE(labels.insertEnabled);
    Settings::shared().setRealPixels(true);
    status.updateInfoLabels();
    // Real pixels skip the division by dpr.
    EXPECT_EQ(labels.size, "300" + times + "200" + hair + "px");
    doc.selection.on = false;
}

TEST_F(EditorStatusTest, ColourUnderThePointerInTheChosenNotation) {
    QImage img(30, 30, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(255, 194, 0));
    img.setPixel(5, 5, qRgb(10, 20, 30)); // top-down (5, 5) is y-up (5, 24)
    doc.imgSource = img;
    doc.imgPrecompiled = img;
    // Taken from the document's own image after the assignments: bits() detaches a shared QImage,
    // so a pointer taken from img would lead to another buffer.
    doc.pixels = doc.imgSource->bits();
    doc.bytesPerRow = doc.imgSource->bytesPerLine();
    session.framer.crop = Rect(0, 0, 30, 30);
    Settings::shared().setString("HEX", "colorFormat");

    status.identifyColor(false, 20.5, 10.5);
    EXPECT_EQ(status.colorDisplayString, "#FFC200");
    EXPECT_EQ(status.colorCopyString, "#FFC200");
    EXPECT_EQ(labels.color, "#FFC200");
    status.identifyColor(true, 10, 20);
    // 10, 20 and 30 are 0A, 14 and 1E in hexadecimal.
    EXPECT_EQ(status.colorDisplayString, "#0A141E");
    EXPECT_EQ(labels.colorValue, QColor(10, 20, 30));

    Settings::shared().setString("RGBA", "colorFormat");
    // Rebuilds both strings in the new notation from the colour already found, with no new lookup.
    status.refreshColorStrings();
    EXPECT_EQ(status.colorDisplayString, "10, 20, 30");
    EXPECT_EQ(status.colorCopyString, "rgba(10, 20, 30, 1)");
}
