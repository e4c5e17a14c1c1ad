/*
 * Decides when to ask the web service about releases, reads the JSON reply into the settings and
 * answers whether a newer package can be fetched. scheduleCheck() and timerCheckVersion() both
 * lead to checkVersion(), whose reply ends in handleVersionInfo(); that stores the values first
 * and emits signals afterwards. canAutoupdate() reads the values back from the settings, so it can
 * answer between replies too. lastVersionCheck_ keeps the requests a period apart.
 */
#include "preferences/Updater.h"

#include "core/Networker.h"
#include "core/Settings.h"
#include "core/Str.h"
#include "core/Telemetry.h"
#include "core/TimerSource.h"
#include "core/Trace.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>

namespace {

constexpr int requestTimeoutMs = 60000;

// A value of another JSON type counts as absent: a build sent as the number 120 instead of the
// text "120" gives the fallback.
QString textOf(const QJsonObject& object, const char* key, const QString& fallback = {}) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

} // namespace

Updater::Updater(const Config& config)
    : Updater(config, Settings::shared(), Telemetry::shared(), *TimerSource::system()) {}

Updater::Updater(const Config& config, Settings& settings, Telemetry& telemetry, TimerSource& timers)
    : config_(config), settings_(settings), telemetry_(telemetry), timers_(timers) {}

Updater::~Updater() = default;

void Updater::scheduleCheck() {
    if (timers_.now() - double(lastVersionCheck_) > double(config_.vercheckPeriod)) {
        // The updater may be gone when the timer fires, hence the guarded pointer. Several
        // activations within the delay can queue several timers; the first to fire stamps the
        // check and the later ones return at the period test in checkVersion().
        QPointer<Updater> self(this);
        timers_.after(double(config_.recheckDelay), [self] {
            if (self) self->checkVersion();
        });
    }
}

void Updater::timerCheckVersion() {
    checkVersion();
}

void Updater::checkVersion() {
    const double now = timers_.now();
    if (double(config_.vercheckPeriod) > now - double(lastVersionCheck_)) return;
    const QString url = requestUrl();
    // Without a web service there is nothing to ask.
    if (url.isEmpty()) return;
    // Stamped before the request, so a failed one is not repeated before the next period.
    lastVersionCheck_ = qint64(now);
    qCDebug(lcTrace).noquote() << "CHECK NEW VERSION";

    const QVariantMap common = telemetry_.commonData();
    const QByteArray agent = QStringLiteral("Glimra %1 Linux %2 %3")
                                 .arg(QString::number(telemetry_.vc()), common.value("os").toString(),
                                      common.value("ln").toString())
                                 .toUtf8();
    QPointer<Updater> self(this);
    Networker::get(url, {{"User-Agent", agent}}, requestTimeoutMs, [self](const Networker::Reply& reply) {
        if (!self) return;
        if (reply.status)
            self->handleVersionInfo(reply.body);
        else
            self->handleVersionInfo(std::nullopt);
    });
}

QString Updater::cacheToken() const {
    // The upper bound is exclusive, so the draw is 1 to 1600000. A draw written as "a1", uid "7-c"
    // and counter 5 give "a1U7BcL5".
    const qint64 draw = QRandomGenerator::system()->bounded(qint64(1), qint64(1600001));
    QString uid = settings_.uid();
    uid.replace(u'-', u'B');
    return Str::base36(draw).toLower() + u'U' + uid + u'L' + QString::number(settings_.localEventCounter());
}

QString Updater::baseAddress() const {
    QString base = settings_.webServiceBaseURL().trimmed();
    // Any number of trailing slashes becomes exactly one. packageAddressAllowed() relies on it:
    // without the closing slash, a longer host name that starts with the same letters would pass
    // its prefix test.
    while (base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty()) return {};
    return base + u'/';
}

QString Updater::requestUrl() const {
    const QString base = baseAddress();
    if (base.isEmpty()) return {};
    return base + QStringLiteral("api/version.json?anticache=") + cacheToken();
}

void Updater::handleVersionInfo(const std::optional<QByteArray>& data) {
    // A failed request leaves the stored values as they were, and no signal is sent.
    if (!data) return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        telemetry_.oops(QStringLiteral("checkVersion()"), QStringLiteral("Can't read version data"));
        return;
    }
    const QJsonObject info = doc.object();
    if (!config_.isBeta) {
        // The fallback gives version code 0, below any ordinary running version. An empty text
        // would give 10000, because versionCode() takes a missing first part as 1.
        const QString latest = textOf(info, "latestVersion", QStringLiteral("0.0.0"));
        settings_.setLatestVersionCode(versionCode(latest));
        settings_.setLatestVersionURL(textOf(info, "link"));
        settings_.setLatestVersionPackageUrl(textOf(info, "package"));
        // A missing or unreadable build becomes 0, which makes canAutoupdate() compare version
        // codes instead.
        settings_.setLatestBuild(decimalInteger(textOf(info, "build")).value_or(0));
        qCDebug(lcTrace).noquote() << "Received info: " << settings_.latestVersionCode()
                                   << settings_.latestBuild() << settings_.latestVersionURL()
                                   << settings_.latestVersionPackageUrl();
        if (canAutoupdate()) emit newVersionFound(latest);
    } else {
        settings_.setLatestVersionPackageUrl(textOf(info, "betaPackage"));
        settings_.setLatestBuild(decimalInteger(textOf(info, "betaBuild")).value_or(0));
        // Only the build number decides in a beta build.
        settings_.setLatestVersionCode(0);
        qCDebug(lcTrace).noquote() << "Received info B: " << settings_.latestVersionPackageUrl()
                                   << settings_.latestBuild();
        if (canAutoupdate()) emit revealUpdateButtons();
    }
    QMap<QString, QString> texts;
    for (auto it = info.begin(); it != info.end(); ++it)
        if (it.value().isString()) texts.insert(it.key(), it.value().toString());
    emit announcementReceived(texts);
}

bool Updater::packageAddressAllowed(const QString& url) const {
    if (url.size() <= 10) return false;
    const QString base = baseAddress();
    return !base.isEmpty() && url.startsWith(base, Qt::CaseSensitive);
}

QString Updater::packageUrl() const {
    return settings_.latestVersionPackageUrl();
}

qint64 Updater::latestBuild() const {
    return settings_.latestBuild();
}

bool Updater::canAutoupdate() const {
    if (!packageAddressAllowed(packageUrl())) return false;
    const qint64 latest = latestBuild();
    // A known build number decides alone. Otherwise versions are compared: running "2.3.1" is
    // 20301 and latest "2.4" is 20400, so an update is offered.
    if (latest > 0) return config_.runningBuild < latest;
    return versionCode(config_.runningVersion) < settings_.latestVersionCode();
}

std::optional<qint64> Updater::decimalInteger(const QString& text) {
    int start = 0;
    if (text.startsWith(u'+') || text.startsWith(u'-')) start = 1;
    // Refuses an empty text and a lone sign, which also makes text[0] below valid.
    if (text.size() <= start) return std::nullopt;
    for (int i = start; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    bool ok = false;
    // The leading "+" is ours to drop; the conversion checks the range.
    const qint64 value = (text[0] == u'+' ? text.mid(1) : text).toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

qint64 Updater::versionCode(const QString& version) {
    const QStringList parts = version.split(u'.');
    auto part = [&](int i, qint64 fallback) {
        if (i >= parts.size()) return fallback;
        return decimalInteger(parts[i]).value_or(fallback);
    };
    // "2.4.7" gives 20407 and "2.x" gives 20000. The codes sort like the versions as long as the
    // second and third parts stay below 100.
    return part(0, 1) * 10000 + part(1, 0) * 100 + part(2, 0);
}

qint64 Updater::bundleBuildNumber() {
    return decimalInteger(QString::number(GLIMRA_BUILD)).value_or(999999);
}

QString Updater::bundleShortVersion() {
    return QStringLiteral(GLIMRA_VERSION);
}
