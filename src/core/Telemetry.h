#pragma once
// Usage and diagnostics client: events and error reports are queued in memory and sent to the web
// service in batches; the unsent queue is kept in the user defaults across launches.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class Defaults;
class Settings;

class Telemetry {
public:
    // What every event says about the editor. The defaults are what events say while no provider is set
    // (no editor yet).
    struct Context {
        double zoom = 0.5;
        double dpr = 2.0;
    };

    static Telemetry& shared();

    // The program uses shared() over the application's settings and user defaults; tests make their own
    // over a domain of their own (a second instance over the same file is the next launch).
    Telemetry(Settings& settings, Defaults& defaults);
    ~Telemetry();
    Telemetry(const Telemetry&) = delete;
    Telemetry& operator=(const Telemetry&) = delete;

    void event(const QString& name, const QVariantMap& data = {});
    void eventDedup(const QString& name, const QVariantMap& data = {});
    void preset(const QString& name, const QVariantMap& data);
    void eventIfLastDiffers(const QString& last, const QString& name, const QVariantMap& data = {});
    void newSession();
    void oops(const QString& function, const QString& message);

    // Where events take their context from, replacing the provider before. Called on whichever thread
    // builds an event (under a lock of its own), so it reads only values that are safe from any thread
    // and never calls back into telemetry. Goes when owner is destroyed; a null owner or provider
    // removes the provider now.
    void setContextProvider(QObject* owner, std::function<Context()> provider);
    // Removes the provider if owner installed it: an owner calls it before its members go.
    void clearContextProvider(const QObject* owner);
    // Whether this build is a beta, as every event says.
    void setBeta(bool beta) { beta_ = beta; }

    void flush(bool force = false);
    // Completion runs once on the main queue: no text on success, else the error.
    void postJSON(const QString& url, const QVariantList& payload,
                  std::function<void(std::optional<QString>)> whenReady);
    void flushCompleted(bool ok, const QVariantList& batch);
    void restoreQueue();
    // Writes the queue, with a batch still on its way in front of it, under "GATelemetry".
    void storeQueue();
    void printQueue() const;

    QVariantList queueSnapshot() const;
    bool flushingInProgress() const;
    QDateTime lastFail() const;
    void setLastFail(const QDateTime& when);

    QString uid() const { return uid_; }
    QString lid() const { return lid_; }
    QString sid() const;
    qint64 vc() const { return vc_; }
    QVariantMap commonData() const { return commonData_; }
    int batchSize() const { return psize_; }

    // "/telemetry.php" under the setting webServiceBaseURL; empty while that setting is empty.
    QString telemetryUrl() const;
    static qint64 versionCode(const QVariant& shortVersion, const QVariant& build);
    static bool appInApplicationsFolder();
    static inline const QString storeKey = QStringLiteral("GATelemetry");
    static constexpr qint64 epochMs = 1576800000000LL;
    static constexpr int backOffSeconds = 1800;
    static constexpr int queueLimit = 1000;
    static constexpr qint64 counterModulus = 10000000;

    // Every text in value with the user's home folder in it loses that path: events never carry where the
    // user keeps files.
    static QVariant scrubbed(const QVariant& value);
    // The wire form of a batch: compact JSON, keys sorted, every value writable (non-finite numbers null).
    static QByteArray batchJson(const QVariantList& events);

private:
    static QVariantMap makeCommonData();
    void newSessionLocked();
    void storeEvents(const QVariantList& events);

    Settings& settings_;
    Defaults& defaults_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QVariantList events_;
    QString uid_ = QStringLiteral("0");
    QString sid_ = QStringLiteral("0");
    QString lid_ = QStringLiteral("0");
    qint64 vc_ = 0;
    QVariantMap commonData_;
    QDateTime lastFail_;
    int psize_ = 36;
    QMap<QString, QVariantMap> presets_;
    mutable std::mutex lock_;
    std::mutex providerLock_;
    std::function<Context()> provider_;
    QMetaObject::Connection providerOwnerGone_;
    const QObject* providerOwner_ = nullptr;
    std::atomic<bool> beta_{false};
    bool flushingInProgress_ = false;
    QVariantList inFlight_;
};
