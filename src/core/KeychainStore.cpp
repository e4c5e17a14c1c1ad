/*
 * Stores, reads and removes keychain items whose account is the prefix followed by the key. Each
 * store, read or removal holds lock_ throughout, records its query, calls Keychain and then keeps
 * the status. stateMutex_ is taken only briefly and always inside lock_, never the other way
 * round, so the getters of the last query and status don't wait for a keychain call. The query map
 * is only a record: Keychain itself gets the service, account and value directly.
 */
#include "core/KeychainStore.h"

#include "platform/Keychain.h"

#include <QStringDecoder>

using C = KeychainStoreConstants;

// The text goes into the recorded query only and isn't passed to Keychain::add. The return after
// the switch covers a value outside the enum.
const char* KeychainStoreConstants::accessibleValue(KeychainStoreAccessOptions option) {
    switch (option) {
    case KeychainStoreAccessOptions::accessibleWhenUnlocked:
        return "whenUnlocked";
    case KeychainStoreAccessOptions::accessibleWhenUnlockedThisDeviceOnly:
        return "whenUnlockedThisDeviceOnly";
    case KeychainStoreAccessOptions::accessibleAfterFirstUnlock:
        return "afterFirstUnlock";
    case KeychainStoreAccessOptions::accessibleAfterFirstUnlockThisDeviceOnly:
        return "afterFirstUnlockThisDeviceOnly";
    case KeychainStoreAccessOptions::accessibleWhenPasscodeSetThisDeviceOnly:
        return "whenPasscodeSetThisDeviceOnly";
    }
    return "whenUnlocked";
}

// With an empty prefix the keys serve as account names unchanged.
KeychainStore::KeychainStore(QString keyPrefix)
    : keyPrefix_(std::move(keyPrefix)), service_(Keychain::defaultService()) {}

std::optional<QVariantMap> KeychainStore::lastQueryParameters() const {
    std::lock_guard guard(stateMutex_);
    return lastQueryParameters_;
}

qint32 KeychainStore::lastResultCode() const {
    std::lock_guard guard(stateMutex_);
    return lastResultCode_;
}

void KeychainStore::setLastResultCode(qint32 status) {
    std::lock_guard guard(stateMutex_);
    lastResultCode_ = status;
}

// Called before the keychain call, so until that returns a reader may see the new query beside the
// previous status.
void KeychainStore::record(const QVariantMap& query) {
    std::lock_guard guard(stateMutex_);
    lastQueryParameters_ = query;
}

QVariantMap KeychainStore::addAccessGroup(QVariantMap query) const {
    if (accessGroup_) query.insert(C::accessGroup, *accessGroup_);
    return query;
}

// A store records true, while reads and removals record the "any" value; with the flag off the
// attribute is left out.
QVariantMap KeychainStore::addSynchronizable(QVariantMap query, bool adding) const {
    if (synchronizable_)
        query.insert(C::synchronizable, adding ? QVariant(true) : QVariant(C::synchronizableAny));
    return query;
}

bool KeychainStore::storeString(const QString& value, const QString& key,
                                std::optional<KeychainStoreAccessOptions> access) {
    // lock_ is taken in storeData, so it must not be held here: a std::mutex can't be locked twice
    // by one thread. The call is virtual, so an override of storeData receives strings and bools
    // too.
    return storeData(value.toUtf8(), key, access);
}

bool KeychainStore::storeData(const QByteArray& value, const QString& key,
                              std::optional<KeychainStoreAccessOptions> access) {
    std::lock_guard guard(lock_);
    // The Secret Service replaces an item with the same attributes in one step; deleting first would
    // leave no item at all when the add then fails.
    const QString account = keyPrefix_ + key;
    QVariantMap query{
        {C::klass, C::genericPassword},
        {C::account, account},
        {C::valueData, value},
        {C::accessible,
         C::accessibleValue(access.value_or(KeychainStoreAccessOptions::accessibleWhenUnlocked))},
    };
    query = addSynchronizable(addAccessGroup(query), true);
    record(query);
    const qint32 status = Keychain::add(service_, account, value, QStringLiteral("Glimra: %1").arg(account));
    std::lock_guard state(stateMutex_);
    lastResultCode_ = status;
    return status == Keychain::Success;
}

bool KeychainStore::storeBool(bool value, const QString& key,
                              std::optional<KeychainStoreAccessOptions> access) {
    // One byte, 1 or 0, the form readBool expects.
    return storeData(QByteArray(1, value ? '\1' : '\0'), key, access);
}

std::optional<QByteArray> KeychainStore::readData(const QString& key, bool asReference) {
    std::lock_guard guard(lock_);
    const QString account = keyPrefix_ + key;
    QVariantMap query{
        {C::klass, C::genericPassword},
        {C::account, account},
        {C::matchLimit, C::matchLimitOne},
        {asReference ? C::returnPersistentRef : C::returnData, true},
    };
    query = addSynchronizable(addAccessGroup(query), false);
    record(query);
    QByteArray out;
    const qint32 status = Keychain::copy(service_, account, &out, asReference);
    std::lock_guard state(stateMutex_);
    lastResultCode_ = status;
    // Whatever the call left in out is dropped unless it succeeded; the reason stays in
    // lastResultCode.
    if (status != Keychain::Success) return std::nullopt;
    return out;
}

// readData has released both mutexes by the time it returns, so taking stateMutex_ again below
// can't deadlock.
std::optional<QString> KeychainStore::readString(const QString& key) {
    const auto data = readData(key);
    if (!data) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*data);
    if (decoder.hasError()) {
        std::lock_guard state(stateMutex_);
        // Replaces the Success of the read, so a caller can tell undecodable bytes from a missing
        // item.
        lastResultCode_ = Keychain::InvalidEncoding;
        return std::nullopt;
    }
    return text;
}

std::optional<bool> KeychainStore::readBool(const QString& key) {
    const auto data = readData(key);
    // An empty item gives none although the status stays Success.
    if (!data || data->isEmpty()) return std::nullopt;
    // Any first byte other than 1 reads as false.
    return data->at(0) == '\1';
}

bool KeychainStore::remove(const QString& key) {
    std::lock_guard guard(lock_);
    return removeUnlocked(key);
}

// The caller must hold lock_; this function doesn't take it.
bool KeychainStore::removeUnlocked(const QString& key) {
    const QString account = keyPrefix_ + key;
    QVariantMap query{{C::klass, C::genericPassword}, {C::account, account}};
    query = addSynchronizable(addAccessGroup(query), false);
    record(query);
    const qint32 status = Keychain::remove(service_, account);
    std::lock_guard state(stateMutex_);
    lastResultCode_ = status;
    return status == Keychain::Success;
}

// Keychain gets the prefix to select the items, but the recorded query doesn't show it.
bool KeychainStore::removeAll() {
    std::lock_guard guard(lock_);
    QVariantMap query{{C::klass, C::genericPassword}};
    query = addSynchronizable(addAccessGroup(query), false);
    record(query);
    const qint32 status = Keychain::removeAll(service_, keyPrefix_);
    std::lock_guard state(stateMutex_);
    lastResultCode_ = status;
    return status == Keychain::Success;
}

// Takes no lock and records nothing, so lastResultCode still describes an earlier call. The prefix
// isn't applied to the list, and a failure looks the same as having no accounts.
QStringList KeychainStore::allAccounts() const {
    qint32 status = 0;
    QStringList accounts = Keychain::accounts(service_, &status);
    return status == Keychain::Success ? accounts : QStringList();
}
