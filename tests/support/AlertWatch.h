#pragma once
// Acts on the program's alert boxes as a user would once one is up.
#include "ui/AlertBox.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

// The alert box that is up and takes the input, if any.
inline AlertBox* shownAlert() {
    auto* box = qobject_cast<AlertBox*>(QApplication::activeModalWidget());
    return box && box->isVisible() ? box : nullptr;
}

// Runs act on the next alert box once it is up; a failure says so when none came within timeoutMs.
inline void whenAlertShows(std::function<void(AlertBox*)> act, int timeoutMs = 20000) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(poll, &QTimer::timeout, [poll, act, deadline, timeoutMs] {
        AlertBox* box = shownAlert();
        if (!box && !deadline.hasExpired()) return;
        poll->stop();
        poll->deleteLater();
        if (box)
            act(box);
        else
            ADD_FAILURE() << "no alert box came up within " << timeoutMs << " ms";
    });
    poll->start();
}
