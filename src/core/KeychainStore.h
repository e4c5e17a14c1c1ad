#pragma once
// A small keychain wrapper: items by key under a fixed account prefix, one call at a time, with the
// parameters and status of the last call kept so a caller can tell why a read gave nothing.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <mutex>
#include <optional>

enum class KeychainStoreAccessOptions {
    accessibleWhenUnlocked,
    accessibleWhenUnlockedThisDeviceOnly,
    accessibleAfterFirstUnlock,
    accessibleAfterFirstUnlockThisDeviceOnly,
    accessibleWhenPasscodeSetThisDeviceOnly,
};

// Names of the query attributes recorded in lastQueryParameters.
struct KeychainStoreConstants {
    static constexpr const char* klass = "class";
    static constexpr const char* account = "account";
    static constexpr const char* valueData = "valueData";
    static constexpr const char* accessible = "accessible";
    static constexpr const char* matchLimit = "matchLimit";
    static constexpr const char* returnData = "returnData";
    static constexpr const char* returnPersistentRef = "returnPersistentRef";
    static constexpr const char* returnAttributes = "returnAttributes";
    static constexpr const char* accessGroup = "accessGroup";
    static constexpr const char* synchronizable = "synchronizable";
    // Values
    static constexpr const char* genericPassword = "genericPassword";
    static constexpr const char* synchronizableAny = "synchronizableAny";
    static constexpr const char* matchLimitOne = "one";
    static constexpr const char* matchLimitAll = "all";
    static const char* accessibleValue(KeychainStoreAccessOptions option);
};

class KeychainStore {
public:
    KeychainStore() : KeychainStore(QString()) {}
    explicit KeychainStore(QString keyPrefix);
    virtual ~KeychainStore() = default;
    KeychainStore(const KeychainStore&) = delete;
    KeychainStore& operator=(const KeychainStore&) = delete;

    std::optional<QVariantMap> lastQueryParameters() const;
    qint32 lastResultCode() const;
    QString keyPrefix() const { return keyPrefix_; }
    void setKeyPrefix(const QString& prefix) { keyPrefix_ = prefix; }
    std::optional<QString> accessGroup() const { return accessGroup_; }
    // The Secret Service has neither access groups nor cloud sync; both only shape the recorded queries.
    void setAccessGroup(const std::optional<QString>& group) { accessGroup_ = group; }
    bool synchronizable() const { return synchronizable_; }
    void setSynchronizable(bool on) { synchronizable_ = on; }
    // The service attribute of the items (Keychain::defaultService() unless set).
    QString service() const { return service_; }
    void setService(const QString& service) { service_ = service; }

    virtual bool storeString(const QString& value, const QString& key,
                             std::optional<KeychainStoreAccessOptions> access = std::nullopt);
    virtual bool storeData(const QByteArray& value, const QString& key,
                           std::optional<KeychainStoreAccessOptions> access = std::nullopt);
    virtual bool storeBool(bool value, const QString& key,
                           std::optional<KeychainStoreAccessOptions> access = std::nullopt);
    virtual std::optional<QString> readString(const QString& key);
    virtual std::optional<QByteArray> readData(const QString& key, bool asReference = false);
    virtual std::optional<bool> readBool(const QString& key);
    virtual bool remove(const QString& key);
    // Removes this application's items under the key prefix; other applications' secrets stay.
    virtual bool removeAll();
    virtual QStringList allAccounts() const;

protected:
    void setLastResultCode(qint32 status);

private:
    bool removeUnlocked(const QString& key);
    QVariantMap addAccessGroup(QVariantMap query) const;
    QVariantMap addSynchronizable(QVariantMap query, bool adding) const;
    void record(const QVariantMap& query);

    mutable std::mutex stateMutex_; // guards the two "last" fields for readers outside lock_
    std::optional<QVariantMap> lastQueryParameters_;
    qint32 lastResultCode_ = 0;
    QString keyPrefix_;
    std::optional<QString> accessGroup_;
    bool synchronizable_ = false;
    QString service_;
    std::mutex lock_;
};
