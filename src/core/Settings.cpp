/*
 * Reads and writes the program's settings through a Defaults store with a typed cache in front; a
 * table of rows expands into the plain accessors. A getter looks in the cache under getterLock_
 * and, on a miss, offers its default to the store, reads the entry back and caches it. The common
 * setter path, store(), changes cache and store under that same lock and releases it before it
 * signals and reports, because whoever hears of the change may read settings in turn. The upload
 * token goes to Secrets instead, and a plain copy found in the store is moved there once per
 * object. A reset must collect what has to survive before it wipes the store.
 */
#include "core/Settings.h"

#include "core/Crypti.h"
#include "core/Reporter.h"
#include "core/Secrets.h"
#include "core/Str.h"
#include "core/Telemetry.h"
#include "platform/Dispatch.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// This entry holds the folder's path as UTF-8 bytes. It is read and written straight through
// storage_, so it has no copy in cache_ and sends no changed signal.
const QString kBookmarkKey = QStringLiteral("defaultFolderBookmark");

// What the user is told about the settings file; Defaults says each kind once per run of failures.
void reportFileProblem(const Defaults::Problem& p) {
    QString title, message;
    // There is no default branch: a new Kind needs its own case here, or the notice goes out with
    // an empty title and message.
    switch (p.kind) {
    // For a reset, p.file names the old file that was set aside; in the other two cases it names
    // the settings file itself.
    case Defaults::Problem::Kind::Reset:
        title = QStringLiteral("Settings were reset");
        message = QStringLiteral("The settings file could not be read (") + p.reason +
                  QStringLiteral("), so every setting is back to its default. The old file is kept as ") +
                  QDir::toNativeSeparators(p.file) + u'.';
        break;
    case Defaults::Problem::Kind::SessionOnly:
        title = QStringLiteral("Settings are not saved");
        message = QStringLiteral("The settings file ") + QDir::toNativeSeparators(p.file) +
                  QStringLiteral(" cannot be used (") + p.reason +
                  QStringLiteral("). It is left as it is; changes last until Glimra quits.");
        break;
    case Defaults::Problem::Kind::WriteFailed:
        title = QStringLiteral("Settings could not be saved");
        message = QStringLiteral("Glimra could not write ") + QDir::toNativeSeparators(p.file) +
                  QStringLiteral(" (") + p.reason +
                  QStringLiteral("). The previous file is kept; changes made now last until Glimra quits "
                                 "unless a later write succeeds.");
        break;
    }
    Q_EMIT Reporter::shared().noticeRequested(title, message, true, 0);
}

} // namespace

// ---- generated accessors ---------------------------------------------------------------------------------

#define GLIMRA_SETTING_GETTER_DEF_Bool(key, def)                                                             \
    bool Settings::key() {                                                                                   \
        return getBool(QStringLiteral(#key), def);                                                           \
    }
// Int and Flag getters are alike, both returning qint64, so a flag setting has to be stored as a
// number and not as a bool.
#define GLIMRA_SETTING_GETTER_DEF_Int(key, def)                                                              \
    qint64 Settings::key() {                                                                                 \
        return getInt(QStringLiteral(#key), def);                                                            \
    }
#define GLIMRA_SETTING_GETTER_DEF_Flag(key, def)                                                             \
    qint64 Settings::key() {                                                                                 \
        return getInt(QStringLiteral(#key), def);                                                            \
    }
#define GLIMRA_SETTING_GETTER_DEF_Text(key, def)                                                             \
    QString Settings::key() {                                                                                \
        return getString(QStringLiteral(#key), def);                                                         \
    }
#define GLIMRA_SETTING_GETTER_DEF_Custom(key, def)
// The return type comes from the default in the row, so a Choice row must give an enumerator as
// its default, not its spelling.
#define GLIMRA_SETTING_GETTER_DEF_Choice(key, def)                                                           \
    decltype(def) Settings::key() {                                                                          \
        return readChoice(QStringLiteral(#key), def);                                                        \
    }

// The row's key serves as the stored name, the changed signal's argument and, after "setting-",
// the event name. Renaming a key in the table therefore loses the values already stored under the
// old one.
#define GLIMRA_SETTING_SETTER_DEF_Event(key, Key, kind)                                                      \
    void Settings::set##Key(GLIMRA_SETTING_SET_T_##kind(Key) value) {                                             \
        store(QStringLiteral(#key), toValue(value), Report::Event);                                            \
    }
#define GLIMRA_SETTING_SETTER_DEF_NoEvent(key, Key, kind)                                                    \
    void Settings::set##Key(GLIMRA_SETTING_SET_T_##kind(Key) value) {                                             \
        store(QStringLiteral(#key), toValue(value), Report::None);                                             \
    }
// Expands to the same setter as NoEvent: the value is stored and signalled, without a telemetry
// event.
#define GLIMRA_SETTING_SETTER_DEF_Once(key, Key, kind) GLIMRA_SETTING_SETTER_DEF_NoEvent(key, Key, kind)
#define GLIMRA_SETTING_SETTER_DEF_SetString(key, Key, kind)                                                  \
    void Settings::set##Key(GLIMRA_SETTING_SET_T_##kind(Key) value) {                                             \
        setString(value, QStringLiteral(#key));                                                              \
    }
// Expands to nothing, so each row with this column needs its setter written by hand below, or
// linking fails once it is called.
#define GLIMRA_SETTING_SETTER_DEF_Variant(key, Key, kind)
#define GLIMRA_SETTING_SETTER_DEF_None(key, Key, kind)

// uid and token (kind Custom) have hand-written accessors; so have the Variant setters.
#define GLIMRA_SETTING_BY_COLUMN(key, Key, kind, setter) GLIMRA_SETTING_SETTER_DEF_##setter(key, Key, kind)
// The setter is chosen in two steps: first by kind, then, through GLIMRA_SETTING_BY_COLUMN, by the
// setter column. A new kind needs a line here and a GETTER_DEF macro.
#define GLIMRA_SETTING_SETTER_FOR_Bool GLIMRA_SETTING_BY_COLUMN
#define GLIMRA_SETTING_SETTER_FOR_Int GLIMRA_SETTING_BY_COLUMN
#define GLIMRA_SETTING_SETTER_FOR_Flag GLIMRA_SETTING_BY_COLUMN
#define GLIMRA_SETTING_SETTER_FOR_Text GLIMRA_SETTING_BY_COLUMN
#define GLIMRA_SETTING_SETTER_FOR_Choice GLIMRA_SETTING_BY_COLUMN
// Drops the setter column, so whatever a Custom row says there has no effect.
#define GLIMRA_SETTING_SETTER_FOR_Custom(key, Key, kind, setter)
#define GLIMRA_SETTING_DEF(key, Key, kind, def, setter)                                                      \
    GLIMRA_SETTING_GETTER_DEF_##kind(key, def) GLIMRA_SETTING_SETTER_FOR_##kind(key, Key, kind, setter)

// A row of kind Bool with the setter NoEvent, for example, becomes a getter calling getBool() with
// the row's default and a setter calling store() with Report::None.
GLIMRA_SETTINGS(GLIMRA_SETTING_DEF)

// ---- the store -------------------------------------------------------------------------------------------

Settings& Settings::shared() {
    // The lambda runs once even when several threads arrive together. The object is made with new
    // and not deleted at exit, so code running late in shutdown can still reach it.
    static Settings* instance = [] {
        Defaults& storage = Defaults::standard();
        // File problems go to the error reports; from the main queue, because the telemetry client itself
        // reads settings and may not exist yet.
        storage.setProblemHandler([](const Defaults::Problem& p) {
            // The problem is captured by value, since the reference handed to the handler may be
            // dead by the time the main queue gets to it.
            Dispatch::main([p] {
                Telemetry::shared().oops(p.function, p.message);
                reportFileProblem(p);
            });
        });
        return new Settings(storage);
    }();
    return *instance;
}

// A null secrets means the shared store. A given one is not owned and must outlive this object.
Settings::Settings(Defaults& storage, Secrets* secrets) : secrets_(secrets), storage_(storage) {}

// Resolved at each call and not in the constructor: the shared store depends on the setting
// secretsKeyString, so asking for it while Settings::shared() is still being built could lead back
// into that function.
Secrets& Settings::secrets() {
    return secrets_ ? *secrets_ : Secrets::shared();
}

// The default is made only when the key has no cached entry or one of another type.
template <class MakeDefault>
QString Settings::textOr(const QString& key, const MakeDefault& def) {
    // The lock covers the whole lookup, including the call of def, so two threads missing the same
    // key cannot store different defaults. That matters for uid, whose default is random.
    std::lock_guard lock(getterLock_);
    auto it = cache_.constFind(key);
    if (it == cache_.cend()) {
        // The default is offered first and the entry read back afterwards, so a text already in
        // the store wins over def.
        storage_.setIfAbsent(def(), key);
        auto text = storage_.stringForKey(key);
        // An entry that does not read as text is not cached; the caller gets the default and the
        // next call tries the store again.
        if (!text) return def();
        it = cache_.insert(key, *text);
    }
    // A cached value of another type yields the default and leaves both cache and store as they
    // are.
    if (auto* s = std::get_if<QString>(&*it)) return *s;
    return def();
}

QString Settings::getString(const QString& key, const QString& def) {
    return textOr(key, [&def] { return def; });
}

// The body stands in this file only, so its callers have to be here too for the template to be
// instantiated. The generated getters above may use it before its definition.
template <class E>
E Settings::readChoice(const QString& key, E def) {
    {
        // The usual case, a cached known spelling, without a copy of the text.
        std::lock_guard lock(getterLock_);
        const auto it = cache_.constFind(key);
        if (it != cache_.cend())
            if (const auto* s = std::get_if<QString>(&*it))
                if (const std::optional<E> value = Choice::fromSpelling<E>(*s)) return *value;
    }
    // The lock above has been released by now, as textOr() takes it again. This path fills the
    // cache on a first read and also serves cached texts that spell no known value.
    const QString text = textOr(key, [def] { return Choice::spelling(def); });
    if (const std::optional<E> value = Choice::fromSpelling<E>(text)) return *value;
    // The match is exact, case included: a stored saveFormat of "jpeg" is not "JPEG", so it is
    // reported and read as Png, whatever def is. The stored text is left unchanged.
    reportUnknownChoice(key, text);
    return Choice::Table<E>::unknown;
}

void Settings::reportUnknownChoice(const QString& key, const QString& text) {
    {
        std::lock_guard lock(getterLock_);
        // Reports once per key in the life of this object, even if the key later holds a different
        // unknown text. Without this, each read of the setting would send another report.
        if (unknownReported_.contains(key)) return;
        unknownReported_.insert(key);
    }
    // Sent after the lock is released, since the telemetry client reads settings itself. At most
    // 40 characters of the stored text go along.
    Telemetry::shared().oops(QStringLiteral("readChoice"),
                             QStringLiteral("Unknown value of ") + key + QStringLiteral(": ") + text.left(40));
}

qint64 Settings::getInt(const QString& key, qint64 def) {
    std::lock_guard lock(getterLock_);
    auto it = cache_.constFind(key);
    if (it == cache_.cend()) {
        storage_.setIfAbsent(QVariant(qlonglong(def)), key);
        // Whatever the store returns as a number is cached as it is; unlike in textOr(), there is
        // no test for an entry that does not convert.
        it = cache_.insert(key, storage_.integerForKey(key));
    }
    if (auto* n = std::get_if<qint64>(&*it)) return *n;
    return def;
}

bool Settings::getBool(const QString& key, bool def) {
    std::lock_guard lock(getterLock_);
    auto it = cache_.constFind(key);
    if (it == cache_.cend()) {
        storage_.setIfAbsent(QVariant(def), key);
        it = cache_.insert(key, storage_.boolForKey(key));
    }
    // The cached type decides: a setting stored as the number 1 is not a bool here and gives def.
    if (auto* b = std::get_if<bool>(&*it)) return *b;
    return def;
}

void Settings::setString(const QString& value, const QString& key) {
    store(key, Value(value), Report::None);
}

// The caller must hold getterLock_, so that no getter sees cache and store disagree. The type held
// in value picks the store's setter and is also the type later getters look for.
void Settings::storeLocked(const QString& key, const Value& value) {
    cache_.insert(key, value);
    if (auto* b = std::get_if<bool>(&value))
        storage_.setBool(*b, key);
    else if (auto* n = std::get_if<qint64>(&value))
        storage_.setInteger(*n, key);
    else
        storage_.setString(std::get<QString>(value), key);
}

void Settings::store(const QString& key, const Value& value, Report report) {
    {
        std::lock_guard lock(getterLock_);
        storeLocked(key, value);
    }
    // Emitted outside the lock, so a directly connected slot can call a getter for the new value
    // without waiting on this thread's own lock.
    Q_EMIT changes_.changed(key);
    if (report == Report::Event)
        Telemetry::shared().event(QStringLiteral("setting-") + key, eventData(value));
    else if (report == Report::Dedup)
        Telemetry::shared().eventDedup(QStringLiteral("setting-") + key, eventData(value));
}

// Unwraps the value so that it keeps its type in the event: showIntro set to true is stored as 1
// and sent as "setting-showIntro" with setting = 1.
QVariantMap Settings::eventData(const Value& value) {
    QVariant v;
    if (auto* b = std::get_if<bool>(&value))
        v = *b;
    else if (auto* n = std::get_if<qint64>(&value))
        v = qlonglong(*n);
    else
        v = std::get<QString>(value);
    return {{QStringLiteral("setting"), v}};
}

// ---- setters with their own steps ------------------------------------------------------------------------

void Settings::setWindowShadow(const QString& value) {
    // A run of changes collapses into one queued event with a repeat count.
    store(QStringLiteral("windowShadow"), Value(value), Report::Dedup);
}

// Takes the steps of store() by hand, because store() would put the value into the event data.
void Settings::setDefaultFolder(const QString& value) {
    {
        std::lock_guard lock(getterLock_);
        storeLocked(QStringLiteral("defaultFolder"), Value(value));
    }
    Q_EMIT changes_.changed(QStringLiteral("defaultFolder"));
    Telemetry::shared().event(QStringLiteral("setting-defaultFolder")); // the path stays private
}

// Does not go through store(), which writes first and reports last; here that order would be the
// wrong way round for an opt-out.
void Settings::setAllowTelemetry(bool value) {
    // The opt-out is reported, and offered in a forced send, while the stored value still allows sending.
    Telemetry::shared().event(QStringLiteral("setting-allowTelemetry"), eventData(Value(value)));
    if (!value) Telemetry::shared().flush(true);
    {
        std::lock_guard lock(getterLock_);
        storeLocked(QStringLiteral("allowTelemetry"), Value(value));
    }
    Q_EMIT changes_.changed(QStringLiteral("allowTelemetry"));
}

void Settings::setShowMenubarIcon(bool value) {
    // Goes out before the value is stored, so a directly connected slot must use the argument:
    // showMenubarIcon() still returns the old state at this point.
    Q_EMIT changes_.showMenubarIconChanged(value);
    // Kept as 1 or 0, the form getInt() looks for; a bool in the cache would make it return its
    // default.
    store(QStringLiteral("showMenubarIcon"), Value(qint64(value ? 1 : 0)), Report::Event);
}

void Settings::setShowIntro(bool value) {
    store(QStringLiteral("showIntro"), Value(qint64(value ? 1 : 0)), Report::Event);
}

void Settings::setLibLimit(qint64 value) {
    // Listeners hear of at most 50 while the full number is stored: 200 is signalled as 50 and
    // kept as 200, and 20 stays 20 in both.
    Q_EMIT changes_.thumbnailCountLimitChanged(std::min<qint64>(value, 50));
    store(QStringLiteral("libLimit"), Value(value), Report::Event);
}

void Settings::setLocalEventCounter(qint64 value) {
    // Called by the telemetry client from any thread: cache and user defaults change under one lock.
    {
        std::lock_guard lock(getterLock_);
        storeLocked(QStringLiteral("localEventCounter"), Value(value));
    }
    // Emitted on the calling thread, so directly connected slots run there too. No event is sent,
    // as that would lead back into the client that is updating the counter.
    Q_EMIT changes_.changed(QStringLiteral("localEventCounter"));
}

// ---- installation identifier -----------------------------------------------------------------------------

QString Settings::makeUid(qint64 msSinceEpoch, qint64 random) {
    // Subtracting the fixed offset shortens the first part: 1576800001000 leaves 1000, which takes
    // two base 36 digits. A clock set before the offset gives a negative number.
    return Str::base36(msSinceEpoch - 1576800000000LL) + u'-' + Str::base36(random);
}

QString Settings::uidCandidate() {
    // The upper bound is exclusive, so the random part runs from 1 to 1600000. That is below 36 to
    // the fourth power, 1679616, and so needs at most four digits.
    return makeUid(QDateTime::currentMSecsSinceEpoch(),
                   QRandomGenerator::global()->bounded(qint64(1), qint64(1600001)));
}

QString Settings::uid() {
    // A candidate is made at each call, but it is kept only if no uid is stored yet; later calls
    // return the stored one.
    return getString(QStringLiteral("uid"), uidCandidate());
}

void Settings::setUid(const QString& value) {
    setString(value, QStringLiteral("uid"));
}

// ---- upload token: a credential, kept in the secure settings ---------------------------------------------

// A token an older version left in the plain user defaults: out of the cache, and an empty one removed;
// none when there is nothing to move.
std::optional<QString> Settings::takePlainToken() {
    const QString key = QStringLiteral("token");
    if (!storage_.hasEntry(key)) return std::nullopt;
    const std::optional<QString> plain = storage_.stringForKey(key);
    {
        std::lock_guard lock(getterLock_);
        cache_.remove(key);
    }
    // An entry that does not read as text is removed along with an empty one. A real token stays
    // in the store, and the caller removes it once the token is held elsewhere.
    if (!plain || plain->isEmpty()) {
        storage_.removeObject(key);
        return std::nullopt;
    }
    return plain;
}

// Blocks on the keyring, which may have a prompt open, so it must not be called from the GUI
// thread; readToken() is the form for that.
QString Settings::token() {
    // A token left in the plain user defaults moves into the secure settings once; the plain copy goes only
    // after the keychain holds it.
    std::call_once(tokenMoved_, [this] {
        const std::optional<QString> plain = takePlainToken();
        if (!plain) return;
        const QString key = QStringLiteral("token");
        Secrets& store = secrets();
        // A token already in the secure settings wins over the plain one, which is then merely
        // dropped.
        if (store.get(QString::fromLatin1(Secrets::keyToken)).value_or(QString()).isEmpty()) {
            store.set(*plain, QString::fromLatin1(Secrets::keyToken));
            store.waitForWrites();
        }
        // A second store starts with nothing in memory, so its answer comes from the keychain.
        // Asking the first store would prove nothing, as it holds the value in memory even when
        // the write was refused.
        Secrets check(store.sameItems(), secretsKeyString());
        // If the check finds no token, the plain copy stays, and the move is tried again only by a
        // new Settings object, since tokenMoved_ is used up.
        if (check.get(QString::fromLatin1(Secrets::keyToken)).has_value()) storage_.removeObject(key);
    });
    return secrets().get(QString::fromLatin1(Secrets::keyToken)).value_or(QString());
}

void Settings::setToken(const QString& value) {
    token(); // moves an old plain value first, so it cannot come back over this one
    // An empty value is stored as an empty text and does not remove the key; token() returns empty
    // text for both.
    secrets().set(value, QString::fromLatin1(Secrets::keyToken));
    setTokenStored(!value.isEmpty());
    Q_EMIT changes_.changed(QStringLiteral("token"));
}

// The plain token's move without waiting: the plain copy goes once the keyring holds the token.
void Settings::movePlainToken() {
    // Shares tokenMoved_ with token(), so whichever runs first does the move and the other skips
    // it.
    std::call_once(tokenMoved_, [this] {
        const std::optional<QString> plain = takePlainToken();
        if (!plain) return;
        Secrets& store = secrets();
        const QString secureKey = QString::fromLatin1(Secrets::keyToken);
        // With changes_ as context, both answers arrive on its thread and are dropped once it is
        // gone. The plain text is copied into the callback, because the local optional ends with
        // this function.
        store.get(secureKey, &changes_,
                  [this, &store, secureKey, plain = *plain](std::optional<QString> held) {
                      if (!held.value_or(QString()).isEmpty()) {
                          storage_.removeObject(QStringLiteral("token"));
                          return;
                      }
                      store.set(plain, secureKey, &changes_, [this](Secrets::WriteResult r) {
                          // SessionOnly and Failed both leave the plain copy in place; removing it
                          // then would lose the token when the program quits.
                          if (r != Secrets::WriteResult::Stored) return;
                          storage_.removeObject(QStringLiteral("token"));
                          setTokenStored(true);
                      });
                  });
    });
}

void Settings::readToken(QObject* context, std::function<void(QString)> done) {
    movePlainToken();
    // The answer is dropped when context is gone, but the callback also uses this object, which
    // therefore has to outlive the request.
    secrets().get(QString::fromLatin1(Secrets::keyToken), context,
                  [this, done = std::move(done)](const std::optional<QString>& token) {
                      const QString t = token.value_or(QString());
                      // Written only when it differs, so that repeated reads do not each cause a
                      // store write and a changed signal.
                      if (tokenStored() != !t.isEmpty()) setTokenStored(!t.isEmpty());
                      done(t);
                  });
}

void Settings::setToken(const QString& value, QObject* context,
                        std::function<void(bool stored, bool sessionOnly)> done) {
    movePlainToken();
    secrets().set(value, QString::fromLatin1(Secrets::keyToken), context,
                  [this, value, done = std::move(done)](Secrets::WriteResult r) {
                      // The flag follows what the keyring holds: a refused write leaves the old token.
                      if (r != Secrets::WriteResult::Failed) {
                          // SessionOnly passes as well, since the new value is then the one in use
                          // for this run.
                          setTokenStored(!value.isEmpty());
                          Q_EMIT changes_.changed(QStringLiteral("token"));
                      }
                      // A refused write reaches the caller as false for both stored and
                      // sessionOnly.
                      if (done)
                          done(r == Secrets::WriteResult::Stored, r == Secrets::WriteResult::SessionOnly);
                  });
}

// ---- screenshot folder -----------------------------------------------------------------------------------

std::optional<QUrl> Settings::defaultFolderURL() {
    // No security-scoped bookmarks here: the entry holds the folder's path. A folder that is gone is the
    // stale case and reads as no folder.
    auto data = storage_.dataForKey(kBookmarkKey);
    if (!data || data->isEmpty()) return std::nullopt;
    const QString path = QString::fromUtf8(*data);
    const QFileInfo info(path);
    // A relative path would be resolved against the current directory and could name some other
    // folder. The entry itself is kept, so a folder on an unmounted disk reads again once the disk
    // is back.
    if (!info.isAbsolute() || !info.isDir()) return std::nullopt;
    return QUrl::fromLocalFile(path);
}

void Settings::setDefaultFolderURL(const std::optional<QUrl>& folder) {
    if (!folder) {
        storage_.removeObject(kBookmarkKey);
        return;
    }
    QString error;
    const QString path = folder->isLocalFile() ? folder->toLocalFile() : QString();
    const QFileInfo info(path);
    // The tests go from general to specific, and the first that applies gives the message. A URL
    // that is not local has an empty path and ends here; user name and password are cut from the
    // reported text.
    if (path.isEmpty())
        error = QStringLiteral("not a local folder: ") + folder->toDisplayString(QUrl::RemoveUserInfo);
    else if (!info.exists())
        error = QStringLiteral("The folder \u201C") + info.fileName() +
                QStringLiteral("\u201D doesn\u2019t exist.");
    else if (!info.isDir())
        error = QStringLiteral("\u201C") + info.fileName() + QStringLiteral("\u201D is not a folder.");
    if (!error.isEmpty()) {
        Telemetry::shared().oops(QStringLiteral("defaultFolderURL"),
                                 QStringLiteral("Failed to get bookmarkData: ") + error);
        // The previously stored folder stays in force when the new one is refused.
        return;
    }
    // Stored absolute and tidied, so "/srv/a/../shots/" becomes "/srv/shots"; defaultFolderURL()
    // rejects anything not absolute. Symbolic links are kept as given.
    storage_.setData(QDir::cleanPath(info.absoluteFilePath()).toUtf8(), kBookmarkKey);
}

// ---- reset -----------------------------------------------------------------------------------------------

void Settings::resetAll() {
    // A plain token moves into the secure settings (it keeps its own copy); the reset does not wait for the
    // keyring.
    movePlainToken();
    // This flag, the uid and the counter live in the store that is about to be wiped, so they are
    // read first. uid() makes an identifier if there was none.
    const bool hadToken = tokenStored();
    const QString savedUid = uid();
    const qint64 counter = getInt(QStringLiteral("localEventCounter"), 0);
    // The key material of the secure settings stays too: without it the sealed item could not be opened
    // after the next launch, and the next change would replace it;
    const std::pair<QString, QString> keyMaterial[] = {
        {QStringLiteral("secretsKeyString"), QString::fromLatin1(Secrets::builtInKeyString)},
        {QStringLiteral("cryptoSalt"), QString::fromLatin1(Crypti::builtInSalt)},
        // and that of the library's record file, which would be unreadable without it
        {QStringLiteral("libKeyString"), QString::fromLatin1(kLibKeyStringBuiltIn)},
        {QStringLiteral("libKeySalt"), QString::fromLatin1(Crypti::builtInSalt)},
    };
    std::vector<std::pair<QString, QString>> keep;
    // Reads the store directly, so looking does not create entries. A text equal to its built-in
    // one is not carried over, as no custom value would be lost.
    for (const auto& [key, builtIn] : keyMaterial)
        if (const auto stored = storage_.stringForKey(key); stored && *stored != builtIn)
            keep.emplace_back(key, *stored);
    // Whatever is to survive must be in savedUid, counter, hadToken or keep by this line.
    storage_.removePersistentDomain();
    // The values go back through the setters, which write cache and store together and signal each
    // key.
    setLocalEventCounter(counter);
    setString(savedUid, QStringLiteral("uid"));
    for (const auto& [key, value] : keep)
        setString(value, key);
    // The token lives in the secure settings, which a reset of the user defaults does not touch.
    if (hadToken) setTokenStored(true);
}
