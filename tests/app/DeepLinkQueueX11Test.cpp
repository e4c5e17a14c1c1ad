// glimra:// links that pile up: capture links behind the permission question start one capture and the
// rest are refused with a notice; repeated "load/file" links share one dialog; a link naming an escaped
// home folder never reaches the stored telemetry queue.
#include "HubFixture.h"

#include "app/CaptureCommands.h"
#include "app/DeepLink.h"
#include "app/DeepLinkHandler.h"
#include "capture/RegionSelector.h"
#include "core/Secrets.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "platform/Defaults.h"
#include "platform/WindowServer.h"
#include "ui/AlertBox.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include "support/FakeDesktop.h"
#include "support/SpinUntil.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>

#include <type_traits>

namespace {

using hubtest::noticeTitle;

QString noticeMessage() {
    return Notifier::shared().view() ? Notifier::shared().view()->message()->text() : QString();
}

template <class W> QList<W*> visible() {
    QList<W*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<W*>(w); t && t->isVisible()) out << t;
    return out;
}

// Presses a key through the X server into the window that has the focus; returns at once, since the
// window may be running its own loop.
void pressKey(const QString& key) {
    QProcess::startDetached("xdotool", {"key", "--clearmodifiers", key});
}

// Acts once a window of type W is on screen and ready: presses a key, or clicks the alert's first button
// (a click needs no focus). Alerts and dialogs run their own loop, so the watch runs from a timer, inside it.
template <class W> class WhenShown : public QObject {
public:
    explicit WhenShown(QString key) : key_(std::move(key)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const QList<W*> shown = visible<W>();
            if (shown.isEmpty()) return;
            W* w = shown.first();
            if constexpr (std::is_same_v<W, AlertBox>) {
                QPushButton* ok = w->button(0);
                if (!ok || !ok->isVisible() || !w->windowHandle() || !w->windowHandle()->isExposed()) return;
                const QPoint at = ok->mapToGlobal(ok->rect().center());
                timer_.stop();
                most = int(shown.size());
                QProcess::startDetached("xdotool", {"mousemove", "--sync", QString::number(at.x()),
                                                    QString::number(at.y()), "click", "1"});
            } else {
                if (!w->windowHandle() || !w->windowHandle()->isExposed()) return;
                // Exposed and given a moment to take the keyboard.
                if (++exposedTicks_ < 5) return;
                timer_.stop();
                most = int(shown.size());
                pressKey(key_);
            }
        });
        timer_.start();
    }
    int most = 0; // windows of the kind on screen when it acted
    bool acted() const { return !timer_.isActive(); }

private:
    QString key_;
    QTimer timer_;
    int exposedTicks_ = 0;
};

// Every notice shown while it lives, as "title: message" (a notice hides itself after a few seconds, maybe
// before the test looks).
class NoticeLog : public QObject {
public:
    NoticeLog() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const QString title = noticeTitle();
            if (title.isEmpty()) return;
            const QString notice = title + ": " + noticeMessage();
            if (seen.isEmpty() || seen.last() != notice) seen << notice;
        });
        timer_.start();
    }
    QStringList seen;

private:
    QTimer timer_;
};

class DeepLinkQueueX11 : public hubtest::HubTest {
protected:
    void open(const QString& link) { hubtest::openLink(*app, link); }

protected:
    void SetUp() override {
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        HubTest::SetUp();
        settings.keepToken();
        // The keyring outlives each test: start every one without the permission.
        Secrets::shared().setBool(false, Secrets::keyAllowDeeplinks);
        Secrets::shared().waitForWrites();
    }
    void TearDown() override {
        if (!appl) return;
        closeRegionSelector();
        spinUntil([this] { return !app->capture().captureRunning(); }, 3000);
        Secrets::shared().setBool(false, Secrets::keyAllowDeeplinks);
        Secrets::shared().waitForWrites();
        HubTest::TearDown();
    }
};

} // namespace

TEST_F(DeepLinkQueueX11, ScrollingLinksBehindTheQuestionStartOneSelectorAndTheRestAreRefused) {
    FakeDesktop desktop;
    auto installed = PlatformBackends::install(desktop.backends());
    Settings::shared().setEverScrollingCapture(true);
    Settings::shared().setScrollingCustomGrabber(true);
    NoticeLog notices;
    WhenShown<AlertBox> ok("");
    for (int i = 0; i < 5; ++i)
        open("glimra://grab/scrolling");
    ASSERT_TRUE(spinUntil([&] { return ok.acted() && visible<AlertBox>().isEmpty(); }, 8000));
    EXPECT_EQ(ok.most, 1) << "one question for the five links";
    ASSERT_TRUE(spinUntil([&] { return !notices.seen.filter("Capture Not Started").isEmpty(); }, 5000))
        << "no notice";
    EXPECT_EQ(notices.seen.filter("Capture Not Started"), QStringList{"Capture Not Started: A capture is running: 4 grab/scrolling not run"})
        << notices.seen.join(" | ").toStdString();
    ASSERT_TRUE(spinUntil([] { return !visible<RegionSelector>().isEmpty(); }, 5000));
    // Escape ends the one capture: nothing is left on screen.
    WhenShown<RegionSelector> escape("Escape");
    ASSERT_TRUE(spinUntil([&] { return escape.acted(); }, 5000));
    EXPECT_EQ(escape.most, 1);
    EXPECT_TRUE(spinUntil([] { return visible<RegionSelector>().isEmpty(); }, 5000))
        << visible<RegionSelector>().size() << " selectors still open";
}

TEST_F(DeepLinkQueueX11, ScrollingLinksWhileItsIntroductionIsOpenAreRefused) {
    FakeDesktop desktop;
    auto installed = PlatformBackends::install(desktop.backends());
    Secrets::shared().setBool(true, Secrets::keyAllowDeeplinks);
    Secrets::shared().waitForWrites();
    Settings::shared().setEverScrollingCapture(false);
    Settings::shared().setScrollingCustomGrabber(true);
    NoticeLog notices;
    WhenShown<AlertBox> ok("");
    for (int i = 0; i < 5; ++i)
        open("glimra://grab/scrolling");
    ASSERT_TRUE(spinUntil([&] { return ok.acted() && visible<AlertBox>().isEmpty(); }, 8000));
    ASSERT_TRUE(spinUntil([] { return !visible<RegionSelector>().isEmpty(); }, 5000));
    // Each link after the first is told as it comes.
    EXPECT_FALSE(notices.seen.isEmpty());
    for (const QString& notice : notices.seen)
        EXPECT_EQ(notice, "Capture Not Started: A capture is running: grab/scrolling not run");
    WhenShown<RegionSelector> escape("Escape");
    ASSERT_TRUE(spinUntil([&] { return escape.acted(); }, 5000));
    EXPECT_EQ(escape.most, 1);
    EXPECT_TRUE(spinUntil(
        [this] { return visible<RegionSelector>().isEmpty() && !app->capture().captureRunning(); }, 5000))
        << visible<RegionSelector>().size() << " selectors still open";
}

TEST_F(DeepLinkQueueX11, CaptureLinksSentWhileTheQuestionIsOpenRunOneCaptureAndTellAboutTheOthers) {
    FakeDesktop desktop;
    desktop.picture.fill(QColor(10, 200, 10));
    auto installed = PlatformBackends::install(desktop.backends());
    // Two more links while the question is on screen; once the three have come in, Ok.
    QTimer more;
    more.setInterval(20);
    bool sent = false;
    std::unique_ptr<WhenShown<AlertBox>> ok;
    QObject::connect(&more, &QTimer::timeout, &more, [&] {
        if (visible<AlertBox>().isEmpty()) return;
        if (!sent) {
            sent = true;
            open("glimra://grab/fullscreen?then=copy");
            open("glimra://grab/area");
        }
        if (events("urlScheme").size() < 3) return;
        more.stop();
        ok = std::make_unique<WhenShown<AlertBox>>("");
    });
    more.start();
    NoticeLog notices;
    // Copied, not shown in the editor (which would take the notice away).
    open("glimra://grab/fullscreen?then=copy");
    ASSERT_TRUE(spinUntil([&] { return ok && ok->acted() && visible<AlertBox>().isEmpty(); }, 8000));
    ASSERT_TRUE(spinUntil([&] { return !notices.seen.filter("Capture Not Started").isEmpty(); }, 5000))
        << "no notice";
    EXPECT_EQ(notices.seen.filter("Capture Not Started"), QStringList{"Capture Not Started: A capture is running: 2 capture links not run"})
        << notices.seen.join(" | ").toStdString();
    ASSERT_TRUE(spinUntil([&] { return doc().imgSource.has_value(); }, 5000));
    spinUntil([this] { return !app->capture().captureRunning(); }, 3000);
    EXPECT_EQ(events("grab:fullscreen").size(), 1);
    EXPECT_TRUE(visible<RegionSelector>().isEmpty());
}

TEST_F(DeepLinkQueueX11, RepeatedLoadFileLinksShareOneOpenImageDialog) {
    Secrets::shared().setBool(true, Secrets::keyAllowDeeplinks);
    Secrets::shared().waitForWrites();
    // Once the dialog shows, two more links; once they have had their moment, Escape.
    int most = 0;
    QTimer watch;
    watch.setInterval(20);
    int ticks = 0;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        const QList<QFileDialog*> shown = visible<QFileDialog>();
        most = std::max(most, int(shown.size()));
        if (shown.isEmpty()) return;
        if (++ticks == 1) {
            open("glimra://load/file");
            open("glimra://load/file");
        }
        // Each link asks after a moment of its own (100 ms); then Escape, again while a dialog is left.
        if (ticks >= 25 && ticks % 25 == 0 && dynamic_cast<QFileDialog*>(QApplication::activeWindow()))
            pressKey("Escape");
    });
    watch.start();
    open("glimra://load/file");
    ASSERT_TRUE(spinUntil([&] { return ticks >= 25 && visible<QFileDialog>().isEmpty(); }, 8000))
        << visible<QFileDialog>().size() << " dialogs open, " << ticks << " ticks, most " << most;
    // A second dialog opened after the first closed would show now.
    EXPECT_FALSE(spinUntil([] { return !visible<QFileDialog>().isEmpty(); }, 500));
    EXPECT_EQ(most, 1);
}

TEST_F(DeepLinkQueueX11, AnEscapedHomeFolderInALinkNeverReachesTheStoredTelemetryQueue) {
    const QString home = QDir::cleanPath(QDir::homePath());
    ASSERT_NE(home, "/");
    const QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(home + "/Shots/Secret.png"));
    ASSERT_TRUE(escaped.startsWith("%2F"));
    app->deepLinks().setConfirm(
        &hooks, [](const QString&, const QString&, std::function<void(bool)> then) { then(false); });
    for (const QString& link : {"glimra://grab/" + escaped, "glimra://open/" + escaped + "?then=copy"})
        open(link);
    ASSERT_TRUE(spinUntil([&] { return events("urlScheme").size() == 2; }, 5000));
    Telemetry::shared().storeQueue();
    Settings::shared().storage().sync();
    // What the next launch finds in the file.
    Defaults reread(Settings::shared().storage().filePath(), 0);
    const std::optional<QVariantList> stored = reread.arrayForKey(Telemetry::storeKey);
    ASSERT_TRUE(stored);
    int links = 0;
    for (const QVariant& e : *stored) {
        const QVariantMap event = e.toMap();
        if (event.value("type") != "urlScheme") continue;
        const QString action = event.value("action").toString();
        if (!action.contains("<path>")) continue;
        ++links;
        EXPECT_FALSE(action.contains(home.mid(1), Qt::CaseInsensitive)) << action.toStdString();
        EXPECT_FALSE(action.contains(QUrl::toPercentEncoding(home.mid(1)), Qt::CaseInsensitive))
            << action.toStdString();
    }
    EXPECT_EQ(links, 2);
    const QByteArray file = [&] {
        QFile f(Settings::shared().storage().filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_FALSE(file.toLower().contains(escaped.toLower().toUtf8()));
}
