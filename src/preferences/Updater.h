#pragma once
// The version checker. Only its construction is here so far: the telemetry client reads isBeta(). One for
// the run, made by its owner; its settings are fixed at construction and read from any thread.
#include <QtGlobal>

class Updater {
public:
    struct Config {
        bool isBeta = false;            // a beta build: fixed when the build is made
        qint64 vercheckPeriod = 259200; // s: the least time between two checks
        qint64 recheckDelay = 300;      // s: from deciding to check to the request
    };

    Updater() : Updater(Config()) {}
    explicit Updater(const Config& config) : config_(config) {}
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    bool isBeta() const { return config_.isBeta; }
    qint64 vercheckPeriod() const { return config_.vercheckPeriod; }
    qint64 recheckDelay() const { return config_.recheckDelay; }
    // Seconds since 1970 at the latest check; in memory only, so each launch starts at 0.
    qint64 lastVersionCheck() const { return lastVersionCheck_; }

private:
    const Config config_;
    qint64 lastVersionCheck_ = 0;
};
