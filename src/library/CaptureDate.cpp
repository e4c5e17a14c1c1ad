#include "library/CaptureDate.h"

#include "core/Str.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

std::optional<qint64> unixSeconds(const QDate& date, const QTime& time, const QTimeZone& zone) {
    // Out-of-range fields (an hour of 30, a month of 13) give no date.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QDateTime at(date, time, zone);
    if (!at.isValid()) return std::nullopt;
    return at.toSecsSinceEpoch();
}

} // namespace

std::optional<qint64> CaptureDate::creationTime(const QString& path) {
    struct statx st {};
    const QByteArray native = QFile::encodeName(path);
    if (::statx(AT_FDCWD, native.constData(), 0, STATX_BTIME, &st) != 0) return std::nullopt;
    if (!(st.stx_mask & STATX_BTIME)) return std::nullopt;
    return qint64(st.stx_btime.tv_sec);
}

qint64 CaptureDate::secondsOfTimeCode(const QString& code) {
    return qint64(double(Str::number(code.toLower()) - 17576) * 0.25);
}

qint64 CaptureDate::of(const QString& fileName, const std::optional<qint64>& creation, const QTimeZone& zone) {
    std::optional<qint64> date;
    if (const auto digits = Str::firstGroup(QStringLiteral("\\-(20[0-9]{6})\\-"), fileName)) {
        const QDate day = QDate::fromString(*digits, QStringLiteral("yyyyMMdd"));
        if (const auto code = Str::firstGroup(QStringLiteral("\\-20[0-9]{6}\\-([a-z]{4})"), fileName)) {
            const qint64 s = secondsOfTimeCode(*code);
            // Only a time within the day parses; a parse that fails is not retried without the time.
            const QTime time = s >= 0 && s < 86400 ? QTime(int(s / 3600), int(s % 3600 / 60), int(s % 60))
                                                   : QTime();
            date = unixSeconds(day, time, zone);
        } else {
            date = unixSeconds(day, QTime(0, 0), zone);
        }
    }
    if (!date) {
        if (const auto dashed = Str::firstGroup(QStringLiteral("(20[0-9]{2}\\-[0-9]{2}\\-[0-9]{2})"), fileName))
            date = unixSeconds(QDate::fromString(*dashed, QStringLiteral("yyyy-MM-dd")), QTime(0, 0), zone);
    }
    // The creation time is the more precise when it agrees with the name to within a day.
    if (creation && (!date || std::abs(*creation - *date) < 86400)) date = creation;
    return date.value_or(0);
}
