#pragma once
// What the scrolling-capture tests share: the hub with the settings a scrolling capture reads put back
// after each test, alerts answered from a timer, the
// region dragged in the capture tool as the user drags it, and the capture read back from the editor.
#include "app/CaptureCommands.h"

#include "HubFixture.h"

#include "capture/RegionSelector.h"
#include "core/Settings.h"
#include "platform/WindowServer.h"
#include "ui/AlertBox.h"

#include "support/ScreenFixtures.h"
#include "support/SpinUntil.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

class ScrollingCaptureX11 : public hubtest::HubTest {
protected:
    void SetUp() override {
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        HubTest::SetUp();
        qputenv("GLIMRA_SCREENCAPTURE", GLIMRA_BINARY_DIR "/glimra-screencapture");
        Settings& s = Settings::shared();
        speed_ = s.scrollingSpeed();
        max_ = s.scrollingMax();
        custom_ = s.scrollingCustomGrabber();
        ever_ = s.everScrollingCapture();
        s.setEverScrollingCapture(true);
        s.setScrollingCustomGrabber(false);
        s.setAreaCaptureMode(Choice::AreaCaptureMode::Editor);
        s.setAfterGrabShow(true);
        s.setAfterGrabCopy(false);
        s.setAfterGrabSave(false);
        // Alerts are read and answered from a timer.
        QObject::connect(&answer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<AlertBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            alerts << box->titleLabel()->text();
            alertMessages << box->messageLabel()->text();
            box->button(0)->click();
        });
        answer_.start(20);
    }
    void TearDown() override {
        if (!appl) return;
        closeRegionSelector();
        spinFor(200);
        Settings& s = Settings::shared();
        s.setScrollingSpeed(speed_);
        s.setScrollingMax(max_);
        s.setScrollingCustomGrabber(custom_);
        s.setEverScrollingCapture(ever_);
        HubTest::TearDown();
    }
    // The scrolling capture that reached the editor.
    std::optional<QImage> captured(int timeoutMs = 20000) {
        if (!spinUntil([&] { return doc().imgSource && doc().metadata.value("mode") == "scrolling"; },
                       timeoutMs))
            return std::nullopt;
        return *doc().imgSource;
    }
    // Drags the region in the capture tool and starts the capture as the hotkey does.
    void startOver(const QRect& region) {
        QProcess::execute("xdotool",
                          {"mousemove", QString::number(region.x() - 20), QString::number(region.y())});
        ScreenFixtures::xdotoolWhenOverlayShows(
            ScreenFixtures::drag(region.topLeft(), region.topLeft() + QPoint(region.width(), region.height())));
        app->capture().grabScrolling(-1, QString("hotkey:Ctrl+Shift+5"), std::nullopt);
    }
    QString stopped() const {
        const auto e = telemetry.last("grab:scrolling");
        return e ? e->value("stopped").toString() : QString();
    }
    QStringList alerts, alertMessages;
    QTimer answer_;
    int speed_ = 2, max_ = 20000;
    bool custom_ = false, ever_ = false;
};

