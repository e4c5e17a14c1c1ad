#pragma once
// The version checker: asks the web service for the description of the newest release at most once per
// check period, stores what it learns in four settings (latestVersionCode, latestBuild, latestVersionURL,
// latestVersionPackageUrl) and says whether a newer build can be fetched. The announcement part of each
// readable reply goes out through announcementReceived(). One for the run, made by its owner; everything
// runs on the main thread (the reply is delivered there). With no web service address it never asks.
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <optional>

class Settings;
class Telemetry;
class TimerSource;

class Updater : public QObject {
    Q_OBJECT
public:
    struct Config {
        bool isBeta = false;            // a beta build: fixed when the build is made
        qint64 vercheckPeriod = 259200; // s: the least time between two checks
        qint64 recheckDelay = 300;      // s: from deciding to check to the request
        // The running build and version; by default the ones this program was built with.
        qint64 runningBuild = bundleBuildNumber();
        QString runningVersion = bundleShortVersion();
    };

    // The program's: the shared settings, telemetry and the event loop's timers.
    Updater() : Updater(Config()) {}
    explicit Updater(const Config& config);
    // Tests: their own settings, telemetry and clock.
    Updater(const Config& config, Settings& settings, Telemetry& telemetry, TimerSource& timers);
    ~Updater() override;
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    bool isBeta() const { return config_.isBeta; }
    qint64 vercheckPeriod() const { return config_.vercheckPeriod; }
    qint64 recheckDelay() const { return config_.recheckDelay; }
    // Seconds since 1970 at the latest check; in memory only, so each launch starts at 0.
    qint64 lastVersionCheck() const { return lastVersionCheck_; }

    // On each activation: when the period has passed, a check recheckDelay from now.
    void scheduleCheck();
    // The body of the timer the hub starts at launch.
    void timerCheckVersion();
    // Sends the request when the period has passed.
    void checkVersion();
    // The reply's body (none: the request failed).
    void handleVersionInfo(const std::optional<QByteArray>& data);

    // A newer build than the running one is known and its package may be fetched.
    bool canAutoupdate() const;
    // The package address rule: more than ten characters and under the web service's base address.
    bool packageAddressAllowed(const QString& url) const;
    // The stored package address and build of the newest release (of the newest beta in a beta build).
    QString packageUrl() const;
    qint64 latestBuild() const;
    // The web service's address ending in "/"; empty while no address is set.
    QString baseAddress() const;
    // The address of the next request (its token drawn anew each call); empty without a web service.
    QString requestUrl() const;
    QString cacheToken() const;

    // a × 10000 + b × 100 + c of a dotted version text.
    static qint64 versionCode(const QString& version);
    // Optional sign and digits 0-9 within 64 bits; anything else is not an integer.
    static std::optional<qint64> decimalInteger(const QString& text);
    // The build and version this program was built with (999999 / "99.0.0" when not numbers).
    static qint64 bundleBuildNumber();
    static QString bundleShortVersion();

signals:
    // A release reply announced a version that can be installed (the hub sends its event once per text).
    void newVersionFound(const QString& version);
    // The update entries should show or hide: canAutoupdate() may have changed.
    void revealUpdateButtons();
    // Every readable reply, as texts, for the announcer.
    void announcementReceived(const QMap<QString, QString>& info);

private:
    const Config config_;
    Settings& settings_;
    Telemetry& telemetry_;
    TimerSource& timers_;
    qint64 lastVersionCheck_ = 0;
};
