#pragma once
// One pointer, scroll or pinch event of the canvas as the editor's input code reads it, made by the
// canvas view from the Qt event (or by tests directly). Deltas are in points, y up (positive dy scrolls
// up, away from the user).
#include "document/KeyEvt.h"

#include <QtGlobal>

struct CanvasEvent {
    enum class Phase { None, MayBegin, Began, Changed, Ended, Cancelled };

    quint32 modifiers = 0; // packed as in KeyEvt
    int clickCount = 1;

    // Scrolling.
    double deltaX = 0;
    double deltaY = 0;
    bool touch = false; // a touch surface (touchpad); false for a mouse wheel
    qint64 deviceId = 0;
    Phase phase = Phase::None;
    Phase momentumPhase = Phase::None;

    // Pinch.
    double magnification = 0;

    bool shift() const { return modifiers & KeyEvt::kShift; }
    bool command() const { return modifiers & KeyEvt::kCommand; }
    bool option() const { return modifiers & KeyEvt::kOption; }
    bool control() const { return modifiers & KeyEvt::kControl; }
    bool commandAlone() const { return (modifiers & 0x01010101u) == KeyEvt::kCommand; }
};
