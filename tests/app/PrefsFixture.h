/*
 * Supplies the base class on which the pane tests build: it registers settings to be kept, opens
 * the window on a named tab and drives widgets with synthetic Qt events. A derived fixture wraps
 * open() in a pane() of its own; the test then clicks or types and reads the outcome from the
 * settings, the stored defaults or the telemetry counts. The settings are registered in SetUp,
 * before a test body can change them, and the window is closed before the base class tears down.
 */
#pragma once
// The hub's own preferences window, opened as the program opens it, with the settings its panes change
// put back after each test.
#include "HubFixture.h"

#include "preferences/PrefWindowController.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

namespace prefstest {

class PrefsTest : public hubtest::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        // Each call pairs a getter with its setter, so the value found now can be written back
        // later. A setting that a new pane test changes needs such a pair too, unless it is kept
        // elsewhere.
        settings.keep(&Settings::windowShadow, &Settings::setWindowShadow);
        settings.keep(&Settings::windowSolidColor, &Settings::setWindowSolidColor);
        settings.keep(&Settings::saveFormat, &Settings::setSaveFormat);
        settings.keep(&Settings::downscaleOnSave, &Settings::setDownscaleOnSave);
        settings.keep(&Settings::scrollingMax, &Settings::setScrollingMax);
        settings.keep(&Settings::scrollingSpeed, &Settings::setScrollingSpeed);
        settings.keep(&Settings::thumbnailClosing, &Settings::setThumbnailClosing);
        settings.keep(&Settings::alwaysOnTop, &Settings::setAlwaysOnTop);
        settings.keep(&Settings::preferLargeWindow, &Settings::setPreferLargeWindow);
        settings.keep(&Settings::copyOnEsc, &Settings::setCopyOnEsc);
        settings.keep(&Settings::saveOnEsc, &Settings::setSaveOnEsc);
        settings.keep(&Settings::allowTelemetry, &Settings::setAllowTelemetry);
        settings.keep(&Settings::showMenubarIcon, &Settings::setShowMenubarIcon);
        settings.keep(&Settings::showIntro, &Settings::setShowIntro);
        settings.keep(&Settings::primaryOCRLang, &Settings::setPrimaryOCRLang);
        settings.keep(&Settings::ocrRemoveBreaks, &Settings::setOcrRemoveBreaks);
        settings.keep(&Settings::scrollingReverseAutoscroll, &Settings::setScrollingReverseAutoscroll);
        settings.keep(&Settings::everVisitedHotkeys, &Settings::setEverVisitedHotkeys);
        settings.keep(&Settings::uploadS3Bucket, &Settings::setUploadS3Bucket);
        settings.keep(&Settings::uploadS3Region, &Settings::setUploadS3Region);
        settings.keep(&Settings::uploadS3Endpoint, &Settings::setUploadS3Endpoint);
        settings.keep(&Settings::uploadS3Prefix, &Settings::setUploadS3Prefix);
        settings.keep(&Settings::uploadS3SharingMode, &Settings::setUploadS3SharingMode);
        settings.keep(&Settings::uploadS3PresignExpiration, &Settings::setUploadS3PresignExpiration);
        settings.keep(&Settings::uploadS3PublicUrl, &Settings::setUploadS3PublicUrl);
    }
    void TearDown() override {
        // Closed first, while the program object still exists. The null check covers a test that
        // ends without one.
        if (app) app->preferences().close();
        HubTest::TearDown();
    }
    // Returns the window's controller rather than a pane; the caller picks the pane that belongs
    // to the tab it named.
    PrefWindowController& open(const QString& tab) {
        app->delegate().openPreferences(tab);
        return app->preferences();
    }

    // Press and release are delivered within the call, so directly connected slots have run when
    // it returns and tests can read a setting on the next line.
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Typed into the field and confirmed with Return, as the user does.
    static void type(QLineEdit* field, const QString& text) {
        // Selecting and deleting first means that an empty text really leaves the field empty. Key
        // events, unlike setText(), count as the user's editing.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // "setting-<key>" events of this test.
    qsizetype settingEvents(const QString& key) const { return telemetry.count("setting-" + key); }
};

} // namespace prefstest
