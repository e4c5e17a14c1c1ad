#pragma once
// Named timing probes, key names for telemetry, and the telemetry dumping switch: free functions that
// any thread may call (the dumping switch only on the main thread).
#include "platform/VirtualKeys.h"

#include <QString>

void timerStart(const QString& name);
// Prints "<name>: <ms>ms"; nothing for a probe never started.
void timerEnd(const QString& name);
// Elapsed milliseconds to two decimals as text ("0.0" for a probe never started).
QString timerText(const QString& name);
double timerElapsed(const QString& name);
// Elapsed milliseconds of the probe (0 when never started), removing it under the table's lock.
double timerTake(const QString& name);
// Reports the probe to telemetry as "timer-assert" when it took longer than limitMs.
void timerAssert(const QString& name, double limitMs);

// "Cmd+Shift+S" from a virtual key code; only Shift and Command show.
QString keyName(int code, const VirtualKeys::Modifiers& modifiers);

// Local dumping of telemetry does not exist in this build: says so and returns false.
bool switchTelemetryDumping();

// Milliseconds as printed by the probes: the shortest text that reads back, with at least one decimal.
QString millisecondsText(double ms);
