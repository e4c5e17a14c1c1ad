// The General pane, driven through its widgets in the hub's own preferences window: what a fresh
// installation shows, the colour and limit fields, the after-capture rules and what a change does in the
// running program.
#include "PrefsFixture.h"

#include "core/Settings.h"
#include "platform/ActivationPolicy.h"
#include "platform/Defaults.h"
#include "preferences/PrefViewController.h"
#include "ui/CtrlRadioImage.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>

#include "support/WaitFor.h"

namespace {

using prefstest::PrefsTest;

class PrefsGeneral : public PrefsTest {
protected:
    // Opens the window on this tab at every call, which some tests use for that effect alone and
    // ignore the result.
    PrefViewController& pane() { return *open("general").general(); }
};

TEST_F(PrefsGeneral, OpensOnGeneralShowingTheStoredValuesAndWritesEveryKeyItRead) {
    Settings& s = Settings::shared();
    // Set before the pane opens, because the checks below expect the Editor button to stand for
    // this value as well.
    s.setAreaCaptureMode(Choice::AreaCaptureMode::None);
    PrefViewController& p = pane();
    EXPECT_EQ(app->preferences().currentPane(), &p);
    EXPECT_TRUE(p.riTransparent->isChecked());
    EXPECT_FALSE(p.riSolid->isChecked() || p.riWallpaper->isChecked() || p.riTrimmed->isChecked());
    // The colour field and its label take turns: the label shows while another swatch is chosen,
    // the field once Solid is.
    EXPECT_FALSE(p.tfSolidColor->isVisible());
    EXPECT_TRUE(p.labelSolidColor->isVisible());
    EXPECT_EQ(p.tfSolidColor->text(), "#404448");
    EXPECT_TRUE(p.rbSaveFormatAuto->isChecked());
    EXPECT_FALSE(p.cbDownscale->isChecked());
    EXPECT_EQ(p.tfScrollingMax->text(), "20000");
    EXPECT_EQ(p.slScrollingSpeed->value(), 2);
    // Editor is shown for "none", the thumbnail choice waits for Preview.
    EXPECT_TRUE(p.rbAreaEditor->isChecked() && p.rbAreaEditor->isEnabled());
    EXPECT_FALSE(p.ddlThumbnailClosing->isEnabled());
    EXPECT_EQ(p.ddlThumbnailClosing->currentIndex(), 1);
    EXPECT_TRUE(p.cbAfterGrabShow->isChecked());
    EXPECT_FALSE(p.cbAfterGrabCopy->isChecked() || p.cbAfterGrabSave->isChecked());
    for (const char* key :
         {"windowShadow", "windowSolidColor", "saveFormat", "downscaleOnSave", "scrollingMax",
          "scrollingSpeed", "areaCaptureMode", "thumbnailClosing", "afterGrabShow"})
        EXPECT_TRUE(Defaults::standard().hasEntry(key)) << key;

    // A stored format the pane has no button for shows neither; choosing one overwrites it.
    s.setSaveFormat(Choice::SaveFormat::Jpeg);
    // Reads the changed format into the buttons; without it they would still show the earlier
    // choice.
    p.refresh();
    EXPECT_FALSE(p.rbSaveFormatAuto->isChecked() || p.rbSaveFormatPNG->isChecked());
    click(p.rbSaveFormatPNG);
    EXPECT_EQ(s.saveFormat(), Choice::SaveFormat::Png);
}

TEST_F(PrefsGeneral, SolidSwatchShowsTheColourFieldWhichTakesOnlySixHexDigits) {
    PrefViewController& p = pane();
    click(p.riSolid);
    EXPECT_EQ(Settings::shared().windowShadow(), "solid");
    EXPECT_TRUE(p.tfSolidColor->isVisible());
    EXPECT_FALSE(p.labelSolidColor->isVisible());
    // Blanks around the text are dropped, the leading # is accepted and the letters are raised: "
    // #ab12cd " is stored and shown as "#AB12CD".
    type(p.tfSolidColor, "  #ab12cd ");
    EXPECT_EQ(Settings::shared().windowSolidColor(), "#AB12CD");
    EXPECT_EQ(p.tfSolidColor->text(), "#AB12CD");
    EXPECT_EQ(p.riSolid->backgroundColor, QColor(0xAB, 0x12, 0xCD));
    // One value is a digit short, the other has the right length but letters outside A to F.
    // Neither may replace the stored colour, yet the typed text stays in the field for the user to
    // correct.
    for (const char* bad : {"12345", "GG0000"}) {
        type(p.tfSolidColor, bad);
        EXPECT_EQ(Settings::shared().windowSolidColor(), "#AB12CD") << bad;
        EXPECT_EQ(p.tfSolidColor->text(), bad);
    }
    click(p.riTrimmed);
    EXPECT_EQ(Settings::shared().windowShadow(), "trimmed");
    EXPECT_FALSE(p.tfSolidColor->isVisible());
}

TEST_F(PrefsGeneral, ScrollingLimitIsClampedAndAnUnconfirmedValueIsKeptWhenThePaneGoes) {
    PrefViewController& p = pane();
    // Input and the value it must end up as, with limits of 10 and 400000: the comma in "1,500" is
    // ignored, 5 is raised to 10, 999999 is cut to 400000, and an empty field counts as the
    // minimum.
    const struct {
        const char* typed;
        qint64 stored;
    } cases[] = {{"1,500", 1500}, {"5", 10}, {"999999", 400000}, {"", 10}};
    for (const auto& c : cases) {
        type(p.tfScrollingMax, c.typed);
        EXPECT_EQ(Settings::shared().scrollingMax(), c.stored) << c.typed;
        EXPECT_EQ(p.tfScrollingMax->text(), QString::number(c.stored)) << c.typed;
    }
    // The last case left 10 stored, so typing 10 below is a confirmed entry without a change.
    const qsizetype reports = settingEvents("scrollingMax");
    type(p.tfScrollingMax, "10");
    EXPECT_EQ(settingEvents("scrollingMax"), reports); // the same value again stores nothing

    // setText() doesn't send editingFinished, so nothing has been stored at this point. Only
    // leaving the pane can save the 3000.
    p.tfScrollingMax->setText("3000"); // typed, no Return
    app->preferences().selectTab("advanced");
    EXPECT_EQ(Settings::shared().scrollingMax(), 3000);
}

TEST_F(PrefsGeneral, OneAfterCaptureActionStaysOnAndShowGatesTheAreaChoice) {
    Settings& s = Settings::shared();
    PrefViewController& p = pane();
    click(p.cbAfterGrabShow); // Show off with Copy and Save off: Copy comes on
    EXPECT_FALSE(s.afterGrabShow());
    EXPECT_TRUE(s.afterGrabCopy());
    EXPECT_TRUE(p.cbAfterGrabCopy->isChecked());
    // With Show off, neither the editor nor the preview would appear, so the choice between them
    // is disabled.
    EXPECT_FALSE(p.rbAreaEditor->isEnabled() || p.rbAreaPreview->isEnabled());

    click(p.cbAfterGrabShow); // Show on again
    // Counted after the click above has made its own report. Show and Copy are now on and Save is
    // off, so the next click would leave only Show.
    const qsizetype showReports = settingEvents("afterGrabShow");
    click(p.cbAfterGrabCopy); // Copy off with Save off: Show is stored, and reported, again
    EXPECT_FALSE(s.afterGrabCopy());
    EXPECT_TRUE(s.afterGrabShow());
    EXPECT_EQ(settingEvents("afterGrabShow"), showReports + 1);

    click(p.rbAreaPreview);
    EXPECT_EQ(s.areaCaptureMode(), Choice::AreaCaptureMode::Preview);
    EXPECT_TRUE(p.ddlThumbnailClosing->isEnabled());
    p.ddlThumbnailClosing->setFocus();
    // The list stands on index 1, Manual; one step up gives Auto and the step down returns to
    // Manual.
    QTest::keyClick(p.ddlThumbnailClosing, Qt::Key_Up);
    EXPECT_EQ(s.thumbnailClosing(), Choice::ThumbnailClosing::Auto);
    QTest::keyClick(p.ddlThumbnailClosing, Qt::Key_Down);
    EXPECT_EQ(s.thumbnailClosing(), Choice::ThumbnailClosing::Manual);
    click(p.rbAreaEditor);
    EXPECT_EQ(s.areaCaptureMode(), Choice::AreaCaptureMode::Editor);
    EXPECT_FALSE(p.ddlThumbnailClosing->isEnabled());
}

// The next capture does what the pane says, and the next launch reads it.
TEST_F(PrefsGeneral, AfterCaptureChoiceIsUsedByTheNextCaptureAndSurvivesARestart) {
    PrefViewController& p = pane();
    // Copy has to be turned on before Show goes off. The other way round, Show would bring Copy on
    // by itself, and the click on Copy would then turn it off again and Show back on.
    click(p.cbAfterGrabCopy);
    click(p.cbAfterGrabShow);
    // Emptied so that an image left by an earlier copy can't satisfy the wait below.
    QGuiApplication::clipboard()->clear();
    QImage shot(30, 20, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::blue);
    // No after-capture actions are passed, so the capture has to take them from the stored
    // settings.
    app->capture().processCapture(CaptureMode::Fullscreen, QString("menu"), shot, std::nullopt);
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(WaitFor::clipboardHas("image/png")) << "the capture was not copied";

    // Written out to the file first, since the second Defaults object below is opened on the same
    // path and stands in for a fresh start of the program.
    ASSERT_TRUE(Defaults::standard().sync());
    Defaults nextLaunch(Defaults::standard().filePath(), 0);
    Settings again(nextLaunch);
    EXPECT_FALSE(again.afterGrabShow());
    EXPECT_TRUE(again.afterGrabCopy());
}

TEST_F(PrefsGeneral, SaveWithoutAFolderAsksForOne) {
    // A stored folder would make the question needless and the wait below would time out.
    Settings::shared().setDefaultFolderURL(std::nullopt);
    PrefViewController& p = pane();
    click(p.cbAfterGrabSave);
    EXPECT_TRUE(Settings::shared().afterGrabSave());
    QWidget* chooser = nullptr;
    // Spins until a visible file dialog turns up among the top-level widgets; it is told by its
    // class name.
    ASSERT_TRUE(spinUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QFileDialog") && w->isVisible()) chooser = w;
        return chooser != nullptr;
    })) << "no folder chooser";
    static_cast<QDialog*>(chooser)->reject();
    EXPECT_TRUE(Settings::shared().afterGrabSave()); // cancelling leaves Save on
}

TEST_F(PrefsGeneral, ClosingWithTheEditorHiddenMakesTheProgramAnAccessoryAgain) {
    // Opened with the editor hidden, the preferences window alone must make the program a regular
    // one.
    pane();
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::Regular);
    app->preferences().close();
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::Accessory);

    // The same round with the editor showing: closing the preferences must now leave the policy at
    // Regular, because a window of the program is still open.
    window->show();
    pane();
    app->preferences().close();
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::Regular);
    window->hide();
}

} // namespace
