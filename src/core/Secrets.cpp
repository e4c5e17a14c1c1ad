/*
 * Keeps secret settings in a map in memory and stores them together as one encrypted JSON item in
 * the keyring. Reads are served from the map, after a load through queue_ when it cannot answer
 * yet; changes enter the map at once and a queued job writes them out. mutex_ guards the map and
 * its flags but is released before keyring calls, signals and callbacks, which may take long or
 * come back into this class. Changes made before the item was read are remembered apart and laid
 * over the stored values. Error reports are collected during the work and sent afterwards.
 */
#include "core/Secrets.h"

#include "core/Crypti.h"
#include "core/Reporter.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "platform/Keychain.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringDecoder>
#include <QThread>

#include <atomic>
#include <condition_variable>

namespace {

// Said once per run, whichever store found the keyring missing.
std::atomic<bool> noServiceTold{false};

// Runs fn on context's thread, or not at all once context is gone; no context means the GUI thread.
void deliver(bool hasContext, const QPointer<QObject>& context, std::function<void()> fn) {
    // The flag is needed because an empty QPointer cannot tell a context that has died from one
    // never given. A context on another thread gets a queued call, which Qt drops if the object is
    // destroyed first.
    Dispatch::main([hasContext, context, fn = std::move(fn)] {
        if (!hasContext) return fn();
        if (!context) return;
        if (context->thread() == QThread::currentThread())
            fn();
        else
            QMetaObject::invokeMethod(context.data(), fn, Qt::QueuedConnection);
    });
}

// True when an answer can be given at once: the caller runs on the thread the answer is meant for.
bool onContextThread(QObject* context) {
    return context ? context->thread() == QThread::currentThread() : Dispatch::isMainThread();
}

} // namespace

Secrets& Secrets::shared() {
    // Never deleted, so the post routine and late callers still find the object. The key string is
    // read from the settings once, on first use.
    static Secrets* instance = [] {
        auto* secrets = new Secrets(QStringLiteral("Glimra-"), Settings::shared().secretsKeyString());
        // A change made just before quitting still reaches the keyring, and no keyring call is left
        // running while the process unloads the libraries it uses. An open unlock prompt holds the quit
        // back for quitWaitMs at most.
        qAddPostRoutine([] { shared().queue_.finish(quitWaitMs); });
        return secrets;
    }();
    return *instance;
}

Secrets::Secrets(const QString& keyPrefix, QString keyString)
    : Secrets(std::make_unique<KeychainStore>(keyPrefix), std::move(keyString)) {}

// The new store shares prefix and service, and so names the same items, but is an object of its
// own.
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

bool Secrets::isSessionOnly() const {
    std::lock_guard lock(mutex_);
    return sessionOnly_;
}

// Counts attempts to read the main item, failed ones included; the probes for a free backup name
// are not counted.
int Secrets::keychainReads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

// On the worker itself waiting would block the very job being waited for, so it returns at once. A
// negative time-out waits without limit; false means time ran out and the jobs are still pending.
bool Secrets::waitForWrites(int timeoutMs) {
    if (queue_.isCurrent()) return true;
    if (timeoutMs < 0) {
        queue_.sync([] {});
        return true;
    }
    struct Done {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    // Shared with the job, which may run after the wait has timed out and this frame is gone.
    auto state = std::make_shared<Done>();
    queue_.async([state] {
        std::lock_guard lock(state->m);
        state->done = true;
        state->cv.notify_all();
    });
    std::unique_lock lock(state->m);
    return state->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->done; });
}

// Worker only.
Secrets::ReadResult Secrets::readItem(QMap<QString, QString>& into, QByteArray* sealedOut) {
    {
        std::lock_guard lock(mutex_);
        ++reads_;
    }
    const auto data = keychain_->readData(kckey_);
    if (!data) {
        const qint32 status = keychain_->lastResultCode();
        // The outcomes lead to different handling: no service makes the run session-only, while a
        // refusal leaves the settings unloaded so that a later call asks again.
        if (status == Keychain::NotAvailable) return ReadResult::NoService;
        if (status == Keychain::UserCanceled || status == Keychain::AuthFailed) {
            Dispatch::main([] {
                Q_EMIT Reporter::shared().alertRequested(QString::fromLatin1(alertTitle),
                                                         QString::fromLatin1(alertMessage));
            });
            return ReadResult::Refused;
        }
        // loadOnWorker takes this as an empty store and marks the settings loaded.
        return ReadResult::Missing;
    }
    *sealedOut = *data;
    // The cipher library is torn down at exit; nothing is loaded or written after this.
    if (queue_.abandoned()) return ReadResult::Refused;
    // Stateless makes a sequence cut off at the end an error instead of something held back for a
    // next chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this conversion to QString, so hasError may only be asked after it.
    const QString sealed = decoder.decode(*data);
    const auto json = decoder.hasError() ? std::nullopt : Crypti::decrypt(sealed, pwd_);
    if (!json) {
        report(QStringLiteral("load()"), QStringLiteral("Failed to decrypt"));
        return ReadResult::Unopenable;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8(), &error);
    bool ok = error.error == QJsonParseError::NoError && doc.isObject();
    // Filled apart from the result: a single value that is not a string rejects the whole item,
    // and into stays untouched.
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

// Takes mutex_ itself, so it is called with the lock released.
void Secrets::report(const QString& function, const QString& message) {
    std::lock_guard lock(mutex_);
    reports_.push_back({function, message});
}

// Reports go out with no lock held: telemetry may itself read a secure setting.
void Secrets::sendReports() {
    std::vector<std::pair<QString, QString>> reports;
    {
        // Swapping empties the list under the lock, so each report goes out once, and one added
        // while sending waits for the next call.
        std::lock_guard lock(mutex_);
        reports.swap(reports_);
    }
    for (const auto& [function, message] : reports)
        Telemetry::shared().oops(function, message);
}

bool Secrets::loadOnWorker() {
    {
        std::lock_guard lock(mutex_);
        if (isLoaded_) return true;
    }
    // The keyring is asked without the lock: a prompt may keep it waiting, and the GUI thread keeps
    // reading what is in memory meanwhile.
    QMap<QString, QString> stored;
    QByteArray sealed;
    const ReadResult result = readItem(stored, &sealed);
    // Nothing is marked as loaded and the changes of this run stay recorded, so the next load can
    // still merge them.
    if (result == ReadResult::Refused) return false;
    bool tellNoService = false;
    {
        std::lock_guard lock(mutex_);
        if (result == ReadResult::NoService) {
            sessionOnly_ = true;
            tellNoService = !noServiceTold.exchange(true);
        }
        // The sealed bytes are held until backupUnopenable has stored them elsewhere; the next
        // save would otherwise overwrite the only copy.
        if (result == ReadResult::Unopenable) unopenable_ = sealed;
        // An entry without a value stands for a removal. Stored a=1 and b=2 with a set to 3 and b
        // removed give just a=3. Merging and replacing dict_ under one lock leaves no gap in which
        // a change could be lost.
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
    // Emitted after the lock is released, since a directly connected receiver may read a setting.
    if (tellNoService)
        Q_EMIT Reporter::shared().noticeRequested(QString::fromLatin1(noServiceTitle),
                                                  QString::fromLatin1(noServiceMessage), true, 0);
    return true;
}

// Keeps an item this run could not open under an account of its own, never overwriting one.
bool Secrets::backupUnopenable() {
    QByteArray sealed;
    {
        std::lock_guard lock(mutex_);
        if (!unopenable_) return true;
        sealed = *unopenable_;
    }
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString key = kckey_ + QString::fromLatin1(backupSuffix) + stamp;
    // Tries names until one holds no data: the plain time stamp first, then the stamp with -2, -3
    // and so on.
    for (int n = 2; keychain_->readData(key, true); ++n)
        key = kckey_ + QString::fromLatin1(backupSuffix) + stamp + u'-' + QString::number(n);
    // On failure saveOnWorker stops as well, so the item that could not be opened stays in place.
    if (!keychain_->storeData(sealed, key)) {
        report(QStringLiteral("save()"),
               QStringLiteral("Unopenable keychain item could not be kept, not replaced"));
        return false;
    }
    {
        // Cleared only once the copy is stored; until then each save tries the backup again.
        std::lock_guard lock(mutex_);
        unopenable_.reset();
    }
    Q_EMIT Reporter::shared().noticeRequested(
        QString::fromLatin1(backupTitle),
        QStringLiteral(
            "The secure settings in the keyring could not be opened (they were sealed with another "
            "key). They are kept in the keyring as \u201C") +
            keychain_->keyPrefix() + key + QStringLiteral("\u201D, and new ones were started."),
        true, 0);
    return true;
}

Secrets::WriteResult Secrets::saveOnWorker() {
    if (!loadOnWorker()) {
        // Writing now would replace values this run never saw.
        report(QStringLiteral("save()"), QStringLiteral("Keychain item unreadable, not replaced"));
        return WriteResult::Failed;
    }
    QMap<QString, QString> dict;
    {
        std::lock_guard lock(mutex_);
        if (sessionOnly_) return WriteResult::SessionOnly;
        // A copy, so the slow steps run without the lock. A change made meanwhile queues a save of
        // its own.
        dict = dict_;
    }
    // Must come before the write below, which replaces the item under the same account.
    if (!backupUnopenable()) return WriteResult::Failed;
    QJsonObject object;
    for (auto it = dict.begin(); it != dict.end(); ++it)
        object.insert(it.key(), it.value());
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (json.isEmpty()) {
        report(QStringLiteral("save()"), QStringLiteral("Failed to encode JSON"));
        return WriteResult::Failed;
    }
    // The cipher library is torn down at exit.
    if (queue_.abandoned()) return WriteResult::Failed;
    const auto sealed = Crypti::encrypt(QString::fromUtf8(json), pwd_);
    if (!sealed) {
        report(QStringLiteral("save()"), QStringLiteral("Failed to encrypt"));
        return WriteResult::Failed;
    }
    if (keychain_->storeString(*sealed, kckey_)) return WriteResult::Stored;
    // The keyring can also vanish after a good load. From here on the values live in memory only,
    // and later saves stop at the session check above.
    if (keychain_->lastResultCode() == Keychain::NotAvailable) {
        bool tell = false;
        {
            std::lock_guard lock(mutex_);
            sessionOnly_ = true;
            tell = !noServiceTold.exchange(true);
        }
        if (tell)
            Q_EMIT Reporter::shared().noticeRequested(QString::fromLatin1(noServiceTitle),
                                                      QString::fromLatin1(noServiceMessage), true, 0);
        return WriteResult::SessionOnly;
    }
    report(QStringLiteral("save()"), QStringLiteral("Failed to save to keychain"));
    return WriteResult::Failed;
}

// Changes made in this run answer reads even before the item could be read.
bool Secrets::canAnswerLocked() const {
    return isLoaded_ || !dict_.isEmpty();
}

std::optional<QString> Secrets::lookup(const QString& key) const {
    std::lock_guard lock(mutex_);
    const auto it = dict_.constFind(key);
    if (it == dict_.constEnd()) return std::nullopt;
    return *it;
}

void Secrets::get(const QString& key, QObject* context, std::function<void(std::optional<QString>)> done) {
    const bool hasContext = context != nullptr;
    const QPointer<QObject> guard(context);
    std::unique_lock lock(mutex_);
    if (canAnswerLocked()) {
        const auto it = dict_.constFind(key);
        const std::optional<QString> v = it == dict_.constEnd() ? std::nullopt : std::optional<QString>(*it);
        lock.unlock();
        // Known already: answered in place when the caller is where the answer goes.
        if (onContextThread(context))
            done(v);
        else
            deliver(hasContext, guard, [done = std::move(done), v] { done(v); });
        return;
    }
    // The value is looked up when the answer is given, after the load. Queued under the lock that
    // covered the check, it cannot miss a load ending in between.
    waitingReads_.push_back([this, key, hasContext, guard, done = std::move(done)] {
        const auto v = lookup(key);
        deliver(hasContext, guard, [done, v] { done(v); });
    });
    // One load serves every reader that arrives while it is under way.
    if (loadInFlight_) return;
    loadInFlight_ = true;
    lock.unlock();
    queue_.async([this] {
        // The result is not needed: after a refusal the waiting readers are still answered, with
        // what the map holds.
        loadOnWorker();
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard lock(mutex_);
            // List and flag change under one lock, so a later reader cannot join a list that
            // nobody will work through.
            waiting.swap(waitingReads_);
            loadInFlight_ = false;
        }
        for (const auto& answer : waiting)
            answer();
        sendReports();
    });
}

void Secrets::getBool(const QString& key, bool def, QObject* context, std::function<void(bool)> done) {
    get(key, context, [def, done = std::move(done)](const std::optional<QString>& text) {
        // Only these exact spellings count; "TRUE" or a missing value gives the default.
        if (text && (*text == QLatin1String("true") || *text == QLatin1String("1"))) return done(true);
        if (text && (*text == QLatin1String("false") || *text == QLatin1String("0"))) return done(false);
        done(def);
    });
}

void Secrets::set(const std::optional<QString>& value, const QString& key, QObject* context,
                  std::function<void(WriteResult)> done) {
    const bool hasContext = context != nullptr;
    const QPointer<QObject> guard(context);
    {
        std::lock_guard lock(mutex_);
        const auto it = dict_.constFind(key);
        const bool present = it != dict_.constEnd();
        const bool same = value ? (present && *it == *value) : !present;
        // Before the load, a match in memory says nothing about the keyring: removing a key that
        // seems absent may still have to delete a stored one. Such a change is therefore recorded
        // and saved.
        if (same && isLoaded_) {
            const WriteResult r = sessionOnly_ ? WriteResult::SessionOnly : WriteResult::Stored;
            if (done) deliver(hasContext, guard, [done, r] { done(r); });
            return;
        }
        if (value)
            dict_.insert(key, *value);
        else
            dict_.remove(key);
        if (!isLoaded_) unreadChanges_.insert(key, value);
    }
    // Writes the whole map as it stands when the job runs, not this one value. After a=1 and a=2
    // in quick succession, both jobs may write a=2.
    queue_.async([this, hasContext, guard, done = std::move(done)] {
        const WriteResult r = saveOnWorker();
        sendReports();
        if (done) deliver(hasContext, guard, [done, r] { done(r); });
    });
}

void Secrets::load() {
    // A sync from the worker onto its own queue would wait for itself, so the work is done
    // directly there.
    if (queue_.isCurrent())
        loadOnWorker();
    else
        queue_.sync([this] { loadOnWorker(); });
    sendReports();
}

void Secrets::save() {
    {
        std::lock_guard lock(mutex_);
        // Only this call skips an empty map; set queues saveOnWorker itself, so removing the last
        // key still writes an empty object.
        if (dict_.isEmpty()) return;
    }
    if (queue_.isCurrent())
        saveOnWorker();
    else
        queue_.sync([this] { saveOnWorker(); });
    sendReports();
}

std::optional<QString> Secrets::get(const QString& key) {
    {
        std::lock_guard lock(mutex_);
        if (canAnswerLocked()) {
            const auto it = dict_.constFind(key);
            return it == dict_.constEnd() ? std::nullopt : std::optional<QString>(*it);
        }
    }
    // Blocks the caller until the keyring has answered, an unlock prompt included; the form with a
    // callback does not.
    load();
    return lookup(key);
}

bool Secrets::getBool(const QString& key, bool def) {
    const auto text = get(key);
    if (!text) return def;
    if (*text == QLatin1String("true") || *text == QLatin1String("1")) return true;
    if (*text == QLatin1String("false") || *text == QLatin1String("0")) return false;
    return def;
}

// Returns before the write and without word of its outcome; a caller who needs that passes done to
// the longer form.
void Secrets::set(const std::optional<QString>& value, const QString& key) {
    set(value, key, nullptr, nullptr);
}

// Stores the words that getBool reads back.
void Secrets::setBool(bool value, const QString& key) {
    set(value ? QStringLiteral("true") : QStringLiteral("false"), key);
}
