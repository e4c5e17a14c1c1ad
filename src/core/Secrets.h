#pragma once
// Secure settings: a small dictionary of texts kept sealed in one keychain item. Loaded on first use,
// saved after every change; the keychain writes run in order on their own serial queue.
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
    // A second store over the same items (same service and key prefix), for reading back what was written.
    std::unique_ptr<KeychainStore> sameItems() const;
    // Waits until every keychain write queued so far has run.
    void waitForWrites();
    // A refused read asks for the alert below through Reporter::alertRequested, once per attempt, from
    // the main queue.
    static constexpr const char* alertTitle = "Settings are lost";
    static constexpr const char* alertMessage =
        "The system prevented Glimra from retrieving sensitive settings from the keyring.";

private:
    enum class ReadResult { Loaded, Missing, Unopenable, Refused };
    ReadResult readItem(QMap<QString, QString>& into);
    // True when the keychain refused the read just now.
    bool loadLocked();
    void saveLocked(bool allowEmpty = false, bool justRefused = false);
    void setLocked(const std::optional<QString>& value, const QString& key);
    void report(const QString& function, const QString& message);
    void sendReports();

    mutable std::mutex mutex_;
    QMap<QString, QString> dict_;
    bool isLoaded_ = false;
    // Changes made while the item could not be read; laid over its values once it can be.
    QMap<QString, std::optional<QString>> unreadChanges_;
    std::unique_ptr<KeychainStore> keychain_;
    QString kckey_ = "settings";
    QString pwd_;
    std::vector<std::pair<QString, QString>> reports_;
    // Last, so it stops (after running what is queued) before the rest goes.
    SerialQueue queue_{"QueueKeychainAccess"};
};
