#include "editor/PressedKeys.h"

#include <QStringList>

PressedKeys::~PressedKeys() {
    // A pending expiry must not reach a window's keys after the window went.
    for (TimerSource::Id id : timers)
        timers_->cancel(id);
}

void PressedKeys::press(int code) {
    pressed.insert(code);
    if (timers.contains(code)) timers_->cancel(timers.value(code));
    timers.insert(code, timers_->after(kExpiry, [this, code] {
        timers.remove(code);
        release(code);
    }));
}

void PressedKeys::release(int code) {
    pressed.remove(code);
}

QString PressedKeys::pressedText() const {
    QStringList parts;
    for (int code : pressed)
        parts << QString::number(code);
    return parts.join(", ");
}
