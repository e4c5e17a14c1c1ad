#pragma once
// The keys held down in the editor (virtual key codes). A key also lets go by itself 0.8 s after its
// latest press, since its release does not always reach the editor (focus changes, menus).
#include "core/TimerSource.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

class PressedKeys {
public:
    PressedKeys() = default;
    ~PressedKeys();
    PressedKeys(const PressedKeys&) = delete;
    PressedKeys& operator=(const PressedKeys&) = delete;

    static constexpr double kExpiry = 0.8;

    void press(int code);
    void release(int code);
    bool isPressed(int code) const { return pressed.contains(code); }
    // Every held code in decimal, joined by ", ".
    QString pressedText() const;

    // The clock of the expiry timers (tests install a manual one). Set it while no key is held.
    void setTimerSource(TimerSource* source) { timers_ = source; }

    QSet<int> pressed;

private:
    TimerSource* timers_ = TimerSource::system();
    QMap<int, TimerSource::Id> timers;
};
