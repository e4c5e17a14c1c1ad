/*
 * Builds usage events, queues them and posts them as JSON in batches of 36. An event is scrubbed,
 * given context, presets and ids, then appended; at each multiple of the batch size, flush moves
 * the front batch aside and postJSON sends it. The outcome reaches flushCompleted, which requeues
 * the batch or stores what is left and may start another round. One mutex guards queue, presets,
 * session id and flush state, another the context provider; neither is recursive, so the queue
 * lock is released before calling a method that takes it.
 */
#include "core/Telemetry.h"

#include "core/Networker.h"
#include "core/Settings.h"
#include "core/Str.h"
#include "core/Trace.h"
#include "core/Util.h"
#include "platform/Defaults.h"
#include "platform/VariantTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimeZone>
#include <QUrl>

#include <sys/utsname.h>

#include <cmath>
#include <cstdio>

namespace {

const QString kType = QStringLiteral("type");

void printLine(const QString& line) {
    if (!tracing()) return;
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Both ends are included: bounded() leaves out its upper limit, hence the + 1. For 1 and 999 it
// draws 0 to 998 and shifts that to 1 to 999.
qint64 randomIn(qint64 lowest, qint64 highest) {
    return qint64(QRandomGenerator::system()->bounded(quint64(highest - lowest + 1))) + lowest;
}

bool isInteger(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// The text of a value that is a text; nothing for anything else.
std::optional<QString> textOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QString) return v.toString();
    return std::nullopt;
}

std::optional<QString> typeOf(const QVariantMap& event) {
    return textOf(event.value(kType));
}

// Gives exactly three dotted parts: "24.04" becomes "24.04.0". A product version that is empty or
// has a non-numeric part gives way to the kernel's, where "6.8.0-45-generic" yields "6.8.0".
QString osVersion() {
    QStringList pieces = QSysInfo::productVersion().split(u'.', Qt::SkipEmptyParts);
    bool numeric = !pieces.isEmpty();
    for (const QString& p : pieces) {
        bool ok = false;
        p.toLongLong(&ok);
        numeric = numeric && ok;
    }
    if (!numeric) {
        // A rolling distribution has no version of its own: the kernel's stands in.
        static const QRegularExpression digits(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
        const auto match = digits.match(QSysInfo::kernelVersion());
        pieces.clear();
        for (int i = 1; i <= 3; ++i)
            if (!match.captured(i).isEmpty()) pieces << match.captured(i);
        if (pieces.isEmpty()) pieces << QStringLiteral("0");
    }
    while (pieces.size() < 3)
        pieces << QStringLiteral("0");
    return pieces.mid(0, 3).join(u'.');
}

QString machine() {
    utsname name{};
    if (uname(&name) != 0) return QStringLiteral("unknown");
    return QString::fromLocal8Bit(name.machine);
}

// The stored form of a value: what the user defaults can hold. A value they cannot hold (a null, a URL, a
// point, ...) must not cost the whole queue: nulls are left out, anything else keeps its description.
std::optional<QVariant> storableValue(const QVariant& value) {
    if (auto s = Defaults::storable(value)) return s;
    const int id = value.typeId();
    if (!value.isValid() || id == QMetaType::Nullptr) return std::nullopt;
    // Containers are rebuilt through this same function, so a null inside an event drops that item
    // and leaves its siblings.
    if (VariantTree::isList(value) || VariantTree::isMap(value))
        return VariantTree::map(value, storableValue, VariantTree::OnNone::Drop);
    return storableValue(Util::jsonSafe(value));
}

// The closing slash makes a prefix test stop at a folder boundary: "/opt/" does not match
// "/optional/app".
QString canonicalDir(const QString& path) {
    QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty()) resolved = QDir::cleanPath(path);
    if (!resolved.endsWith(u'/')) resolved += u'/';
    return resolved;
}

} // namespace

Telemetry& Telemetry::shared() {
    static Telemetry* instance = new Telemetry(Settings::shared(), Defaults::standard());
    return *instance;
}

// The fail time starts far in the past so that the back-off does not hold up the first flush.
Telemetry::Telemetry(Settings& settings, Defaults& defaults)
    : settings_(settings), defaults_(defaults),
      lastFail_(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc())) {
    QString stored = settings_.uid();
    if (stored.isEmpty()) {
        const qint64 t = QDateTime::currentMSecsSinceEpoch();
        // Milliseconds since epochMs plus a random part, so two installs starting at the same
        // moment are unlikely to share an id. Later launches reuse the stored one.
        settings_.setUid(Str::base36(t - epochMs) + u'-' + Str::base36(randomIn(1, 1600000)));
    }
    uid_ = settings_.uid();

    commonData_ = makeCommonData();
    lid_ = Str::base36(qRound64(QDateTime::currentMSecsSinceEpoch() / 1000.0) - epochMs / 1000);
    vc_ = versionCode(QStringLiteral(GLIMRA_VERSION), QString::number(GLIMRA_BUILD));
    newSession();
    restoreQueue();
}

// A reply can arrive after this object is gone: its handler holds a weak reference to alive_ and
// stops when that is false or expired. The destroyed handler captures this, so it must be
// disconnected too.
Telemetry::~Telemetry() {
    *alive_ = false;
    QObject::disconnect(providerOwnerGone_);
}

// The old connection is cut first, or the previous owner's destruction would clear the new
// provider.
void Telemetry::setContextProvider(QObject* owner, std::function<Context()> provider) {
    std::lock_guard lock(providerLock_);
    QObject::disconnect(providerOwnerGone_);
    providerOwnerGone_ = {};
    provider_ = owner ? std::move(provider) : nullptr;
    providerOwner_ = provider_ ? owner : nullptr;
    if (!provider_) return;
    // Direct: the provider is gone before the owner's memory is.
    providerOwnerGone_ = QObject::connect(owner, &QObject::destroyed, [this] {
        std::lock_guard lock(providerLock_);
        provider_ = nullptr;
        providerOwner_ = nullptr;
    });
}

void Telemetry::clearContextProvider(const QObject* owner) {
    std::lock_guard lock(providerLock_);
    // An owner that has since been replaced must not remove its successor's provider.
    if (!owner || owner != providerOwner_) return;
    QObject::disconnect(providerOwnerGone_);
    providerOwnerGone_ = {};
    provider_ = nullptr;
    providerOwner_ = nullptr;
}

// Packs a version into one number: "1.2.3" with build "45" gives 1000000 + 20000 + 300 + 45 =
// 1020345. The build counts by its last two digits, so 145 also adds 45. Fewer than three parts
// give 0, and a part that is not a number counts as 0.
qint64 Telemetry::versionCode(const QVariant& shortVersion, const QVariant& build) {
    const QString version = textOf(shortVersion).value_or(QStringLiteral("0.0.0"));
    const QStringList pieces = version.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() < 3) return 0;
    auto number = [](const QString& text) {
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        return ok ? n : 0;
    };
    const qint64 b = number(textOf(build).value_or(QStringLiteral("0")));
    return number(pieces[0]) * 1000000 + number(pieces[1]) * 10000 + number(pieces[2]) * 100 + b % 100;
}

// Links are resolved on both sides before the prefix test, so a root that is itself a link still
// matches.
bool Telemetry::appInApplicationsFolder() {
    const QString app = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    if (app.isEmpty()) return false;
    // Where installed programs live: the machine's own, then the user's, then the system's.
    const QStringList roots{QStringLiteral("/usr/local"), QStringLiteral("/opt"),
                            QDir::homePath() + QStringLiteral("/.local"), QStringLiteral("/usr")};
    for (const QString& root : roots) {
        if (!QFileInfo::exists(root)) continue;
        if (app.startsWith(canonicalDir(root))) return true;
    }
    return false;
}

// Gathered once at construction and added to "launch" events. tz is in minutes: two hours ahead of
// UTC is 7200 / 60 = 120.
QVariantMap Telemetry::makeCommonData() {
    const QDateTime now = QDateTime::currentDateTime();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    return {
        {QStringLiteral("os"), osVersion()},
        {QStringLiteral("appv"), QStringLiteral(GLIMRA_VERSION)},
        {QStringLiteral("build"), QString::number(GLIMRA_BUILD)},
        {QStringLiteral("ln"), QLocale::system().name()},
        {QStringLiteral("loc"), QString::fromUtf8(QTimeZone::systemTimeZoneId())},
        {QStringLiteral("tz"), qint64(zone.offsetFromUtc(now) / 60)},
        {QStringLiteral("appdir"), appInApplicationsFolder()},
        {QStringLiteral("cpu"), machine()},
    };
}

// Walks nested maps and lists and rewrites text leaves. With a home of "/home/me", the text "open
// /home/me/a.png now" keeps its first and last words and has the path replaced. A text without the
// home path comes back as it was, percent escapes included.
QVariant Telemetry::scrubbed(const QVariant& value) {
    return *VariantTree::map(value, [](const QVariant& leaf) -> std::optional<QVariant> {
        if (leaf.typeId() != QMetaType::QString) return leaf;
        static const QString home = QDir::cleanPath(QDir::homePath());
        // A home of "/" would match nearly any path, so nothing is replaced then.
        if (home.isEmpty() || home == QStringLiteral("/")) return leaf;
        QString text = leaf.toString();
        // A link's command keeps its escapes ("%2Fhome%2F..."), perhaps escaped twice: the path is looked
        // for in the decoded text, and a text that held one is kept decoded with the path taken out.
        QString decoded = text;
        // Each round undoes one level of escaping: "%252Fhome" becomes "%2Fhome", then "/home".
        // Four rounds bound the work.
        for (int round = 0; round < 4 && decoded.contains(QLatin1Char('%')); ++round) {
            const QString next = QUrl::fromPercentEncoding(decoded.toUtf8());
            if (next == decoded) break;
            decoded = next;
        }
        if (decoded != text && decoded.contains(home.mid(1), Qt::CaseInsensitive)) text = decoded;
        // Texts may reach here lower-cased (a deep link's command) and without their leading slash (the
        // command drops it), so the home folder is matched in any case, bare at the start of a text too.
        if (!text.contains(home.mid(1), Qt::CaseInsensitive)) return leaf;
        // The lookahead wants a slash, space, quote, angle bracket or the end after the home path,
        // so "/home/melon" stays when home is "/home/me". The match then runs to the next space,
        // quote or angle bracket, taking the file name with it.
        static const QRegularExpression path(
            QStringLiteral("(?:(?:file://)?") + QRegularExpression::escape(home) + QStringLiteral("|^") +
                QRegularExpression::escape(home.mid(1)) + QStringLiteral(")(?=[/\\s\"'<>]|$)[^\\s\"'<>]*"),
            QRegularExpression::CaseInsensitiveOption);
        text.replace(path, QStringLiteral("<path>"));
        return QVariant(text);
    });
}

QByteArray Telemetry::batchJson(const QVariantList& events) {
    QJsonArray array;
    for (const QVariant& event : events)
        array.append(QJsonValue::fromVariant(Util::jsonSafe(event)));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

void Telemetry::newSession() {
    std::lock_guard lock(lock_);
    newSessionLocked();
}

// The caller holds lock_; taking it again here would deadlock. Multiplying by 1000 leaves three
// digits for the random 1 to 999, so different milliseconds cannot give the same id.
void Telemetry::newSessionLocked() {
    const qint64 m = QDateTime::currentMSecsSinceEpoch();
    sid_ = Str::base36((m - epochMs) * 1000 + randomIn(1, 999));
}

QString Telemetry::sid() const {
    std::lock_guard lock(lock_);
    return sid_;
}

// Later writes win: the caller's data is overlaid by context and counter, then by the preset, then
// by type, ids and times. A caller therefore cannot override those reserved keys.
void Telemetry::event(const QString& name, const QVariantMap& data) {
    QVariantMap d = scrubbed(data).toMap();
    Context context;
    {
        std::lock_guard lock(providerLock_);
        // Runs under its own lock so that the provider cannot be swapped mid-call, and before
        // lock_ is taken so that a slow one does not hold up the queue.
        if (provider_) context = provider_();
    }
    d[QStringLiteral("zoom")] = context.zoom;
    d[QStringLiteral("dpr")] = context.dpr;
    d[QStringLiteral("beta")] = beta_.load();
    const qint64 counter = settings_.localEventCounter();
    d[QStringLiteral("lec")] = counter;
    // The counter runs from 0 to 9999999 and then starts again at 0.
    settings_.setLocalEventCounter((settings_.localEventCounter() + 1) %
                                   counterModulus);

    qsizetype count = 0;
    {
        std::lock_guard lock(lock_);
        const auto preset = presets_.find(name);
        if (preset != presets_.end()) {
            for (auto it = preset->begin(); it != preset->end(); ++it)
                d.insert(it.key(), it.value());
            // A preset serves one event; left in place, it would add its values to later ones too.
            presets_.erase(preset);
        }
        d[kType] = name;
        // A "show" opens its session before the id is stamped and a "hide" closes it after, so
        // both carry the id of the session they bound. Events after a "hide" carry "0" until a new
        // session starts.
        if (name == QStringLiteral("show")) newSessionLocked();
        d[QStringLiteral("sid")] = sid_;
        if (name == QStringLiteral("hide")) sid_ = QStringLiteral("0");
        const qint64 m = QDateTime::currentMSecsSinceEpoch();
        d[QStringLiteral("evtid")] = (m - epochMs) * 10000 + randomIn(1, 9999);
        d[QStringLiteral("ts")] = m;
        d[QStringLiteral("vc")] = vc_;
        d[QStringLiteral("uid")] = uid_;
        d[QStringLiteral("dev")] = false;
        d[QStringLiteral("lid")] = lid_;
        if (name == QStringLiteral("launch"))
            for (auto it = commonData_.begin(); it != commonData_.end(); ++it)
                d.insert(it.key(), it.value());
        // Drops the oldest 100 in one go: 1001 entries become 901, and the append makes 902.
        if (events_.size() > queueLimit) events_.remove(0, 100);
        events_.append(d);
        count = events_.size();
    }
    // Tried at 36, 72, 108 and so on, so a queue held back by a failure does not retry on each
    // event.
    if (count >= psize_ && count % psize_ == 0) flush(false);
}

// Merges into what already waits under this name, newer values winning. The data is scrubbed here
// because event adds presets after its own scrubbing.
void Telemetry::preset(const QString& name, const QVariantMap& data) {
    const QVariantMap clean = scrubbed(data).toMap();
    std::lock_guard lock(lock_);
    QVariantMap& entry = presets_[name];
    for (auto it = clean.begin(); it != clean.end(); ++it)
        entry.insert(it.key(), it.value());
}

// Folds a repeat into the newest queued event when type and method match: the old entry is removed
// and the new one sent with rep one higher. Three calls in a row leave one event with rep 3,
// provided no flush takes the queue in between.
void Telemetry::eventDedup(const QString& name, const QVariantMap& data) {
    QVariantMap d = data;
    qint64 rep = 1;
    bool repeat = false;
    {
        std::lock_guard lock(lock_);
        if (!events_.isEmpty()) {
            const QVariantMap last = events_.last().toMap();
            if (typeOf(last) == name) {
                const auto preset = presets_.constFind(name);
                // A waiting preset's method is looked at first because event would write it over
                // the caller's.
                const QVariant m = preset != presets_.cend() && preset->contains(QStringLiteral("method"))
                                       ? preset->value(QStringLiteral("method"))
                                       : d.value(QStringLiteral("method"));
                const auto newMethod = textOf(m);
                const auto lastMethod = textOf(last.value(QStringLiteral("method")));
                // Two missing methods compare equal, so events without one are folded by type
                // alone.
                if (newMethod == lastMethod) {
                    repeat = true;
                    const auto found = last.constFind(QStringLiteral("rep"));
                    const qint64 p = found == last.cend() ? 0 : (isInteger(*found) ? found->toLongLong() : 1);
                    events_.removeLast();
                    rep = p + 1;
                }
            }
        }
        d[QStringLiteral("rep")] = rep;
    }
    if (repeat) {
        // The event sent below counts itself again; it keeps the count of the one it replaces.
        const qint64 counter = settings_.localEventCounter();
        // Adding the modulus first keeps the step back in range: 0 goes to 9999999, not to -1.
        settings_.setLocalEventCounter((counter - 1 + counterModulus) % counterModulus);
    }
    event(name, d);
}

// An empty queue sends nothing, also when a flush has just taken its last events.
void Telemetry::eventIfLastDiffers(const QString& last, const QString& name, const QVariantMap& data) {
    {
        std::lock_guard lock(lock_);
        if (events_.isEmpty()) return;
        if (typeOf(events_.last().toMap()) == last) return;
    }
    event(name, data);
}

// Prints while tracing, then queues an "oops" event unless the last five queued are of that type.
// The test needs more than five entries, so with exactly five queued the next error still goes in.
void Telemetry::oops(const QString& function, const QString& message) {
    const QString rule(41, QChar(0x2014));
    printLine(rule);
    printLine(QStringLiteral("OOPS ") + message);
    printLine(function);
    printLine(rule);
    bool flood = false;
    {
        std::lock_guard lock(lock_);
        if (events_.size() > 5) {
            flood = true;
            for (qsizetype i = events_.size() - 5; i < events_.size(); ++i)
                flood = flood && typeOf(events_[i].toMap()) == QStringLiteral("oops");
        }
    }
    // Printed with the lock released: a blocked standard output must not hold up every thread's events.
    if (flood) {
        printLine(QStringLiteral("OOPSES: Five in a row, stop flooding GA"));
        return;
    }
    event(QStringLiteral("oops"),
          {{QStringLiteral("message"), message}, {QStringLiteral("function"), function}});
}

QString Telemetry::telemetryUrl() const {
    QString base = settings_.webServiceBaseURL().trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty()) return {};
    return base + QStringLiteral("/telemetry.php");
}

// With telemetry off the queue is saved, not sent. force lifts just the batch-size minimum; the
// 1800-second pause after a failure and the limit of one batch at a time still hold.
void Telemetry::flush(bool force) {
    const bool allowed = settings_.allowTelemetry();
    if (!allowed) {
        storeQueue();
        return;
    }
    // Without a web service the queue simply waits.
    const QString url = telemetryUrl();
    if (url.isEmpty()) return;

    QVariantList batch;
    {
        std::lock_guard lock(lock_);
        const qint64 sinceFail = lastFail_.secsTo(QDateTime::currentDateTimeUtc());
        if (sinceFail < backOffSeconds || (events_.size() < psize_ && !force) || flushingInProgress_) return;
        // Flag and removal share one lock, so two threads cannot take the same events. From 100
        // queued, 36 leave and 64 stay; inFlight_ keeps the 36 within reach of storeQueue.
        flushingInProgress_ = true;
        const qsizetype n = std::min<qsizetype>(events_.size(), psize_);
        batch = events_.mid(0, n);
        events_.remove(0, n);
        inFlight_ = batch;
    }
    std::weak_ptr<bool> alive = alive_;
    // Called with lock_ released: a post that cannot start completes at once, and flushCompleted
    // takes that lock.
    postJSON(url, batch, [this, alive, batch](std::optional<QString> error) {
        if (alive.expired() || !*alive.lock()) return;
        flushCompleted(!error, batch);
    });
}

// Without a network error, any status below 500 counts as delivered, so a 404 also ends the batch
// and it is not sent again.
void Telemetry::postJSON(const QString& url, const QVariantList& payload,
                         std::function<void(std::optional<QString>)> whenReady) {
    static const QString function = QStringLiteral("postJSON(url:payload:whenReady:)");
    const QByteArray body = batchJson(payload);
    const Networker::Headers headers{{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    const bool started = Networker::post(
        url, body, headers, Networker::jsonTimeoutMs, [whenReady](const Networker::Reply& reply) {
            if (reply.error) {
                whenReady(QStringLiteral("Network Error: ") + *reply.error);
            } else if (reply.status && *reply.status >= 500) {
                // The service did not take the batch: it is sent again later.
                whenReady(QStringLiteral("Server Error: %1 ").arg(*reply.status) +
                          Networker::shortPrefix(QString::fromUtf8(reply.body), 80));
            } else {
                whenReady(std::nullopt);
            }
        });
    if (!started) {
        // When flush started this post, its in-progress flag is still set here, so a flush
        // triggered by this event returns at once. whenReady clears the flag afterwards.
        oops(function, QStringLiteral("Problem creating telemetry url"));
        whenReady(QStringLiteral("Problem creating telemetry url"));
    }
}

// A failed batch goes behind events queued in the meantime and starts the pause. After success the
// rest is stored, so a restart does not bring back the batch just sent.
void Telemetry::flushCompleted(bool ok, const QVariantList& batch) {
    QVariantList copy;
    {
        std::lock_guard lock(lock_);
        flushingInProgress_ = false;
        inFlight_.clear();
        if (!ok) {
            events_.append(batch);
            lastFail_ = QDateTime::currentDateTimeUtc();
            return;
        }
        copy = events_;
    }
    storeEvents(copy);
    // Counted afresh because other threads may have queued events during the store. A queue of 100
    // goes on at 64 and stops at 28.
    qsizetype count = 0;
    {
        std::lock_guard lock(lock_);
        count = events_.size();
    }
    if (count >= psize_) {
        printLine(QStringLiteral("Telemetry Flush: Go on another round..."));
        flush(false);
    }
}

// Takes the stored list whole or not at all: one entry that is not a map leaves the queue as it
// was. The list replaces events_, so this belongs before the first event.
void Telemetry::restoreQueue() {
    const QVariant stored = defaults_.object(storeKey);
    if (!stored.isValid() || stored.typeId() != QMetaType::QVariantList) return;
    const QVariantList list = stored.toList();
    for (const QVariant& item : list)
        if (item.typeId() != QMetaType::QVariantMap) return;
    std::lock_guard lock(lock_);
    events_ = list;
}

// Including the batch in flight means that quitting before its reply does not lose it; the next
// launch restores it and can send it again.
void Telemetry::storeQueue() {
    QVariantList copy;
    {
        std::lock_guard lock(lock_);
        copy = inFlight_ + events_;
    }
    storeEvents(copy);
}

// Replaces the whole stored array; an entry with no storable form is skipped.
void Telemetry::storeEvents(const QVariantList& events) {
    QVariantList stored;
    stored.reserve(events.size());
    for (const QVariant& event : events)
        if (auto s = storableValue(event)) stored.append(*s);
    defaults_.setArray(stored, storeKey);
}

void Telemetry::printQueue() const {
    const QVariantList copy = queueSnapshot();
    for (qsizetype i = 0; i < copy.size(); ++i) {
        const QVariantMap event = copy[i].toMap();
        const QString json =
            QString::fromUtf8(QJsonDocument(QJsonValue::fromVariant(Util::jsonSafe(event)).toObject())
                                  .toJson(QJsonDocument::Compact));
        printLine(QString::number(i) + u' ' + typeOf(event).value_or(QString()) + u' ' + json);
    }
}

QVariantList Telemetry::queueSnapshot() const {
    std::lock_guard lock(lock_);
    return events_;
}

bool Telemetry::flushingInProgress() const {
    std::lock_guard lock(lock_);
    return flushingInProgress_;
}

QDateTime Telemetry::lastFail() const {
    std::lock_guard lock(lock_);
    return lastFail_;
}

void Telemetry::setLastFail(const QDateTime& when) {
    std::lock_guard lock(lock_);
    lastFail_ = when;
}
