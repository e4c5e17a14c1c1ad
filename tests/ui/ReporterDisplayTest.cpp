// What core asks to tell the user reaches the screen through the start-up wiring: a refused command's
// notice, the alert of lost secure settings, and nothing once the wiring's owner is gone.
#include "ui/ReporterDisplay.h"
#include "core/Reporter.h"
#include "core/Secrets.h"
#include "core/TimingProbes.h"
#include "ui/AlertBox.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"
#include "ui/WinNotifier.h"

#include "support/AlertWatch.h"
#include "support/ManualTimerSource.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

class ReporterDisplayTest : public ::testing::Test {
protected:
    ReporterDisplayTest() {
        notifier.setTimerSource(&clock);
        ReporterDisplay::attach(Reporter::shared(), context.get(), notifier);
    }

    ManualTimerSource clock;
    Notifier notifier;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
};

} // namespace

TEST_F(ReporterDisplayTest, RefusedDumpingSwitchShowsAnErrorNotice) {
    EXPECT_FALSE(switchTelemetryDumping());
    ASSERT_NE(notifier.view(), nullptr);
    EXPECT_EQ(notifier.state(), "closing"); // up, and goes after its duration
    EXPECT_TRUE(notifier.window()->isVisible());
    EXPECT_EQ(notifier.view()->header()->text(), "Can't switch dumping");
    EXPECT_EQ(notifier.view()->message()->text(), "Default folder is not set");
    EXPECT_EQ(notifier.view()->image()->property("imageName").toString(), "24-notification-warning");
    clock.advance(4.9);
    EXPECT_EQ(notifier.state(), "closing");
    clock.advance(0.2 + Notifier::fadeDuration);
    EXPECT_EQ(notifier.state(), "hidden");
}

TEST_F(ReporterDisplayTest, AlertAskedFromAWorkerComesUpOnTheMainThread) {
    QString title, message;
    whenAlertShows([&](AlertBox* box) {
        title = box->titleLabel()->text();
        message = box->messageLabel()->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    // As the secure settings ask for it after a refused keychain read.
    std::thread([] {
        Q_EMIT Reporter::shared().alertRequested(QString::fromLatin1(Secrets::alertTitle),
                                                 QString::fromLatin1(Secrets::alertMessage));
    }).join();
    EXPECT_TRUE(spinUntil([&] { return !title.isEmpty(); }, 5000));
    EXPECT_EQ(title, Secrets::alertTitle);
    EXPECT_EQ(message, Secrets::alertMessage);
}

TEST_F(ReporterDisplayTest, NothingShowsOnceTheOwnerIsGone) {
    context.reset();
    EXPECT_FALSE(switchTelemetryDumping());
    EXPECT_EQ(notifier.state(), "hidden");
    EXPECT_TRUE(notifier.view() == nullptr || !notifier.window()->isVisible());
}

namespace {

QList<AlertBox*> visibleAlerts() {
    QList<AlertBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<AlertBox*>(w); box && box->isVisible()) out << box;
    return out;
}

} // namespace

TEST_F(ReporterDisplayTest, RepeatedAlertOpensOneBoxAndADifferentOneWaitsItsTurn) {
    // Asked again and again from a worker while the first is open, as repeated links do.
    std::thread worker([] {
        for (int i = 0; i < 20; ++i)
            Q_EMIT Reporter::shared().alertRequested("Settings are lost", "The keyring refused");
    });
    worker.join();
    int most = 0;
    bool otherAsked = false, firstAnswered = false, done = false;
    QStringList shown;
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [&] {
        const auto boxes = visibleAlerts();
        most = std::max(most, int(boxes.size()));
        if (boxes.size() != 1) return;
        const QString title = boxes[0]->titleLabel()->text();
        if (shown.isEmpty() || shown.last() != title) shown << title;
        if (!otherAsked) {
            // Every repeat, posted from the worker before the box came up, is dispatched once the events
            // that wait are handled.
            otherAsked = true;
            EXPECT_TRUE(WaitFor::xEventsHandled());
            most = std::max(most, int(visibleAlerts().size()));
            Q_EMIT Reporter::shared().alertRequested("Can't save file", "Disk full");
            return;
        }
        if (!firstAnswered) {
            // The other one has been dispatched too, and must not stack.
            EXPECT_TRUE(WaitFor::xEventsHandled());
            most = std::max(most, int(visibleAlerts().size()));
            firstAnswered = true;
            QTest::keyClick(boxes[0], Qt::Key_Return);
        } else if (firstAnswered && boxes[0]->messageLabel()->text() == "Disk full") {
            QTest::keyClick(boxes[0], Qt::Key_Return);
            done = true;
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
    ASSERT_TRUE(spinUntil([&] { return done && visibleAlerts().isEmpty(); }, 15000));
    ASSERT_TRUE(WaitFor::backgroundWorkDone()); // a repeat would be posted behind the answer
    EXPECT_EQ(most, 1);
    EXPECT_EQ(shown, (QStringList{"Settings are lost", "Can't save file"}));
    EXPECT_TRUE(visibleAlerts().isEmpty()); // no repeat comes up after the answer
}
