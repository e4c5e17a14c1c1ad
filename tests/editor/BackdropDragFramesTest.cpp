// A slider drag keeps what it can from one step to the next (the shadow's mask, the strips): every frame
// the editor shows during the drag must equal the frame a fresh editor draws for the same record.
#include "editor/EditorWindowFixture.h"

#include "document/Encode.h"
#include "editor/BackdropViewController.h"
#include "ui/CtrlFineSlider.h"


namespace {

const QJsonObject kGradient{{"mode", "gradient"},       {"colors", "2050C0,C03070,F0C040"},
                            {"stops", "0,0.5,1"},       {"gradType", "linear"},
                            {"gradStart", "0.0,1.0"},   {"gradEnd", "1.0,0.0"},
                            {"padding", 40},            {"shadowIntensity", 0.5},
                            {"innerRadius", 10},        {"inset", -1}};

class BackdropDragFramesTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        stored_ = Settings::shared().bdrConfig();
        Settings::shared().setBdrConfig(encode(kGradient));
        load(500, 320);
        ASSERT_EQ(doc.backdrop.switchOn("test"), Backdrop::SwitchOn::SwitchedOn);
        QApplication::processEvents();
        panel = win->viewController->backdropViewController;
    }
    void TearDown() override {
        Settings::shared().setBdrConfig(stored_);
        EditorWindowTest::TearDown();
    }

    // What a new editor window shows for the record, drawn from nothing.
    // The grain is drawn once per backdrop from a seed of its own: the fresh one takes this one's.
    QImage fromScratch(const QString& record, int w, int h) {
        Settings::shared().setBdrConfig(record);
        ManualTimerSource fresh;
        Document d;
        auto other = std::make_unique<MainWindowController>(d);
        useClock(other->session(), fresh);
        other->resize(1000, 700);
        other->show();
        QApplication::processEvents();
        d.backdrop.lnoise->setBackgroundPattern(doc.backdrop.lnoise->backgroundPattern());
        d.backdrop.shadowDither = doc.backdrop.shadowDither;
        EXPECT_TRUE(loadScreenshot(*other, fixtureImage(w, h)));
        QApplication::processEvents();
        EXPECT_EQ(d.backdrop.switchOn("test"), Backdrop::SwitchOn::SwitchedOn);
        QApplication::processEvents();
        return other->viewController->shotView->grab().toImage();
    }

    BackdropViewController* panel = nullptr;

private:
    QString stored_;
};

} // namespace

TEST_F(BackdropDragFramesTest, EveryStepOfADragShowsWhatAFreshEditorDraws) {
    struct Step {
        CtrlFineSlider* slider;
        double v;
    };
    // Padding through the range where the shadow grows with the frame and past it, then the shadow and
    // the radii, each starting from the previous step's state. (The inset is left out: switching on
    // starts it automatic, so a fresh editor cannot show a stored one.)
    const Step steps[] = {{panel->sliderPadding, 9},  {panel->sliderPadding, 12},    {panel->sliderPadding, 16},
                          {panel->sliderPadding, 15}, {panel->sliderShadow, 14},     {panel->sliderShadow, 6},
                          {panel->sliderInnerRadius, 9}, {panel->sliderOuterRadius, 6}, {panel->sliderPadding, 10}};
    for (const Step& s : steps) {
        s.slider->setSliderDown(true);
        s.slider->setSliderPosition(int(std::lround(s.v * CtrlFineSlider::kSteps)));
        QApplication::processEvents();
        const QImage during = view->grab().toImage();
        s.slider->setSliderDown(false);
        QJsonObject now = doc.backdrop.c.toJson();
        now["isOn"] = 0; // the fresh editor switches it on
        const QString record = encode(now);
        SCOPED_TRACE(record.toStdString());
        const QImage fresh = fromScratch(record, 500, 320);
        ASSERT_EQ(during.size(), fresh.size());
        EXPECT_TRUE(during == fresh) << "the drag's frame differs from a fresh render";
    }
}
