// The Advanced and Hotkeys panes in the hub's own preferences window: what they show, what each switch
// stores, and the switches that act at once.
#include "PrefsFixture.h"

#include "core/Secrets.h"
#include "core/Settings.h"
#include "editor/ViewController.h"
#include "platform/Defaults.h"
#include "platform/ShortcutRecorder.h"
#include "platform/TextRecognizer.h"
#include "preferences/OcrLanguages.h"
#include "preferences/PrefAdvancedViewController.h"
#include "preferences/PrefHotkeyViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

#include "support/WaitFor.h"

namespace {

using prefstest::PrefsTest;

// Plain checks of the lookup functions, with no window opened. The four data names yield four
// codes in the order of the table, not of the argument: "eng" is given last, yet "en-US" comes out
// first.
TEST(OcrLanguageList, InstalledDataDecidesAndLabelsMapBothWays) {
    EXPECT_EQ(OcrLanguages::table().size(), 31);
    EXPECT_EQ(OcrLanguages::supported({"chi_sim", "chi_tra", "deu", "eng"}),
              (QStringList{"en-US", "zh-Hans", "de-DE", "yue-Hans"}));
    EXPECT_EQ(OcrLanguages::label("de-DE"), "German");
    // A code or label the table doesn't know comes back unchanged, here and in the reverse lookup
    // below, so neither direction returns an empty string for "xx-XX".
    EXPECT_EQ(OcrLanguages::label("xx-XX"), "xx-XX");
    EXPECT_EQ(OcrLanguages::code("Chinese (Cantonese)"), "yue-Hans");
    EXPECT_EQ(OcrLanguages::code("xx-XX"), "xx-XX");
}

class PrefsAdvanced : public PrefsTest {
protected:
    // Each call opens the window again through the program's own path, so a test takes the
    // reference once and keeps it. The pointer is dereferenced unchecked: the pane must exist by
    // the time open() returns.
    PrefAdvancedViewController& pane() { return *open("advanced").advanced(); }
};

TEST_F(PrefsAdvanced, ShowsTheStoredValuesAndEachBoxStoresItsKey) {
    PrefAdvancedViewController& p = pane();
    EXPECT_EQ(p.ddlPrimaryOCR->currentText(), "English+");
    EXPECT_TRUE(p.cbLargerWindow->isChecked() && p.cbEscCopy->isChecked() && p.cbTelemetry->isChecked());
    for (QCheckBox* b : {p.cbRemoveBreaksOCR, p.cbAlwaysOnTop, p.cbReverseScroll, p.cbReverseAutoscroll,
                         p.cbEscSave, p.cbHideMenubar, p.cbHideSplash})
        EXPECT_FALSE(b->isChecked()) << b->text().toStdString();
    EXPECT_EQ(p.ddlNotificationType->currentIndex(), 0);
    // These keys must have an entry as soon as the pane is up, although the test has not changed a
    // setting yet.
    for (const char* key :
         {"primaryOCRLang", "alwaysOnTop", "copyOnEsc", "showMenubarIcon", "showIntro", "notificationType"})
        EXPECT_TRUE(Defaults::standard().hasEntry(key)) << key;

    Settings& s = Settings::shared();
    const struct {
        QCheckBox* box;
        const char* key;
        // Answers in the sense of the box, not of the raw value: true means the setting matches a
        // checked box. That lets one loop test booleans and the inverted integer showIntro alike.
        std::function<bool()> stored;
    } boxes[] = {
        {p.cbRemoveBreaksOCR, "ocrRemoveBreaks", [&] { return s.ocrRemoveBreaks(); }},
        {p.cbReverseScroll, "altZoomDirection", [&] { return s.altZoomDirection(); }},
        {p.cbReverseAutoscroll, "scrollingReverseAutoscroll", [&] { return s.scrollingReverseAutoscroll(); }},
        {p.cbLargerWindow, "preferLargeWindow", [&] { return s.preferLargeWindow(); }},
        {p.cbEscCopy, "copyOnEsc", [&] { return s.copyOnEsc(); }},
        // Integers: checking the box writes 0.
        {p.cbHideSplash, "showIntro", [&] { return s.showIntro() == 0; }},
    };
    // Works from whatever state the box is in. cbLargerWindow starts checked, so was is true and
    // one click must store false; cbReverseScroll starts unchecked and must store true. Reports
    // are compared with the count before the click, because earlier ones stay in the telemetry.
    for (const auto& b : boxes) {
        const bool was = b.box->isChecked();
        const qsizetype reports = settingEvents(b.key);
        click(b.box);
        EXPECT_EQ(b.stored(), !was) << b.key;
        EXPECT_EQ(settingEvents(b.key), reports + 1) << b.key;
    }
    // A value the menu has no item of its own for shows the last item.
    s.setNotificationType(Choice::NotificationType::None);
    // The setting was changed behind the pane's back, so the widgets have to be read in again
    // before the index means anything.
    p.refresh();
    EXPECT_EQ(p.ddlNotificationType->currentIndex(), 2);
    p.ddlNotificationType->setFocus();
    // One step up from index 2 selects index 1, which must store System.
    QTest::keyClick(p.ddlNotificationType, Qt::Key_Up);
    EXPECT_EQ(s.notificationType(), Choice::NotificationType::System);
}

TEST_F(PrefsAdvanced, ALanguageChoiceWarmsTheRecogniserAndSaveOnEscapeAsksForAMissingFolder) {
    PrefAdvancedViewController& p = pane();
    // The languages whose data is installed here, in the table's order.
    QStringList shown;
    // Collects the visible labels, to be compared in content and order with what the table gives
    // for the data found on this machine.
    for (int i = 0; i < p.ddlPrimaryOCR->count(); ++i)
        shown << p.ddlPrimaryOCR->itemText(i);
    QStringList expected;
    for (const QString& code : OcrLanguages::supported(TextRecognizer::installedLanguages()))
        expected << OcrLanguages::label(code);
    EXPECT_EQ(shown, expected);
    // The key press below moves from the first item to the second, so a machine with a single
    // language can't run the rest.
    ASSERT_GE(shown.size(), 2) << "the machine has one recognition language only";
    p.ddlPrimaryOCR->setFocus();
    QTest::keyClick(p.ddlPrimaryOCR, Qt::Key_Down);
    EXPECT_EQ(Settings::shared().primaryOCRLang(), OcrLanguages::code(shown[1]));
    // Checked without spinning the event loop: the warm-up must already be marked as running when
    // the key press returns. Its telemetry event is only expected after the background work has
    // ended.
    EXPECT_TRUE(appl->ocrWarmingUp());
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    ASSERT_TRUE(spinUntil([&] { return !telemetry.events("ocr:warmup").isEmpty(); }));

    // With no default folder stored, turning on save-on-Escape has to ask for one.
    Settings::shared().setDefaultFolderURL(std::nullopt);
    click(p.cbEscSave);
    EXPECT_TRUE(Settings::shared().saveOnEsc());
    QDialog* chooser = nullptr;
    // The chooser is found by class name among the top-level widgets, since the pane hands out no
    // pointer to it. The loop spins because the dialog may appear after click() has returned.
    ASSERT_TRUE(spinUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QFileDialog") && w->isVisible()) chooser = static_cast<QDialog*>(w);
        return chooser != nullptr;
    })) << "no folder chooser";
    // Cancelling must leave the box checked; otherwise the next click would turn saving on instead
    // of off and the check after it would fail.
    chooser->reject();
    click(p.cbEscSave); // turning it off never asks
    EXPECT_FALSE(Settings::shared().saveOnEsc());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->inherits("QFileDialog") && w->isVisible());
}

TEST_F(PrefsAdvanced, HidingTheTrayIconAndKeepingTheEditorOnTopActAtOnce) {
    // Makes sure there is a tray icon to hide. Hiding must keep the object and only make it
    // invisible, which is why the pointer is asserted before its visibility is read.
    app->statusMenu().setupStatusItem();
    PrefAdvancedViewController& p = pane();
    click(p.cbHideMenubar);
    EXPECT_EQ(Settings::shared().showMenubarIcon(), 0);
    ASSERT_TRUE(app->statusMenu().trayIcon());
    EXPECT_FALSE(app->statusMenu().trayIcon()->isVisible());
    click(p.cbHideMenubar);
    EXPECT_EQ(Settings::shared().showMenubarIcon(), 1);

    // The window has to be visible before the flag changes: Qt hides a widget when its window
    // flags are set, so the isVisible() check below proves that it was shown again.
    window->show();
    click(p.cbAlwaysOnTop);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->isVisible());
    click(p.cbAlwaysOnTop);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    window->hide();
}

TEST_F(PrefsAdvanced, DeepLinkPermissionLivesInTheSecureSettingsWithOneReport) {
    PrefAdvancedViewController& p = pane();
    // The secure settings load in the background; the starting value is read only once they are
    // there.
    ASSERT_TRUE(spinUntil([] { return Secrets::shared().isLoaded(); }));
    const bool was = Secrets::shared().getBool(Secrets::keyAllowDeeplinks, false);
    p.refresh();
    ASSERT_TRUE(spinUntil([&] { return p.cbDeeplinks->isChecked() == was; }));
    // Remembers how many events exist, so that mid() leaves only those caused by the click.
    // Comparing the whole remainder with a one-item list also rules out a second report.
    const QStringList before = telemetry.types();
    click(p.cbDeeplinks);
    ASSERT_TRUE(Secrets::shared().waitForWrites(10000));
    // The fallback is the opposite of the expected value, so a missing key fails the check instead
    // of passing by its default. The last check does the same with !was.
    EXPECT_EQ(Secrets::shared().getBool(Secrets::keyAllowDeeplinks, was), !was);
    EXPECT_EQ(telemetry.types().mid(before.size()), QStringList{"setting-allowDeeplinks"});
    // The second click also puts the stored permission back to what the test found.
    click(p.cbDeeplinks);
    ASSERT_TRUE(Secrets::shared().waitForWrites(10000));
    EXPECT_EQ(Secrets::shared().getBool(Secrets::keyAllowDeeplinks, !was), was);
}

TEST_F(PrefsAdvanced, HotkeysPaneMarksTheVisitQuietlyAndHasRecordersForEightNames) {
    // Cleared first, so the flag found true below can only come from opening the pane.
    Settings::shared().setEverVisitedHotkeys(false);
    const qsizetype events = telemetry.all().size();
    PrefHotkeyViewController& p = *open("hotkeys").hotkeysPane();
    EXPECT_TRUE(Settings::shared().everVisitedHotkeys());
    // Leaves the pane and returns to it, to show that a second visit changes nothing and sends no
    // event: the total may rise by one only, for the opening itself.
    app->preferences().selectTab("general");
    app->preferences().selectTab("hotkeys");
    EXPECT_TRUE(Settings::shared().everVisitedHotkeys());
    // Opening the window reports "preferences" once per opening, and the visit nothing.
    EXPECT_EQ(telemetry.all().size(), events + 1);
    for (const char* name :
         {"fullscreen", "area", "repeatArea", "window", "anyWindow", "scrolling", "reopen", "ocr"})
        EXPECT_TRUE(p.recorder(name)) << name;
    // Names without a recorder in this pane must give null.
    EXPECT_FALSE(p.recorder("loadClipboard") || p.recorder("library"));
    EXPECT_EQ(p.recorder("fullscreen")->text(), "Ctrl+Shift+1");
    EXPECT_FALSE(p.vSectionReassignButton->isVisible());
    EXPECT_TRUE(p.vSectionReassignSteps->isVisible());
}

TEST_F(PrefsAdvanced, WelcomeScreenShortcutButtonOpensTheHotkeysPane) {
    QPushButton* button = window->viewController->btnSetupHotkeys;
    window->show();
    button->show(); // as a fresh installation shows it
    click(button);
    // The button takes itself away once used, even though the test had forced it to show.
    EXPECT_FALSE(button->isVisible());
    QWidget* prefs = appl->preferencesWindow();
    ASSERT_TRUE(prefs && prefs->isVisible());
    EXPECT_EQ(app->preferences().currentPane(), app->preferences().hotkeysPane());
    // The opening must be reported with the button as its origin, which tells it apart from other
    // ways into the window.
    EXPECT_EQ(telemetry.last("preferences")->value("method").toString(), "welcome:button");
    window->hide();
}

} // namespace
