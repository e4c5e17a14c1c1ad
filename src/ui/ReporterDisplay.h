#pragma once
// Start-up wiring of core's reporter to what the user sees: its alerts become alert boxes, its notices
// the notifier's notices, its beeps the system beep.
class Notifier;
class QObject;
class Reporter;

class ReporterDisplay {
public:
    ReporterDisplay() = delete;

    // Connected with context: shown on context's thread, and no longer once context is destroyed.
    static void attach(Reporter& reporter, QObject* context, Notifier& notifier);
};
