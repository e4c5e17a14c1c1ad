#pragma once
// Shows and hides tool-bar widgets with a short slide-and-fade. It remembers per widget whether the
// last request was to show or to hide, so that a later request wins over a pending opposite one, and it
// damps animated shows that follow each other within 0.7 s.
#include "core/TimerSource.h"

#include <QHash>
#include <QString>

class QWidget;

class Animator {
public:
    Animator() = delete;

    static void show(QWidget* view, double delay);
    static void animatedShow(QWidget* view, bool keepLastShowTime, double delay);
    static void animatedHide(QWidget* view, double delay);

    // "showing", "shown", "hiding" or "hidden"; empty for a widget never animated.
    static QString state(const QWidget* view);
    static double lastAnimatedShow();
    static void setTimerSource(TimerSource* source);
    // Forgets every state and the last show time (tests).
    static void reset();

    static constexpr double showDuration = 0.15;
    static constexpr double hideDuration = 0.09;
    static constexpr double dampWindow = 0.7;
};
