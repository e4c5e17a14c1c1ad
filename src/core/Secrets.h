#pragma once
// Secure settings: a small dictionary of texts kept sealed in one keychain item. Loaded on first use,
// saved after every change; every keychain call (reads too) runs in order on this store's serial queue,
// never on the caller's thread.
#include "core/KeychainStore.h"
#include "platform/Dispatch.h"

#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QObject;

class Secrets {
public:
    // Keys of the dictionary.
    static constexpr const char* keyS3Access = "s3access";
    static constexpr const char* keyS3Secret = "s3secret";
    static constexpr const char* keyAllowDeeplinks = "allowDeeplinks";
    // The upload token of the program's web service (the setting `token`) is a credential and lives here.
    static constexpr const char* keyToken = "token";
    // The key string the dictionary is sealed with unless the setting "secretsKeyString" says otherwise.
    static constexpr const char* builtInKeyString = "gB7mQ2_wYp5tKc9vZs3hRn8_Lf4xJd6e";

    static Secrets& shared();

    // A store whose item lives under the given key prefix, sealed with the given key string; the shared
    // instance uses "Glimra-" and the setting "secretsKeyString".
    Secrets(const QString& keyPrefix, QString keyString);
    Secrets(std::unique_ptr<KeychainStore> keychain, QString keyString);
    Secrets(const Secrets&) = delete;
    Secrets& operator=(const Secrets&) = delete;

    // What became of a change: kept in the keyring, kept for this run only (no keyring on this desktop),
    // or not kept beyond this run because the keyring refused it.
    enum class WriteResult { Stored, SessionOnly, Failed };

    // Every keyring call runs on this store's own worker. The asynchronous calls never wait: their answer
    // comes back on context's thread (dropped when context is gone); a value already in memory answers a
    // read at once, before get() returns, when the caller is on that thread. Reads that find the item not yet
    // loaded share one request to the keyring, so a locked keyring prompts once for all of them.
    void get(const QString& key, QObject* context, std::function<void(std::optional<QString>)> done);
    void getBool(const QString& key, bool def, QObject* context, std::function<void(bool)> done);
    // The change is in memory at once; done (optional) hears how the keyring took it.
    void set(const std::optional<QString>& value, const QString& key, QObject* context,
             std::function<void(WriteResult)> done);

    // Blocking forms: they wait for the worker, so they are for worker threads and tests, never the GUI.
    void load();
    void save();
    std::optional<QString> get(const QString& key);
    bool getBool(const QString& key, bool def);
    // No value removes the key.
    void set(const std::optional<QString>& value, const QString& key);
    void setBool(bool value, const QString& key);

    // The text under key, empty when missing.
    QString value(const QString& key) { return get(key).value_or(QString()); }
    void setValue(const QString& key, const QString& value) { set(value, key); }

    bool isLoaded() const;
    // True once the keyring was found missing: values live in memory for this run only.
    bool isSessionOnly() const;
    // Reads of the item sent to the keyring in this run.
    int keychainReads() const;
    // A second store over the same items (same service and key prefix), for reading back what was written.
    std::unique_ptr<KeychainStore> sameItems() const;
    // Waits until every keychain call queued so far has run, at most timeoutMs (negative: no limit);
    // false when the time ran out (a prompt still open).
    bool waitForWrites(int timeoutMs = -1);
    // A refused read asks for the alert below through Reporter::alertRequested, once per attempt, from
    // the main queue.
    static constexpr const char* alertTitle = "Settings are lost";
    static constexpr const char* alertMessage =
        "The system prevented Glimra from retrieving sensitive settings from the keyring.";
    // Without a Secret Service, once per run, through Reporter::noticeRequested.
    static constexpr const char* noServiceTitle = "Secure settings are kept for this session only";
    static constexpr const char* noServiceMessage =
        "No keyring (Secret Service) runs on this desktop, so the upload token, the S3 keys and the deep "
        "link permission cannot be stored safely. Glimra keeps them in memory until it quits and never "
        "writes them to disk in the clear.";
    // An item that could not be opened is kept under this suffix (and a date) before a new one is written.
    static constexpr const char* backupSuffix = ".backup-";
    static constexpr const char* backupTitle = "Secure settings were started anew";

private:
    // How long quitting waits for the keyring calls still queued.
    static constexpr int quitWaitMs = 3000;
    enum class ReadResult { Loaded, Missing, Unopenable, Refused, NoService };
    ReadResult readItem(QMap<QString, QString>& into, QByteArray* sealed);
    // Worker only: reads the item unless loaded; false when the keyring refused.
    bool loadOnWorker();
    WriteResult saveOnWorker();
    bool backupUnopenable();
    void report(const QString& function, const QString& message);
    void sendReports();
    std::optional<QString> lookup(const QString& key) const;
    bool canAnswerLocked() const;

    mutable std::mutex mutex_;
    QMap<QString, QString> dict_;
    bool isLoaded_ = false;
    bool sessionOnly_ = false;
    bool loadInFlight_ = false;
    int reads_ = 0;
    // Changes made while the item could not be read; laid over its values once it can be.
    QMap<QString, std::optional<QString>> unreadChanges_;
    // The sealed text of an item that could not be opened; kept aside before the first write.
    std::optional<QByteArray> unopenable_;
    std::vector<std::function<void()>> waitingReads_;
    std::unique_ptr<KeychainStore> keychain_;
    QString kckey_ = "settings";
    QString pwd_;
    std::vector<std::pair<QString, QString>> reports_;
    // Last, so it stops (after running what is queued) before the rest goes.
    SerialQueue queue_{"QueueKeychainAccess"};
};
