#pragma once
// The version checker. Only its construction is here so far: the telemetry client reads isBeta.
#include <QtGlobal>

class Updater {
public:
    // Created on first use with its fields as below; never destroyed.
    static Updater& shared();

    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Fixed at construction, never set: read from any thread.
    const bool isBeta = false;
    qint64 lastVersionCheck = 0;    // seconds since 1970
    qint64 vercheckPeriod = 259200; // s
    qint64 recheckDelay = 300;      // s

private:
    Updater() = default;
};
