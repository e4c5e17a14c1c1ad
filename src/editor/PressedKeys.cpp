#include "editor/PressedKeys.h"

#include <QStringList>

PressedKeys& PressedKeys::shared() {
    static PressedKeys* instance = new PressedKeys();
    return *instance;
}

void PressedKeys::press(int code) {
    pressed.insert(code);
    if (timers.contains(code)) timers_->cancel(timers.value(code));
    timers.insert(code, timers_->after(kExpiry, [code] { PressedKeys::shared().release(code); }));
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
