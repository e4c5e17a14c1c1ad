#include "document/TestShape.h"

#include "app/AppLogic.h"
#include "document/Backdrop.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/CropTool.h"
#include "editor/EditorStatus.h"
#include "editor/Framer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class EditorStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppLogic& app = AppLogic::shared();
        app.cursors["t-resize"] = QCursor(Qt::SizeVerCursor);
        app.cursors["l-resize"] = QCursor(Qt::SizeHorCursor);
        app.cursors["bl-resize"] = QCursor(Qt::SizeBDiagCursor);
        app.cursors["tl-resize"] = QCursor(Qt::SizeFDiagCursor);
        app.cursors["move"] = QCursor(Qt::SizeAllCursor);
        app.cursors.remove("pen");
        EditorStatus::window().showCursor = [this](const QCursor& c) { shown.push_back(c.shape()); };
        EditorStatus::window().applyEditorMode = [this](const QString& m) { modes << m; };
        EditorStatus::window().showLabels = [this](const EditorStatus::Labels& l) { labels = l; };
        app.currentSelectionMode = "default";
        app.cursorUpdating = true;
    }
    std::vector<Qt::CursorShape> shown;
    QStringList modes;
    EditorStatus::Labels labels;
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
        shown.clear();
        EditorStatus::setCursor(name);
        ASSERT_EQ(shown.size(), 1u) << name;
        EXPECT_EQ(shown[0], shape) << name;
        EXPECT_EQ(AppLogic::shared().currentCursor, name);
    }
    // A custom cursor whose image is missing sets nothing, but the name is taken.
    shown.clear();
    EditorStatus::setCursor("pen");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(AppLogic::shared().currentCursor, "pen");
}

TEST_F(EditorStatusTest, UnknownCursorFallsBackToTheArrowAndPanelsBlockChanges) {
    EditorStatus::setCursor("sideways");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], Qt::ArrowCursor);
    EXPECT_EQ(AppLogic::shared().currentCursor, "default");
    bool reported = false;
    for (const QVariant& e : Telemetry::shared().queueSnapshot())
        reported |= e.toMap().value("message") == "Passed unrecognized cursor type: sideways";
    EXPECT_TRUE(reported);

    AppLogic::shared().cursorUpdating = false;
    EditorStatus::setCursor("move");
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(AppLogic::shared().currentCursor, "default");
}

TEST_F(EditorStatusTest, ModeUpdatesAreScheduledAndWorkedOutAfresh) {
    EditorStatus::scheduleSelectionStatus("default"); // already applied: no timer
    EXPECT_EQ(AppLogic::shared().tmrSelectionStatusChange, nullptr);

    CropTool::shared().on = true;
    QElapsedTimer since;
    qint64 appliedAfter = -1;
    EditorStatus::window().applyEditorMode = [&](const QString& m) {
        if (modes.isEmpty()) appliedAfter = since.elapsed();
        modes << m;
    };
    since.start();
    EditorStatus::scheduleSelectionStatus("selection");
    EditorStatus::scheduleSelectionStatus("selection");
    for (int i = 0; i < 100 && modes.isEmpty(); ++i)
        spin(50);
    // 0.13 s for the selection mode, measured rather than sampled so a busy machine cannot break it
    // (coarse timers may fire up to 5 % early).
    EXPECT_GE(appliedAfter, 120);
    spin(200);
    EXPECT_EQ(modes, QStringList{"selection"}); // the second timer found nothing to do
    EditorStatus::window().applyEditorMode = [this](const QString& m) { modes << m; };
    EXPECT_EQ(AppLogic::shared().currentSelectionMode, "selection");
    CropTool::shared().on = false;

    // An object of the same class applies again, so the options follow the newly active object.
    registerTestShapes({"ObjArrow"});
    ObjectHandlers& h = ObjectHandlers::shared();
    addShape("ObjArrow", Rect(0, 0, 5, 5));
    addShape("ObjArrow", Rect(9, 9, 5, 5));
    modes.clear();
    h.select(0);
    EditorStatus::updateSelectionStatus();
    h.select(1);
    EditorStatus::updateSelectionStatus();
    EXPECT_EQ(modes, (QStringList{"ObjArrow", "ObjArrow"}));
    h.active = 9;
    EXPECT_EQ(EditorStatus::currentMode(), "");
    h.active.reset();
    spin(30);
    EditorStatus::updateSelectionStatus();
    EXPECT_EQ(AppLogic::shared().currentSelectionMode, "default");
}

TEST_F(EditorStatusTest, LabelsShowSizeInPointsOrPixelsAndTheZoom) {
    Framer& f = Framer::shared();
    f.dpr.set(2);
    f.zoom.set(0.333);
    f.source = Rect(0, 0, 2401, 1600);
    const QString times = QString(QChar(0x00D7)), hair = QString(QChar(0x200A));

    EditorStatus::updateInfoLabels();
    EXPECT_EQ(labels.size, "1201" + times + "800" + hair + "pt");
    EXPECT_EQ(labels.sizeDescription, "Image size");
    EXPECT_EQ(labels.zoom, "33%");
    EXPECT_TRUE(labels.insertEnabled);

    CropTool::shared().on = true;
    CropTool::shared().selection = Rect(0, 0, -300, 200);
    EditorStatus::updateInfoLabels();
    EXPECT_EQ(labels.size, "150" + times + "100" + hair + "pt");
    EXPECT_EQ(labels.sizeDescription, "Selection size");
    EXPECT_FALSE(labels.insertEnabled);
    Settings::shared().setRealPixels(true);
    EditorStatus::updateInfoLabels();
    EXPECT_EQ(labels.size, "300" + times + "200" + hair + "px");
    CropTool::shared().on = false;
}

TEST_F(EditorStatusTest, ColourUnderThePointerInTheChosenNotation) {
    QImage img(30, 30, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(255, 194, 0));
    img.setPixel(5, 5, qRgb(10, 20, 30)); // top-down (5, 5) is y-up (5, 24)
    AppLogic& app = AppLogic::shared();
    app.imgSource = img;
    app.imgPrecompiled = img;
    app.pixels = app.imgSource->bits();
    app.bytesPerRow = app.imgSource->bytesPerLine();
    Framer::shared().crop = Rect(0, 0, 30, 30);
    Settings::shared().setString("HEX", "colorFormat");

    EditorStatus::identifyColor(false, 20.5, 10.5);
    EXPECT_EQ(app.colorDisplayString, "#FFC200");
    EXPECT_EQ(app.colorCopyString, "#FFC200");
    EXPECT_EQ(labels.color, "#FFC200");
    EditorStatus::identifyColor(true, 10, 20);
    EXPECT_EQ(app.colorDisplayString, "#0A141E");
    EXPECT_EQ(labels.colorValue, QColor(10, 20, 30));

    Settings::shared().setString("RGBA", "colorFormat");
    EditorStatus::refreshColorStrings();
    EXPECT_EQ(app.colorDisplayString, "10, 20, 30");
    EXPECT_EQ(app.colorCopyString, "rgba(10, 20, 30, 1)");
}
