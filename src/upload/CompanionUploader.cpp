/*
 * Passes images to another program through a shared folder and a sealed link, and keeps the
 * callbacks of those still waiting in a queue. upload() writes the file before it builds and opens
 * the link, then answer() completes the oldest entry. One single-shot timer serves the whole
 * queue: every entry gets the same timeout, so the front one is the first due. Failures before
 * queueing call done directly.
 */
#include "upload/CompanionUploader.h"

#include "core/Crypti.h"
#include "core/Settings.h"
#include "core/Telemetry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace {

const QString function = QStringLiteral("quibImage(callback:)");

double nowSeconds() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

CompanionUploader::CompanionUploader(Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {
    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this, &CompanionUploader::expire);
}

std::optional<QString> CompanionUploader::sharedFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return std::nullopt;
    const QString folder = QDir(data).filePath(groupName);
    if (!QDir().mkpath(folder)) return std::nullopt;
    // Only the user's own programs read the images waiting there.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QString CompanionUploader::percentEncoded(const QString& text) {
    QString out;
    for (const char c : text.toUtf8()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // Works on UTF-8 bytes, so one character may give several escapes: a colon becomes %3A,
        // and é becomes %C3%A9.
        if (plain)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString CompanionUploader::handOffUrl(const QString& fileName, double now, const QString& key) {
    // The shortest form that reads back as the same double, so the time survives the trip as text.
    const QString payload = QString::number(now, 'g', QLocale::FloatingPointShortest) + u':' + fileName;
    const std::optional<QString> sealed = Crypti::encrypt(payload, key);
    if (!sealed) return {};
    return QStringLiteral("quib://upload=") + percentEncoded(*sealed);
}

std::optional<QString> CompanionUploader::openReady(const QString& sealed, double now, const QString& key) {
    if (sealed.isEmpty()) return std::nullopt;
    const std::optional<QString> text = Crypti::decrypt(sealed, key);
    if (!text) return std::nullopt;
    // Only the first colon separates, so the part after the time may contain colons itself.
    const qsizetype colon = text->indexOf(u':');
    if (colon < 0) return std::nullopt;
    bool ok = false;
    const double sent = text->left(colon).toDouble(&ok);
    // A NaN would make the comparison false and slip through the window, so non-finite times are
    // refused first. The limit itself is out: with now at 1000, a time of 970.5 passes and 970
    // does not.
    if (!ok || !std::isfinite(sent) || std::abs(now - sent) >= replyWindowSeconds) return std::nullopt;
    return text->mid(colon + 1);
}

bool CompanionUploader::openLink(const QString& link) {
    return QProcess::startDetached(QStringLiteral("xdg-open"), {link});
}

void CompanionUploader::upload(const QByteArray& bytes, const QString& fileName,
                               std::function<void(const UploadResult&)> done) {
    const std::optional<QString> folder = sharedFolder();
    if (!folder) {
        Telemetry::shared().oops(function, "No shared folder");
        done({QString(), QStringLiteral("Can't reach the folder shared with Vandrelo")});
        return;
    }
    if (hooks_.cleanFolder) hooks_.cleanFolder(*folder);
    const QString path = QDir(*folder).filePath(fileName);
    QSaveFile file(path);
    // A file Vandrelo would find cut short (or not at all) must not be announced to it.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        Telemetry::shared().oops(function, file.errorString());
        done({QString(), file.errorString()});
        return;
    }
    if (hooks_.markAsCapture) hooks_.markAsCapture(path);
    const QString link = handOffUrl(fileName, nowSeconds(), Settings::shared().uploaderKeyString());
    if (link.isEmpty()) {
        Telemetry::shared().oops(function, "Failed to construct URL");
        done({QString(), QStringLiteral("Failed to construct URL")});
        return;
    }
    pending_.push_back({std::move(done), QDateTime::currentMSecsSinceEpoch() + answerTimeoutMs});
    // A running timer already belongs to an older entry, which is due sooner, so it is left alone.
    if (!expiry_.isActive()) expiry_.start(answerTimeoutMs);
    if (!openLink(link)) {
        Telemetry::shared().oops(function, "No program opens quib:// links");
        answer({QString(), QStringLiteral("Vandrelo is not installed")});
    }
}

void CompanionUploader::answer(const UploadResult& result) {
    if (pending_.empty()) return;
    Pending first = std::move(pending_.front());
    pending_.pop_front();
    expiry_.stop();
    // The timer was set for the entry just removed. It is set again for the next one, at once if
    // that deadline has passed, since a negative interval is not valid.
    if (!pending_.empty())
        expiry_.start(
            int(std::max<qint64>(0, pending_.front().deadlineMs - QDateTime::currentMSecsSinceEpoch())));
    // Runs last, when queue and timer are settled, so the callback may start another upload.
    first.done(result);
}

void CompanionUploader::expire() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    bool any = false;
    // The timer may fire a little early; then nothing is removed and it is set again for the
    // remainder. The callbacks of expired entries are dropped without being run, and one signal
    // covers all entries removed in this pass.
    while (!pending_.empty() && pending_.front().deadlineMs <= now) {
        pending_.pop_front();
        any = true;
    }
    if (!pending_.empty()) expiry_.start(int(pending_.front().deadlineMs - now));
    if (any) Q_EMIT handOffExpired();
}
