// The backdrop's background swatches in a real editor window: the preset tables, clicks on the swatch
// buttons (the configuration, the marks and the pixels the canvas shows), the user's own gradient and
// colour through the shared colour panel, and the settings brought back after an undo.
#include "support/SpinUntil.h"

#include "editor/EditorWindowFixture.h"

#include "editor/BackdropPresets.h"
#include "editor/BackdropSwatches.h"
#include "editor/BackdropViewController.h"
#include "ui/CtrlRadioImage.h"
#include "ui/CtrlTooltippedSegments.h"
#include "ui/CtrlWrappedStack.h"

#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

#include <cmath>

namespace {

// Drives the backdrop's swatch grids in a live editor window and compares three results of each
// action: the configuration in doc.backdrop.c, the checked marks in the grid and a pixel grabbed
// from the canvas. The two plain tests at the top need no window; they check the preset tables and
// the arithmetic that places the colour panel. The fixture's tests start from a 400 by 300
// screenshot with the backdrop switched on. Settings and the colour panel are shared across tests,
// so SetUp writes known colours first and TearDown closes the panel.
class BackdropSwatchesTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        Settings& s = Settings::shared();
        s.setCustomGradFrom("#221448");
        s.setCustomGradTo("#919BD2");
        s.setCustomBackdropColor("#6080A0");
        s.setBdrConfig(QString()); // the configuration the backdrop switches on with
        load(400, 300);
        ASSERT_EQ(doc.backdrop.switchOn("test"), Backdrop::SwitchOn::SwitchedOn);
        // Pending events have to run before the visibility check below. If an assertion here
        // fails, the test body is skipped, so the tests can use panel and sw without checking them
        // for null.
        QApplication::processEvents();
        panel = win->viewController->backdropViewController;
        sw = win->viewController->backdropSwatches;
        ASSERT_TRUE(panel->isVisible());
        ASSERT_TRUE(sw);
    }
    void TearDown() override {
        // The colour panel is reached through static calls, not through this window, so one left
        // open could carry over into the next test. This also runs after tests that never opened
        // it.
        BackdropSwatches::closeColorPanel();
        EditorWindowTest::TearDown();
    }

    // Grid positions follow the order of the preset tables, so 3 in the solids is s-navy and 10 in
    // the gradients is orange. The index must lie inside the grid, and the result is null if that
    // child is not a CtrlRadioImage.
    CtrlRadioImage* swatch(CtrlWrappedStack* grid, int i) {
        return qobject_cast<CtrlRadioImage*>(grid->subviews().at(i));
    }
    // The "more" button sits in the same grid as the swatches, as its last child, so it keeps
    // being found when presets are added before it.
    CtrlRadioImage* more(CtrlWrappedStack* grid) { return swatch(grid, int(grid->subviews().size()) - 1); }
    // A click on a segment of the background tabs: solid 0, gradient 1, image 2.
    void clickTab(int i) {
        QTest::mouseClick(panel->tabMode, Qt::LeftButton, {}, panel->tabMode->rectForSegment(i).center());
        QApplication::processEvents();
    }
    // The fatal assertion ends only this helper: on a hidden button the click is left out, the
    // failure is recorded and the calling test goes on.
    void clickOn(QAbstractButton* b) {
        ASSERT_TRUE(b->isVisible());
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        QApplication::processEvents();
    }
    // One entry per child in grid order, the "more" button included. Every child must be a
    // CtrlRadioImage, because the cast is used without a null check.
    std::vector<bool> marks(CtrlWrappedStack* grid) {
        std::vector<bool> out;
        for (QWidget* w : grid->subviews()) out.push_back(qobject_cast<CtrlRadioImage*>(w)->isChecked());
        return out;
    }
    // The expected result for marks() when a single swatch is checked. Comparing whole lists also
    // proves that the previous swatch lost its mark. The index must be below the grid's size.
    std::vector<bool> only(CtrlWrappedStack* grid, int i) {
        std::vector<bool> out(grid->subviews().size(), false);
        out[i] = true;
        return out;
    }
    // The colour the canvas shows in the middle of the frame's top band, above the screenshot.
    QColor framePixel() {
        const QImage shown = view->grab().toImage();
        // Image coordinates count y upward, so 300 is the top edge of the screenshot and half of
        // padBT above it is the middle of the band; 200 is half the width. Both numbers depend on
        // the 400 by 300 image loaded in SetUp.
        const QPointF w = at(QPointF(200, 300 + doc.backdrop.padBT / 2));
        return shown.pixelColor(int(w.x()), int(w.y()));
    }
    // Compares channel by channel and ignores alpha. The tolerance leaves room for the grain: with
    // 24, #064F77 (6, 79, 119) accepts red up to 30, green 55 to 103 and blue 95 to 143.
    static bool near(const QColor& a, const QColor& b, int tol) {
        return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
               std::abs(a.blue() - b.blue()) <= tol;
    }
    QColorDialog* colorPanel() { return BackdropSwatches::colorPanel(); }

    BackdropViewController* panel = nullptr;
    BackdropSwatches* sw = nullptr;
};

} // namespace

TEST(BackdropPresets, TheTablesHoldEveryPresetAsListed) {
    struct Row {
        const char* name;
        const char* colors;
        const char* stops; // empty: a solid preset
        double noise;
        bool gradMesh;
    };
    // The order matters, since other tests pick swatches by index. Stops come in two forms: the
    // first twelve rows list only the inner ones, two fewer than the colours (electric-blue has
    // six colours and four stops), while the last five give one per colour, from 0.00 to 1.00.
    const Row grads[] = {
        {"electric-blue", "9AE6FF,56C3FF,2B91E2,144CA0,0D2162,091022", "0.12,0.37,0.64,0.87", 0.04, false},
        {"deep-ocean", "#001738,#0E3A69,#004C7E,#005985,#116D96,#3F9ABA,#7CC0D6,#A3D1E7", "0.24,0.40,0.47,0.58,0.77,0.93", 0.04, false},
        {"blue-orange", "#0078A6,#004A70,#042952,#2C1E48,#4C1A48,#BA313E,#FF8D00", "0.17,0.33,0.41,0.50,0.77", 0.04, true},
        {"yellow-purple-bright", "#FFE995,#FF8C7C,#FF6B77,#E92D94,#C2008D,#98008A,#840488,#000177", "0.20,0.27,0.41,0.56,0.67,0.71", 0.04, false},
        {"yellow-purple-pale", "#6568B5,#AB84C2,#D998B6,#F2ACA2,#F7B39C,#F7B494,#F7AD90,#F29C85,#E08379,#AD506D,#24134B", "0.15,0.25,0.35,0.41,0.45,0.49,0.55,0.62,0.76", 0.04, true},
        {"pale-morning", "#A5BCD8,#C0CCD9,#D9DBD8,#E6E1D3,#EFE4CA,#F0E1C5,#E9D7BB,#D9C9B0,#C2B49F,#A0A19A,#7B8894,#576C80,#364759,#0A1621", "0.11,0.24,0.31,0.38,0.44,0.50,0.56,0.63,0.69,0.75,0.81,0.88", 0.04, true},
        {"electric-purple", "#000000,#23054E,#320870,#4B1F8C,#6425A1,#8036B3,#9D46C2,#BA57CF,#DA7FE6,#F8A8F8,#FCC8FC,#FFE8FF", "0.14,0.21,0.31,0.36,0.43,0.50,0.56,0.68,0.82,0.92", 0.04, false},
        {"quiet-blue", "#26608C,#3981AF,#5B9DC5,#7CB8DA,#B6E0FC", "0.26,0.48,0.72", 0.04, false},
        {"fun-blue", "#015D8E,#1A87B2,#379DC3,#53B4D4,#81DCFA", "0.29,0.47,0.65", 0.04, false},
        {"peach", "#F996B2,#FFBEB8,#FFE3D1", "0.57", 0.04, false},
        {"orange", "FEB142,#F06A20,#B61B14", "0.46", 0.04, false},
        {"green-sky", "#304B54,#486D78,#618794,#9DBCC6,#D3E7F1", "0.24,0.39,0.66", 0.04, false},
        {"gunpowder", "#1F2A43,#758695", "0.00,1.00", 0.04, false},
        {"n4", "#7F3273,#B0457B,#D35A7D,#F49595,#F9BDA9", "0.00,0.27,0.48,0.80,1.00", 0.04, false},
        {"oldbook", "#C3E3E4,#E5F1EC,#EEF0E5,#F7EFDE", "0.00,0.50,0.70,1.00", 0.04, false},
        {"lead-clouds", "#F8FCFE,#E0E7EE", "0.00,1.00", 0.12, false},
        {"custom-saved-gradient", "#E2FEFE,#EEF3FA", "0.00,1.00", 0.04, false},
    };
    // The user's own swatch is the last row, index 12. Its colour here is only the table's value;
    // a click on it applies the colour remembered in Settings.
    const Row solids[] = {
        {"s-steel", "#EFF0F1", "", 0.32, false},         {"s-antracite", "#909498", "", 0.06, false},
        {"s-charcoal", "#545658", "", 0.12, false},      {"s-navy", "#064F77", "", 0.06, false},
        {"s-aegean-blue", "#49596E", "", 0.06, false},   {"s-teal", "#5E8B9B", "", 0.06, false},
        {"s-kombu-green", "#6F898B", "", 0.06, false},   {"s-aqua", "#ADDFE7", "", 0.06, false},
        {"s-yellow", "#FEDD7C", "", 0.06, false},        {"s-beige", "#E9E7E0", "", 0.06, false},
        {"s-celadon-green", "#D8DEC4", "", 0.06, false}, {"s-azure-green", "#DCE7E7", "", 0.06, false},
        {"custom-saved-color", "#DCE7E7", "", 0.06, false},
    };
    // The rows are taken by reference to keep their array type; passed as a pointer they would
    // have no length for std::size.
    const auto check = [](const QList<QJsonObject>& table, const auto& rows, bool solid) {
        // Fatal, so that a table longer than the expected rows ends the check before the loop
        // reads past them.
        ASSERT_EQ(table.size(), qsizetype(std::size(rows)));
        for (int i = 0; i < table.size(); ++i) {
            const QJsonObject& p = table[i];
            const Row& r = rows[i];
            // Compares the exact set of keys, so a stray or missing key fails too. QJsonObject
            // returns its keys sorted, hence the sort: blue-orange gives colors, meshType, name,
            // noise, stops.
            QStringList keys{"name", "colors", "noise"};
            keys << (solid ? "mode" : "stops");
            if (r.gradMesh) keys << "meshType";
            keys.sort();
            EXPECT_EQ(p.keys(), keys) << r.name;
            EXPECT_EQ(p.value("name").toString(), r.name);
            EXPECT_EQ(p.value("colors").toString(), r.colors) << r.name;
            EXPECT_EQ(p.value("noise").toDouble(), r.noise) << r.name;
            if (solid) {
                EXPECT_EQ(p.value("mode").toString(), "flat") << r.name;
            } else {
                EXPECT_EQ(p.value("stops").toString(), r.stops) << r.name;
            }
            if (r.gradMesh) {
                EXPECT_EQ(p.value("meshType").toString(), "grad") << r.name;
            }
        }
    };
    check(BackdropPresets::gradTemplates(), grads, false);
    check(BackdropPresets::solidTemplates(), solids, true);
}

TEST(BackdropColorPanel, OpensBesideTheEditorAndStaysOnTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize panel(400, 500);
    struct Case {
        QRect window;
        QPoint want;
    };
    // The panel goes 10 to the right of the window and 73 below its top, then is pulled back onto
    // the screen. First case: 100 + 1000 + 10 = 1110 and 50 + 73 = 123. Second: 1810 + 400 passes
    // 1920, so x becomes 1920 - 400 = 1520. Third: 773 + 500 passes 1080, so y becomes 1080 - 500
    // = 580.
    for (const Case& k : {
             Case{QRect(100, 50, 1000, 700), QPoint(1110, 123)},  // room on the right
             Case{QRect(600, 50, 1200, 700), QPoint(1520, 123)},  // would stick out right
             Case{QRect(100, 700, 800, 300), QPoint(910, 580)},   // would stick out below
         })
        EXPECT_EQ(BackdropSwatches::colorPanelPosition(k.window, panel, screen), k.want) << k.window.x();
}

TEST_F(BackdropSwatchesTest, ASolidSwatchClickAppliesItsPresetMarksItAndPaintsTheFrame) {
    Backdrop& b = doc.backdrop;
    clickTab(0);
    EXPECT_EQ(b.c.name, "s-steel") << "the solid tab applies the first colour";
    EXPECT_EQ(marks(panel->wsSolids), only(panel->wsSolids, 0));
    // Counted after the tab click, which applies a preset of its own, so that the difference below
    // belongs to the swatch click alone.
    const size_t steps = doc.undo.states.size();
    clickOn(swatch(panel->wsSolids, 3)); // s-navy
    EXPECT_EQ(b.c.name, "s-navy");
    EXPECT_EQ(b.c.mode, "flat");
    EXPECT_EQ(b.c.colors, "#064F77");
    EXPECT_EQ(b.c.noise, 0.06);
    EXPECT_EQ(marks(panel->wsSolids), only(panel->wsSolids, 3));
    EXPECT_EQ(doc.undo.states.size(), steps + 1);
    EXPECT_EQ(lastEvent("backdrop:template")->value("backdrop").toString(), "s-navy");
    EXPECT_TRUE(near(framePixel(), QColor("#064F77"), 24)) << framePixel().name().toStdString();

    // The user's own colour swatch applies the remembered colour, not the table's.
    clickOn(sw->customColorSwatch);
    EXPECT_EQ(b.c.name, "custom-saved-color");
    EXPECT_EQ(b.c.colors, "#6080A0");
    EXPECT_EQ(sw->customColorSwatch->backgroundColor, QColor("#6080A0"));
    EXPECT_TRUE(near(framePixel(), QColor("#6080A0"), 24)) << framePixel().name().toStdString();

    // Back to the gradient tab: its first swatch, with a new seed.
    const qint64 seed = b.c.seed;
    clickTab(1);
    EXPECT_EQ(b.c.name, "electric-blue");
    EXPECT_EQ(b.c.mode, "mesh");
    EXPECT_NE(b.c.seed, seed);
    EXPECT_EQ(marks(panel->wsGradients), only(panel->wsGradients, 0));
}

TEST_F(BackdropSwatchesTest, AGradientSwatchClickAppliesItsColoursWithANewSeedInTheCurrentMode) {
    Backdrop& b = doc.backdrop;
    panel->ddlGradientType->setCurrentIndex(1); // vertical
    // No popup is opened: the entry is set in the box and the panel's method is then called with
    // the same index. The mode must be gradient before the swatch click, which is expected to
    // leave it alone.
    panel->pickGradientType(1);
    ASSERT_EQ(b.c.mode, "gradient");
    EXPECT_FALSE(panel->btnRandomize->isEnabled());
    const qint64 seed = b.c.seed;
    CtrlRadioImage* orange = swatch(panel->wsGradients, 10);
    // The colour text without its number sign still reads as the colour.
    EXPECT_EQ(orange->gradColors.value(0), QColor("#FEB142"));
    const size_t steps = doc.undo.states.size();
    clickOn(orange);
    EXPECT_EQ(b.c.name, "orange");
    EXPECT_EQ(b.c.mode, "gradient");
    EXPECT_EQ(b.c.colors, "FEB142,#F06A20,#B61B14");
    EXPECT_NE(b.c.seed, seed);
    // The orange preset has no meshType, so the value must be unset here rather than hold some
    // default; blue-orange below sets it.
    EXPECT_FALSE(b.c.meshType.has_value());
    EXPECT_EQ(marks(panel->wsGradients), only(panel->wsGradients, 10));
    EXPECT_EQ(doc.undo.states.size(), steps + 1);
    EXPECT_EQ(lastEvent("backdrop:randomize")->value("method").toString(), "gradientPicker");
    // Warm: red over green over blue wherever the band is sampled.
    const QColor px = framePixel();
    // The exact colour depends on where the band is sampled, so only the channel order is checked.
    // It holds for all three colours of the preset: (254, 177, 66), (240, 106, 32) and (182, 27,
    // 20).
    EXPECT_TRUE(px.red() > px.green() && px.green() > px.blue()) << px.name().toStdString();

    clickOn(swatch(panel->wsGradients, 2)); // blue-orange draws its mesh as a gradient
    EXPECT_EQ(b.c.meshType, QString("grad"));
}

TEST_F(BackdropSwatchesTest, TheGradientMoreButtonOpensTheUsersGradientAndASecondClickClosesIt) {
    Backdrop& b = doc.backdrop;
    CtrlRadioImage* moreBtn = more(panel->wsGradients);
    EXPECT_FALSE(panel->boxCustomGrad->isVisible());
    clickOn(moreBtn);
    EXPECT_TRUE(panel->boxCustomGrad->isVisible());
    // The gradient swatches are 26 high while the box is open and return to 36 when it closes.
    EXPECT_EQ(panel->wsGradients->subHeight, 26);
    EXPECT_EQ(sw->customGradSwatch->height(), 26);
    // Opening the box already applies the user's gradient, with the two colours SetUp put into
    // Settings and not those of the table's last row.
    EXPECT_EQ(b.c.colors, "#221448,#919BD2");
    EXPECT_TRUE(b.c.name.contains("custom"));
    EXPECT_EQ(marks(panel->wsGradients), only(panel->wsGradients, 16));

    // The second well's colour, picked in the colour panel that opens beside the editor.
    const QString stops = b.c.stops, mode = b.c.mode;
    clickOn(panel->btnGradTo);
    QColorDialog* p = colorPanel();
    ASSERT_TRUE(p && p->isVisible());
    EXPECT_EQ(p->currentColor(), QColor("#919BD2"));
    EXPECT_TRUE(p->testOption(QColorDialog::NoButtons));
    EXPECT_FALSE(p->testOption(QColorDialog::ShowAlphaChannel));
    // Where the rule puts it (its size may settle by a few pixels once shown).
    const QPoint want = BackdropSwatches::colorPanelPosition(win->frameGeometry(), p->frameGeometry().size(),
                                                             win->screen()->availableGeometry());
    EXPECT_EQ(p->frameGeometry().y(), want.y());
    EXPECT_NEAR(p->frameGeometry().x(), want.x(), 4);
    // The panel has no buttons, so each change of its current colour has to take effect at once,
    // without a confirmation.
    p->setCurrentColor(QColor("#00FF80"));
    EXPECT_EQ(Settings::shared().customGradTo(), "#00FF80");
    EXPECT_EQ(Settings::shared().customGradFrom(), "#221448");
    EXPECT_EQ(b.c.name, "custom-gradient");
    EXPECT_EQ(b.c.noise, 0.03);
    EXPECT_EQ(b.c.colors, "#221448,#00FF80");
    EXPECT_EQ(b.c.stops, stops);
    EXPECT_EQ(b.c.mode, mode);
    EXPECT_EQ(sw->customGradSwatch->gradColors.value(1), QColor("#00FF80"));
    EXPECT_TRUE(lastEvent("backdrop:pickGradTo").has_value());

    clickOn(moreBtn);
    EXPECT_FALSE(panel->boxCustomGrad->isVisible());
    EXPECT_EQ(panel->wsGradients->subHeight, 36);
    // Closing the box only hides it; the user's gradient stays applied.
    EXPECT_EQ(b.c.colors, "#221448,#00FF80");

    // A preset click closes the box too, and the user's swatch applies the new colours later.
    clickOn(moreBtn);
    clickOn(swatch(panel->wsGradients, 0));
    EXPECT_FALSE(panel->boxCustomGrad->isVisible());
    EXPECT_EQ(b.c.name, "electric-blue");
    clickOn(sw->customGradSwatch);
    EXPECT_EQ(b.c.colors, "#221448,#00FF80");
}

TEST_F(BackdropSwatchesTest, TheUsersOwnColourComesFromTheColourPanelWithGrainExceptOnPureWhite) {
    Backdrop& b = doc.backdrop;
    clickTab(0);
    // Unlike the gradient grid's button, which opens a box with two wells, this one opens the
    // colour panel directly.
    clickOn(more(panel->wsSolids));
    QColorDialog* p = colorPanel();
    ASSERT_TRUE(p && p->isVisible());
    EXPECT_EQ(p->currentColor(), QColor("#6080A0"));
    EXPECT_EQ(b.c.name, "s-steel") << "opening the colour panel applies nothing";

    struct Case {
        const char* pick;
        double noise;
    };
    const size_t steps = doc.undo.states.size();
    // Only pure white goes without grain; one step away in blue it is back at 0.06. The order
    // matters, because the checks after the loop expect #FFFFFE to be the last pick.
    for (const Case& k : {Case{"#FFFFFF", 0}, Case{"#FFFFFE", 0.06}}) {
        p->setCurrentColor(QColor(k.pick));
        EXPECT_EQ(b.c.name, "custom-color");
        EXPECT_EQ(b.c.mode, "flat");
        EXPECT_EQ(b.c.colors, k.pick);
        EXPECT_EQ(b.c.noise, k.noise) << k.pick;
        EXPECT_EQ(Settings::shared().customBackdropColor(), k.pick);
        EXPECT_EQ(sw->customColorSwatch->backgroundColor, QColor(k.pick));
    }
    EXPECT_EQ(marks(panel->wsSolids), only(panel->wsSolids, 12));
    EXPECT_TRUE(near(framePixel(), QColor("#FFFFFE"), 24));
    // Both picks (a drag in the panel) land as one undo step once the panel is still.
    EXPECT_TRUE(spinUntil([&] { return doc.undo.states.size() == steps + 1; })) << doc.undo.states.size() - steps;
    // With no timer left pending, a second step cannot arrive late, and the count is then checked
    // once more.
    EXPECT_FALSE(doc.undo.tmDebounce);
    EXPECT_EQ(doc.undo.states.size(), steps + 1);

    clickOn(swatch(panel->wsSolids, 0));
    EXPECT_EQ(b.c.name, "s-steel");
    clickOn(sw->customColorSwatch);
    EXPECT_EQ(b.c.colors, "#FFFFFE");

    // OK on the panel closes the colour panel.
    clickOn(panel->btnOk);
    EXPECT_FALSE(p->isVisible());
}

TEST_F(BackdropSwatchesTest, AnUndoToTheUsersGradientOrColourBringsItsColoursBackIntoTheSettings) {
    Backdrop& b = doc.backdrop;
    Settings& s = Settings::shared();
    b.c.name = "custom-gradient";
    b.c.mode = "gradient";
    b.c.colors = "#26608C,#3981AF,#5B9DC5";
    b.setup(false);
    // The hand-written configuration has to be recorded first, so that the undo after the swatch
    // click has this state to return to.
    doc.undo.record("");
    clickOn(swatch(panel->wsGradients, 9));
    doc.undo.undo();
    ASSERT_EQ(b.c.name, "custom-gradient");
    // Only the first two of the three colours are taken over, as from and to; #5B9DC5 has no place
    // in the two settings.
    EXPECT_EQ(s.customGradFrom(), "#26608C");
    EXPECT_EQ(s.customGradTo(), "#3981AF");
    EXPECT_EQ(sw->customGradSwatch->gradColors, (QList<QColor>{QColor("#26608C"), QColor("#3981AF")}));

    b.c.colors = "#123456";
    sw->updateCustomGradSwatch();
    EXPECT_EQ(s.customGradFrom(), "#26608C") << "one colour is no gradient";

    // The same method also serves the solid colour: with this mode and name, the #123456 left from
    // the step above goes into the backdrop colour and the gradient settings are not involved.
    b.c.mode = "flat";
    b.c.name = "custom-color";
    sw->updateCustomGradSwatch();
    EXPECT_EQ(s.customBackdropColor(), "#123456");
    EXPECT_EQ(sw->customColorSwatch->backgroundColor, QColor("#123456"));
}

TEST_F(BackdropSwatchesTest, TheMarkFollowsTheConfigurationAndTheRandomizeButtonTheMesh) {
    Backdrop& b = doc.backdrop;
    b.c.mode = "flat";
    b.c.name = "custom-color";
    panel->refreshControls();
    // The name custom-color is not in the table, whose last row is custom-saved-color, yet it has
    // to mark that swatch. The gradients behave the same way at index 16.
    EXPECT_EQ(marks(panel->wsSolids), only(panel->wsSolids, 12));
    // isHidden reports the group's own state, whereas isVisible would also depend on its parents
    // being shown.
    EXPECT_FALSE(panel->groupSolid->isHidden());
    EXPECT_TRUE(panel->groupColormix->isHidden() && panel->groupImage->isHidden());

    b.c.mode = "mesh";
    b.c.name = "custom-gradient";
    panel->refreshControls();
    EXPECT_EQ(marks(panel->wsGradients), only(panel->wsGradients, 16));
    EXPECT_FALSE(panel->groupColormix->isHidden());
    EXPECT_TRUE(panel->btnRandomize->isEnabled());

    b.c.name = "not-a-preset";
    panel->refreshControls();
    EXPECT_EQ(marks(panel->wsGradients), only(panel->wsGradients, 16)) << "no match leaves the marks";
}

TEST_F(BackdropSwatchesTest, EverySwatchAndControlHasItsTooltip) {
    // The grids' children include the user's own swatches and the "more" buttons, so those need a
    // tooltip as well.
    for (CtrlWrappedStack* grid : {panel->wsGradients, panel->wsSolids})
        for (QWidget* w : grid->subviews()) EXPECT_FALSE(w->toolTip().isEmpty()) << w->property("tag").toInt();
    // The casts give the list one element type, which a braced list in a range loop needs.
    for (QWidget* w : {static_cast<QWidget*>(panel->btnGradFrom), static_cast<QWidget*>(panel->btnGradTo),
                       static_cast<QWidget*>(sw->btnCustomGradOk)})
        EXPECT_FALSE(w->toolTip().isEmpty());
}
