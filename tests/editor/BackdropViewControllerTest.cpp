// The backdrop panel of the real editor window (offscreen): each control moved as Qt delivers a user's
// move, then the document's backdrop record, the events and the undo history read back.
#include "editor/EditorWindowFixture.h"

#include "core/Telemetry.h"
#include "document/Encode.h"
#include "editor/BackdropImages.h"
#include "editor/BackdropViewController.h"
#include "support/SpinUntil.h"
#include "ui/CtrlFineSlider.h"
#include "ui/CtrlTooltippedSegments.h"
#include "ui/CtrlWrappedStack.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Drives the panel through its own widgets and checks three results: the record in doc.backdrop,
// the telemetry queue and the undo history. The fixture starts each test from a known
// configuration with the backdrop already switched on. Its helpers imitate the Qt signals and
// clicks of a user, because setting a value from code does not count as a user's move. A test that
// edits the record directly through c() has to call refreshControls() before it reads the widgets.
class BackdropPanelTest : public EditorWindowTest {
protected:
    // The configuration is saved and replaced before the image is loaded and the backdrop switched
    // on, so the tests can count on a mesh, a padding of 60 and an inset of -1. If the assertion
    // on switchOn fails, the test body is skipped but TearDown still runs.
    void SetUp() override {
        EditorWindowTest::SetUp();
        stored_ = Settings::shared().bdrConfig();
        Settings::shared().setBdrConfig(
            encode(QJsonObject{{"mode", "mesh"}, {"padding", 60}, {"inset", -1}}));
        load(400, 300);
        panel = win->viewController->backdropViewController;
        ASSERT_EQ(doc.backdrop.switchOn("test"), Backdrop::SwitchOn::SwitchedOn);
        QApplication::processEvents();
    }
    // Settings are shared by the whole process, so the previous configuration has to go back or
    // later tests would start from this fixture's values.
    void TearDown() override {
        Settings::shared().setBdrConfig(stored_);
        EditorWindowTest::TearDown();
    }
    // A drag of the slider's handle to v, as the slider reports it.
    static void drag(CtrlFineSlider* s, double v) {
        // Qt reports sliderMoved only while the handle is down and only if the position really
        // changes. A drag to the place where the handle already stands therefore reports no move,
        // and callers first put the slider elsewhere.
        s->setSliderDown(true);
        s->setSliderPosition(int(std::lround(v * CtrlFineSlider::kSteps)));
        s->setSliderDown(false);
    }
    // Events of a type sent so far, repeats that the queue collapsed included.
    static qint64 count(const QString& type) {
        qint64 n = 0;
        // An entry without a repeat count reads as 0 and still counts as one; an entry with rep 3
        // adds three.
        for (const QVariant& e : Telemetry::shared().queueSnapshot())
            if (e.toMap().value("type") == type)
                n += std::max<qint64>(1, e.toMap().value("rep").toLongLong());
        return n;
    }
    // Looks the entry up by the id in its data, not by its title, and gives null if no entry has
    // that id.
    QAction* aspect(const QString& id) const {
        for (QAction* a : panel->aspectMenu->actions())
            if (a->data().toString() == id) return a;
        return nullptr;
    }
    void pickType(int index) {
        // Setting the index from code does not make Qt emit activated, which is kept for a user's
        // choice, so the signal is emitted by hand after the index is in place.
        panel->ddlGradientType->setCurrentIndex(index);
        Q_EMIT panel->ddlGradientType->activated(index);
    }
    void clickSegment(int i) {
        QTest::mouseClick(panel->tabMode, Qt::LeftButton, {}, panel->tabMode->rectForSegment(i).center());
    }
    Backdrop::Config& c() { return doc.backdrop.c; }

    BackdropViewController* panel = nullptr;

private:
    QString stored_;
};

} // namespace

TEST_F(BackdropPanelTest, SwitchingOnShowsThePanelWithTheRecord) {
    EXPECT_TRUE(panel->isVisible());
    // The padding slider is not linear: its value is the square root of twice the padding, so the
    // stored 60 shows as about 10.95.
    EXPECT_NEAR(panel->sliderPadding->valueF(), std::sqrt(120.0), 0.01);
    EXPECT_EQ(panel->tabMode->selectedSegment(), 1);
    // Three bullets stand for no chosen ratio.
    EXPECT_EQ(panel->ddlAspect->text(), QString(3, QChar(0x2022)));
    // The canvas fits beside it.
    EXPECT_LT(framer().getEffectiveArea().width, framer().area.width);
}

TEST_F(BackdropPanelTest, EverySliderWritesItsFieldAndShowsItBack) {
    // One drag: v is the slider value set, expected the number stored in the record and sent with
    // the event, shownBack the slider value after the record is read again. The member pointer
    // lets one loop check different fields.
    struct Case {
        CtrlFineSlider* slider;
        double v;
        const char* event;
        double Backdrop::Config::*field;
        double expected;
        double shownBack;
    };
    // Slider units differ from stored units. Padding 11.66 gives 11.66² / 2 = 67.98, stored as 68,
    // which reads back as √136 = 11.662, within the tolerance of 0.005. Shadow 10 is stored as
    // 0.5, and a radius of 7 as 14. Blur comes twice because zero has to stay exactly zero.
    const Case cases[] = {
        {panel->sliderPadding, 11.66, "backdrop:padding", &Backdrop::Config::padding, 68, 11.66},
        {panel->sliderShadow, 10, "backdrop:shadow", &Backdrop::Config::shadowIntensity, 0.5, 10},
        {panel->sliderInset, 3, "backdrop:inset", &Backdrop::Config::inset, 5, 3},
        {panel->sliderOuterRadius, 7, "backdrop:outer-radius", &Backdrop::Config::outerRadius, 14, 7},
        {panel->sliderInnerRadius, 7, "backdrop:inner-radius", &Backdrop::Config::innerRadius, 14, 7},
        {panel->sliderBlur, 0.5, "backdrop:blur", &Backdrop::Config::blur, 2.5, 0.5},
        {panel->sliderBlur, 0, "backdrop:blur", &Backdrop::Config::blur, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.event);
        const int before = int(doc.undo.states.size());
        k.slider->setValueF(k.v + 1); // the drag comes from elsewhere
        drag(k.slider, k.v);
        EXPECT_DOUBLE_EQ(c().*k.field, k.expected);
        const std::optional<QVariantMap> e = lastEvent(k.event);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->value("method"), "slider");
        EXPECT_DOUBLE_EQ(e->value("value").toDouble(), k.expected);
        // The snapshot waits for the drag to rest.
        EXPECT_TRUE(doc.undo.tmDebounce);
        EXPECT_EQ(int(doc.undo.states.size()), before);
        // The slider is moved away without a drag, so the value can only return if
        // refreshControls() takes it from the record.
        k.slider->setValueF(0);
        panel->refreshControls();
        EXPECT_NEAR(k.slider->valueF(), k.shownBack, 0.005);
    }
    // The bottom-left padding still holds the 68 from the first row, untouched by the drags of the
    // other sliders.
    EXPECT_EQ(doc.backdrop.padBL, 68);
    // A stored blur of 1 shows at the slider's zero; a mesh stays a mesh when the blur moves.
    c().blur = 1;
    panel->refreshControls();
    EXPECT_EQ(panel->sliderBlur->valueF(), 0);
    EXPECT_EQ(c().mode, "mesh");
    // The drags left a snapshot pending; waiting for the timer to clear shows that it does fire,
    // and keeps it from outliving the test.
    ASSERT_TRUE(spinUntil([&] { return !doc.undo.tmDebounce; }, 3000)) << "the debounced snapshot never came";
}

TEST_F(BackdropPanelTest, TheInsetSlidersZeroKeepsTheAutomaticInset) {
    ASSERT_EQ(c().inset, -1);
    const qint64 events = count("backdrop:inset");
    // Moves the handle off zero first, since a drag from zero to zero would report nothing and the
    // checks below would pass without testing anything.
    panel->sliderInset->setValueF(1);
    drag(panel->sliderInset, 0);
    EXPECT_EQ(c().inset, -1);
    EXPECT_EQ(count("backdrop:inset"), events) << "an event for nothing";
    EXPECT_FALSE(doc.undo.tmDebounce) << "a snapshot for nothing";
    drag(panel->sliderInset, 3);
    EXPECT_EQ(c().inset, 5);
    drag(panel->sliderInset, 0);
    EXPECT_EQ(c().inset, 0) << "back at zero from a set inset: no longer automatic";
    // Two real changes, -1 to 5 and 5 to 0, make two events. count() adds up repeats, so the sum
    // holds even if the queue merged them.
    EXPECT_EQ(count("backdrop:inset"), events + 2);
}

TEST_F(BackdropPanelTest, TheInnerRadiusNeedsAFrame) {
    // With no padding and no ratio there is no frame round the image, so the inner radius has
    // nothing to act on. Choosing 16:9, about 1.78, brings a frame back and enables the slider
    // again.
    drag(panel->sliderPadding, 0);
    EXPECT_EQ(c().padding, 0);
    EXPECT_FALSE(panel->sliderInnerRadius->isEnabled());
    aspect("16:9")->trigger();
    EXPECT_GT(c().ratio, 1.7);
    EXPECT_TRUE(panel->sliderInnerRadius->isEnabled());
}

// The menu's entries are told apart by their ids: a retitled entry picks the same preset.
TEST_F(BackdropPanelTest, TheAspectMenuPicksByPresetId) {
    struct Case {
        const char* id;
        const char* retitled;
        double ratio;
        QString shown;
        const char* value;
    };
    // The first two rows have the same ratio but different labels and event values, so the ratio
    // alone cannot decide what is shown. Reset comes last, when there is a ratio for it to clear.
    const Case cases[] = {{"youtube", "Vidéo", 1.777777778, "Yt", "youtube"},
                          {"16:9", "Breit", 16.0 / 9, "16:9", "16:9"},
                          {"pinterest", "Épingle", 0.666666667, "Pi", "pinterest"},
                          {"reset", "Zurücksetzen", 0, QString(3, QChar(0x2022)), "0"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        QAction* a = aspect(k.id);
        ASSERT_TRUE(a);
        a->setText(k.retitled);
        const int before = int(doc.undo.states.size());
        a->trigger();
        EXPECT_NEAR(c().ratio, k.ratio, 1e-6);
        EXPECT_EQ(panel->ddlAspect->text(), k.shown);
        const std::optional<QVariantMap> e = lastEvent("backdrop:aspect");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->value("value"), k.value);
        EXPECT_EQ(e->value("method"), "ddl");
        // Unlike a slider drag, a menu choice is recorded at once, as exactly one undo step.
        EXPECT_EQ(int(doc.undo.states.size()), before + 1);
    }
}

TEST_F(BackdropPanelTest, GradientTypesSetTheGeometryAndUndoShowsThemAgain) {
    // Index 0 is the mesh, 1 and 2 are linear gradients told apart by their start points, and 3 is
    // radial. Randomizing is enabled for the mesh only.
    pickType(3);
    EXPECT_EQ(c().mode, "gradient");
    EXPECT_EQ(c().gradType, "radial");
    EXPECT_EQ(c().gradStart, "0.5,1.1");
    EXPECT_EQ(c().gradEnd, "-0.45,-0.15");
    EXPECT_FALSE(panel->btnRandomize->isEnabled());
    EXPECT_EQ(lastEvent("backdrop:gradient-type")->value("value"), "radial");
    pickType(1);
    EXPECT_EQ(c().gradStart, "0.5,1.0");
    EXPECT_EQ(c().gradEnd, "0.5,0.0");
    pickType(2);
    EXPECT_EQ(c().gradStart, "0.0,1.0");
    EXPECT_EQ(c().gradType, "linear");
    // Two steps lead from type 2 through type 1 back to type 3, which works only if each pick made
    // one snapshot. The combo box has to follow the restored record.
    doc.undo.undo();
    doc.undo.undo();
    EXPECT_EQ(c().gradStart, "0.5,1.1");
    EXPECT_EQ(panel->ddlGradientType->currentIndex(), 3) << "undo left the menu behind";
    pickType(0);
    EXPECT_EQ(c().mode, "mesh");
    EXPECT_TRUE(panel->btnRandomize->isEnabled());
    // A start point from an old record is none of the three.
    c().mode = "gradient";
    c().gradStart = "0.2,0.9";
    // The record was changed behind the panel's back, so the controls must be refreshed; an
    // unknown start point falls back to index 0 although the mode is a gradient.
    panel->refreshControls();
    EXPECT_EQ(panel->ddlGradientType->currentIndex(), 0);
}

TEST_F(BackdropPanelTest, TabsSwitchTheKindAndTheirControls) {
    clickSegment(2);
    EXPECT_EQ(c().mode, "image");
    EXPECT_TRUE(panel->groupImage->isVisible());
    EXPECT_TRUE(panel->sliderBlur->isVisible());
    EXPECT_FALSE(panel->groupColormix->isVisible());
    clickSegment(0);
    EXPECT_EQ(c().mode, "flat");
    EXPECT_TRUE(panel->groupSolid->isVisible());
    EXPECT_FALSE(panel->sliderBlur->isVisible());
    // Segment 1 serves both mesh and gradients, so the type is set to mesh before the click that
    // should lead there.
    pickType(0);
    clickSegment(1);
    EXPECT_EQ(c().mode, "mesh");
    EXPECT_TRUE(panel->groupColormix->isVisible());
    EXPECT_EQ(panel->tabMode->selectedSegment(), 1);
}

TEST_F(BackdropPanelTest, OkKeepsTheBackdropResetAndUndoTakeThePanelAway) {
    // The spy lives through the whole test, so the counts below are running totals: one after OK,
    // two after reset, three after the helpers are hidden.
    QSignalSpy closes(panel, &BackdropViewController::colorPanelCloseRequested);
    QTest::mouseClick(panel->btnOk, Qt::LeftButton);
    // The panel may not be hidden as soon as the click returns, so each change of visibility is
    // waited for.
    ASSERT_TRUE(spinUntil([&] { return panel->isHidden(); }, 3000));
    EXPECT_EQ(c().isOn, 1);
    EXPECT_EQ(closes.count(), 1);
    ASSERT_TRUE(lastEvent("backdrop:ok"));

    // The backdrop is still on after OK; switching it on again is what brings the panel back.
    doc.backdrop.switchOn("test");
    ASSERT_TRUE(spinUntil([&] { return panel->isVisible(); }, 3000));
    QTest::mouseClick(panel->btnReset, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return panel->isHidden(); }, 3000));
    EXPECT_EQ(c().isOn, 0);
    // With the backdrop off, the frame is as wide as the loaded image again, with no padding
    // added.
    EXPECT_EQ(doc.canvasFrameWithBackdrop().width, 400);
    EXPECT_EQ(closes.count(), 2);
    ASSERT_TRUE(lastEvent("backdrop:reset"));

    // Escape's hiding of the helper panels takes the colour dialog with the panel.
    doc.backdrop.switchOn("test");
    ASSERT_TRUE(spinUntil([&] { return panel->isVisible(); }, 3000));
    EXPECT_TRUE(win->viewController->hideHelpers());
    EXPECT_EQ(closes.count(), 3);

    // On again, then undone back to off: the panel goes with it.
    doc.backdrop.switchOn("test");
    ASSERT_TRUE(spinUntil([&] { return panel->isVisible(); }, 3000));
    // A single undo has to reach the state in which the backdrop was off.
    doc.undo.undo();
    EXPECT_EQ(c().isOn, 0);
    ASSERT_TRUE(spinUntil([&] { return panel->isHidden(); }, 3000));
}

// Every control shows its whole text and its tooltip, and none lies over another, in a wide window and
// in a narrow one, on each tab.
TEST_F(BackdropPanelTest, ControlsTakeTheirTextsSizeAndHaveTooltips) {
    // The image grid fills itself a moment after the panel opens: look at the panel once it has.
    ASSERT_TRUE(spinUntil([&] { return panel->images->moreButton() != nullptr; }, 10000))
        << "the image grid never showed its import button";
    QApplication::processEvents();
    for (const int width : {1280, 840}) {
        win->resize(width, 700);
        for (const int tab : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(width) + " tab " + std::to_string(tab));
            clickSegment(tab);
            // The custom gradient box is opened on every tab so that its controls are measured
            // too, and hidden again at the end of the pass.
            panel->boxCustomGrad->show();
            QApplication::processEvents();
            // QRect::right() is the last column inside the rectangle: in a parent 1000 wide the
            // panel may reach column 980, which leaves 19 free.
            EXPECT_LE(panel->geometry().right(), win->viewController->width() - 20);
            QList<QWidget*> controls;
            for (QWidget* w : panel->findChildren<QWidget*>())
                if (w->isVisible() && (qobject_cast<QAbstractButton*>(w) ||
                                       qobject_cast<QAbstractSlider*>(w) || qobject_cast<QComboBox*>(w) ||
                                       qobject_cast<QLabel*>(w) || qobject_cast<CtrlTooltippedSegments*>(w)))
                    controls.append(w);
            // Guards against an almost empty list, with which the checks below would pass for lack
            // of controls.
            ASSERT_GT(controls.size(), 12);
            for (QWidget* w : controls) {
                const QString name =
                    w->metaObject()->className() + QStringLiteral(" ") +
                    (qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text()
                                                       : QString());
                SCOPED_TRACE(name.toStdString());
                // Sliders carry no text that could be cut off, so they are exempt from the size
                // check.
                if (!qobject_cast<QAbstractSlider*>(w)) {
                    EXPECT_GE(w->width(), w->sizeHint().width());
                    EXPECT_GE(w->height(), w->minimumSizeHint().height());
                }
                // Labels need no tooltip, and the segmented control has one for each segment,
                // checked after this loop.
                if (!qobject_cast<QLabel*>(w) && !qobject_cast<CtrlTooltippedSegments*>(w)) {
                    EXPECT_FALSE(w->toolTip().isEmpty());
                }
                // Controls can have different parents, so the rectangles are compared in the
                // panel's coordinates. Ancestors are skipped because they contain their children.
                // Neighbours that merely touch do not intersect: a control 10 wide at x 0 ends at
                // column 9, and the next may start at 10.
                const QRect mine(w->mapTo(panel, QPoint(0, 0)), w->size());
                for (QWidget* other : controls) {
                    if (other == w || w->isAncestorOf(other) || other->isAncestorOf(w)) continue;
                    EXPECT_FALSE(mine.intersects(QRect(other->mapTo(panel, QPoint(0, 0)), other->size())))
                        << "over " << other->metaObject()->className();
                }
            }
            // A segment passes if either its own tooltip or its entry in the cache has text.
            for (int i = 0; i < panel->tabMode->segmentCount(); ++i)
                EXPECT_FALSE(panel->tabMode->segmentToolTip(i).isEmpty() &&
                             panel->tabMode->tooltipsCache.value(i).isEmpty());
            panel->boxCustomGrad->hide();
        }
    }
}
