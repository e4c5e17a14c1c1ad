#include "core/Secrets.h"

#include "core/Crypti.h"
#include "core/Reporter.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "platform/Keychain.h"

#include <QJsonDocument>
#include <QJsonObject>

Secrets& Secrets::shared() {
    static Secrets* instance = new Secrets(
        QStringLiteral("Glimra-"), Settings::shared().getString(QStringLiteral("secretsKeyString"),
                                                                QString::fromLatin1(builtInKeyString)));
    return *instance;
}

Secrets::Secrets(const QString& keyPrefix, QString keyString)
    : Secrets(std::make_unique<KeychainStore>(keyPrefix), std::move(keyString)) {}

std::unique_ptr<KeychainStore> Secrets::sameItems() const {
    auto store = std::make_unique<KeychainStore>(keychain_->keyPrefix());
    store->setService(keychain_->service());
    return store;
}

Secrets::Secrets(std::unique_ptr<KeychainStore> keychain, QString keyString)
    : keychain_(std::move(keychain)), pwd_(std::move(keyString)) {}

bool Secrets::isLoaded() const {
    std::lock_guard lock(mutex_);
    return isLoaded_;
}

void Secrets::waitForWrites() {
    queue_.sync([] {});
}

Secrets::ReadResult Secrets::readItem(QMap<QString, QString>& into) {
    const auto sealed = keychain_->readString(kckey_);
    if (!sealed) {
        const qint32 status = keychain_->lastResultCode();
        if (status == Keychain::UserCanceled || status == Keychain::AuthFailed) {
            // Queued: the alert never runs under this store's lock.
            Dispatch::main([] {
                Q_EMIT Reporter::shared().alertRequested(QString::fromLatin1(alertTitle),
                                                         QString::fromLatin1(alertMessage));
            });
            return ReadResult::Refused;
        }
        return ReadResult::Missing;
    }
    const auto json = Crypti::decrypt(*sealed, pwd_);
    if (!json) {
        report(QStringLiteral("load()"), QStringLiteral("Failed to decrypt"));
        return ReadResult::Unopenable;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8(), &error);
    bool ok = error.error == QJsonParseError::NoError && doc.isObject();
    QMap<QString, QString> values;
    if (ok) {
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString()) {
                ok = false;
                break;
            }
            values.insert(it.key(), it.value().toString());
        }
    }
    if (!ok) {
        report(QStringLiteral("load()"), QStringLiteral("Failed to decode JSON"));
        return ReadResult::Unopenable;
    }
    into = values;
    return ReadResult::Loaded;
}

void Secrets::report(const QString& function, const QString& message) {
    reports_.push_back({function, message});
}

// Reports go out after the lock is released: telemetry may itself read a secure setting.
void Secrets::sendReports() {
    std::vector<std::pair<QString, QString>> reports;
    {
        std::lock_guard lock(mutex_);
        reports.swap(reports_);
    }
    for (const auto& [function, message] : reports)
        Telemetry::shared().oops(function, message);
}

void Secrets::load() {
    {
        std::lock_guard lock(mutex_);
        loadLocked();
    }
    sendReports();
}

bool Secrets::loadLocked() {
    if (isLoaded_ || !dict_.isEmpty()) return false;
    QMap<QString, QString> stored;
    if (readItem(stored) == ReadResult::Refused) return true;
    dict_ = stored;
    isLoaded_ = true;
    return false;
}

void Secrets::save() {
    {
        std::lock_guard lock(mutex_);
        saveLocked();
    }
    sendReports();
}

void Secrets::saveLocked(bool allowEmpty, bool justRefused) {
    if (dict_.isEmpty() && !allowEmpty) return;
    if (!isLoaded_) {
        // The item could not be read in this run; writing now would replace values we never saw.
        // Read it again first (unless that was refused a moment ago) and keep what it holds.
        QMap<QString, QString> stored;
        if (justRefused || readItem(stored) == ReadResult::Refused) {
            report(QStringLiteral("save()"), QStringLiteral("Keychain item unreadable, not replaced"));
            return;
        }
        for (auto it = unreadChanges_.begin(); it != unreadChanges_.end(); ++it) {
            if (it.value())
                stored.insert(it.key(), *it.value());
            else
                stored.remove(it.key());
        }
        unreadChanges_.clear();
        dict_ = stored;
        isLoaded_ = true;
    }
    QJsonObject object;
    for (auto it = dict_.begin(); it != dict_.end(); ++it)
        object.insert(it.key(), it.value());
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (json.isEmpty()) {
        report(QStringLiteral("save()"), QStringLiteral("Failed to encode JSON"));
        return;
    }
    const auto sealed = Crypti::encrypt(QString::fromUtf8(json), pwd_);
    if (!sealed) {
        report(QStringLiteral("save()"), QStringLiteral("Failed to encrypt"));
        return;
    }
    queue_.async([this, sealed = *sealed] {
        if (keychain_->storeString(sealed, kckey_)) {
            std::lock_guard lock(mutex_);
            isLoaded_ = true;
        } else {
            Telemetry::shared().oops(QStringLiteral("save()"), QStringLiteral("Failed to save to keychain"));
        }
    });
}

std::optional<QString> Secrets::get(const QString& key) {
    std::optional<QString> result;
    {
        std::lock_guard lock(mutex_);
        loadLocked();
        const auto it = dict_.constFind(key);
        if (it != dict_.constEnd()) result = *it;
    }
    sendReports();
    return result;
}

bool Secrets::getBool(const QString& key, bool def) {
    const auto text = get(key);
    if (!text) return def;
    if (*text == QLatin1String("true") || *text == QLatin1String("1")) return true;
    if (*text == QLatin1String("false") || *text == QLatin1String("0")) return false;
    return def;
}

void Secrets::set(const std::optional<QString>& value, const QString& key) {
    {
        std::lock_guard lock(mutex_);
        setLocked(value, key);
    }
    sendReports();
}

void Secrets::setBool(bool value, const QString& key) {
    set(value ? QStringLiteral("true") : QStringLiteral("false"), key);
}

void Secrets::setLocked(const std::optional<QString>& value, const QString& key) {
    const bool refused = loadLocked();
    const auto it = dict_.constFind(key);
    const bool present = it != dict_.constEnd();
    if (value ? (present && *it == *value) : !present) return;
    if (value)
        dict_.insert(key, *value);
    else
        dict_.remove(key);
    if (!isLoaded_) unreadChanges_.insert(key, value);
    // Removing the last entry still has to reach the keychain.
    saveLocked(!value, refused);
}
