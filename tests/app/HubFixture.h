#pragma once
// The application as the program has it: each HubTest builds its own App with its real editor window
// (createMainWindow()), as main() makes them at launch, and destroys it after the test. What stays
// between tests is the process-wide services': HubTest puts back the settings, the stored shortcuts and
// the activation policy; TelemetryWindow reads the events of the running test only.
#include "app/App.h"
#include "app/AppDelegate.h"
#include "app/AppLogic.h"
#include "app/AppMenu.h"
#include "app/CaptureCommands.h"
#include "app/DeepLink.h"
#include "app/DeepLinkHandler.h"
#include "app/HotkeyManager.h"
#include "app/ImageCommands.h"
#include "app/OcrCommands.h"
#include "app/StatusMenu.h"
#include "app/ToolIcons.h"
#include "capture/Capturer.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "editor/EditorSession.h"
#include "editor/MainWindowController.h"
#include "platform/ActivationPolicy.h"
#include "ui/AlertBox.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include "support/SpinUntil.h"

#include <QApplication>
#include <QLabel>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace hubtest {

// Telemetry of the running test only: a marker event starts it (and ends any run of error reports an
// earlier test left, so that none of this test's is dropped as a flood); the queue is read from the
// marker on by the local event counter.
class TelemetryWindow {
public:
    TelemetryWindow() { restart(); }
    void restart() {
        since_ = Settings::shared().getInt("localEventCounter", 0);
        Telemetry::shared().event("appTestStart");
    }
    QVariantList all() const {
        QVariantList out;
        for (const QVariant& v : Telemetry::shared().queueSnapshot())
            if (v.toMap().value("lec").toLongLong() > since_) out << v;
        return out;
    }
    QList<QVariantMap> events(const QString& type) const {
        QList<QVariantMap> out;
        for (const QVariant& v : all())
            if (v.toMap().value("type").toString() == type) out << v.toMap();
        return out;
    }
    std::optional<QVariantMap> last(const QString& type) const {
        const QList<QVariantMap> found = events(type);
        if (found.isEmpty()) return std::nullopt;
        return found.last();
    }
    QStringList types() const {
        QStringList out;
        for (const QVariant& v : all())
            out << v.toMap().value("type").toString();
        return out;
    }
    qsizetype count(const QString& type) const { return events(type).size(); }
    bool oopsed(const QString& message) const {
        for (const QVariantMap& e : events("oops"))
            if (e.value("message").toString() == message) return true;
        return false;
    }

private:
    qint64 since_ = 0;
};

// Settings put back through their setters, newest first, when it goes.
class SettingsRestore {
public:
    SettingsRestore() {
        keep(&Settings::afterGrabShow, &Settings::setAfterGrabShow);
        keep(&Settings::afterGrabCopy, &Settings::setAfterGrabCopy);
        keep(&Settings::afterGrabSave, &Settings::setAfterGrabSave);
        keep(&Settings::areaCaptureMode, &Settings::setAreaCaptureMode);
        keep(&Settings::areaCustomGrabber, &Settings::setAreaCustomGrabber);
        keep(&Settings::captureCursor, &Settings::setCaptureCursor);
        keep(&Settings::scrollingManualEnabled, &Settings::setScrollingManualEnabled);
        keep(&Settings::realPixels, &Settings::setRealPixels);
        keep(&Settings::altZoomDirection, &Settings::setAltZoomDirection);
        keep(&Settings::snappingMode, &Settings::setSnappingMode);
        keep(&Settings::uploadMode, &Settings::setUploadMode);
        keep(&Settings::libEnabled, &Settings::setLibEnabled);
        keep(&Settings::libLimit, &Settings::setLibLimit);
        keep(&Settings::libQLCurtain, &Settings::setLibQLCurtain);
        keep(&Settings::notificationType, &Settings::setNotificationType);
        keep(&Settings::cmdQAction, &Settings::setCmdQAction);
        keep(&Settings::everHidMainWindow, &Settings::setEverHidMainWindow);
        keep(&Settings::activeAppVersion, &Settings::setActiveAppVersion);
        keep(&Settings::defaultFolder, &Settings::setDefaultFolder);
        keep(&Settings::defaultFolderURL, &Settings::setDefaultFolderURL);
        keepString("webServiceBaseURL");
    }
    ~SettingsRestore() {
        for (auto it = undo_.rbegin(); it != undo_.rend(); ++it)
            (*it)();
    }
    SettingsRestore(const SettingsRestore&) = delete;
    SettingsRestore& operator=(const SettingsRestore&) = delete;

    template <typename T, typename A> void keep(T (Settings::*get)(), void (Settings::*set)(A)) {
        std::decay_t<T> was = (Settings::shared().*get)();
        undo_.push_back([set, was] { (Settings::shared().*set)(was); });
    }
    void keepString(const QString& key) {
        const QString was = Settings::shared().getString(key, QString());
        undo_.push_back([key, was] { Settings::shared().setString(was, key); });
    }
    // The upload token lives in the keyring: kept only by the tests that change it.
    void keepToken() { keep(&Settings::token, &Settings::setToken); }

private:
    std::vector<std::function<void()>> undo_;
};

// The hotkeys' shortcuts as stored, put back when it goes (after the test has let its grabs go).
class HotkeysRestore {
public:
    HotkeysRestore() {
        for (const Hotkeys::Name& name : HotkeyName::all()) {
            const QString key = Hotkeys::storageKey(name.name);
            kept_.push_back({key, storage().object(key)});
        }
    }
    ~HotkeysRestore() {
        for (const Kept& k : kept_) {
            if (k.value.isValid())
                storage().setObject(k.value, k.key);
            else
                storage().removeObject(k.key);
        }
    }
    HotkeysRestore(const HotkeysRestore&) = delete;
    HotkeysRestore& operator=(const HotkeysRestore&) = delete;

private:
    struct Kept {
        QString key;
        QVariant value; // invalid: no entry, the default shortcut
    };
    static Defaults& storage() { return Defaults::standard(); }
    std::vector<Kept> kept_;
};

// The hub's document as the hub makes it: no screenshot, nothing on it, no history.
inline void clearDocument(Document& doc) {
    doc.reset(QImage(1, 1, QImage::Format_ARGB32_Premultiplied), false);
    {
        std::lock_guard<std::mutex> lock(doc.lockImageData);
        doc.imgSource.reset();
        doc.imgPrecompiled.reset();
        doc.pixels = nullptr;
        doc.bytesPerRow = 0;
    }
    doc.screenshotDate.reset();
    doc.metadata.clear();
    doc.openedURL.clear();
    doc.origin = Screenshot{};
    doc.crop = doc.source = doc.original = Rect(0, 0, 100, 100);
    doc.undo.clear();
}

// Closes alert boxes left on screen (a test that failed before its answer came).
inline void closeAlerts() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<AlertBox*>(w); box && box->isVisible()) box->reject();
}

// True in the copy of the test binary that runAlone() started.
inline bool runningAlone() {
    return qEnvironmentVariableIsSet("GLIMRA_TEST_ALONE");
}
// Runs one test in a fresh copy of this binary (for what the program reads once a run); its exit code.
inline int runAlone(const QString& fullName) {
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GLIMRA_TEST_ALONE", "1");
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::ForwardedChannels);
    copy.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + fullName});
    if (!copy.waitForFinished(60000)) {
        copy.kill();
        copy.waitForFinished();
        return -1;
    }
    return copy.exitStatus() == QProcess::NormalExit ? copy.exitCode() : -2;
}

// A test of the hub: an App of its own with its real window, hidden at the start; the App goes after the
// test with its capture record, and the settings are as they were.
class HubTest : public testing::Test {
protected:
    void SetUp() override {
        policy_ = ActivationPolicy::current();
        app = std::make_unique<App>(services());
        appl = &app->logic();
        // The hub's launch event; the test's window of events starts after it.
        for (const QVariant& v : telemetry.all())
            if (v.toMap().value("type").toString() == "launch") launch = v.toMap();
        telemetry.restart();
        ToolIcons::registerAll();
        window = appl->createMainWindow();
        ASSERT_TRUE(window);
        ASSERT_EQ(appl->mainWindow(), window);
        session = appl->session();
        ASSERT_TRUE(session);
        Notifier::shared().hideNow();
        window->hide();
    }
    void TearDown() override {
        if (app) {
            // The activation's last steps run a moment after it: let them end before the window goes.
            spinFor(60);
            closeAlerts();
            Notifier::shared().hideNow();
            app.reset();
        }
        appl = nullptr;
        window = nullptr;
        session = nullptr;
        ActivationPolicy::set(policy_);
    }
    // What the test's App is given; a fixture that needs a part from outside the app room hands it in.
    virtual App::Services services() { return {}; }

    Document& doc() { return appl->document(); }
    QList<QVariantMap> events(const QString& type) const { return telemetry.events(type); }

    SettingsRestore settings;
    HotkeysRestore hotkeys;
    TelemetryWindow telemetry;
    // Owns the providers a test installs: they go with the test.
    QObject hooks;
    std::unique_ptr<App> app;
    AppLogic* appl = nullptr;
    MainWindowController* window = nullptr;
    EditorSession* session = nullptr;
    // The launch event the test's App sent when it was made.
    std::optional<QVariantMap> launch;

private:
    ActivationPolicy::Policy policy_{};
};

// A glimra:// link handled as the running program handles one that arrives.
inline void openLink(App& app, const QString& link) {
    const DeepLinkParse parsed = DeepLink::parse(link);
    ASSERT_EQ(parsed.outcome, DeepLinkParse::Outcome::Parsed) << link.toStdString();
    const DeepLink& l = *parsed.link;
    app.deepLinks().handleURLCommand(l.url, l.host, l.path, l.command, l.value, l.params);
}

// The title of the notice on screen; empty when none shows.
inline QString noticeTitle() {
    if (Notifier::shared().state() == "hidden" || !Notifier::shared().view()) return {};
    return Notifier::shared().view()->header()->text();
}

} // namespace hubtest
