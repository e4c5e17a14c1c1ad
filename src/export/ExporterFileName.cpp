// File names from templates: date and time codes, the captured application's name and two compact
// time-of-day codes, made safe to use as one file name.
#include "export/Exporter.h"

#include "core/Settings.h"
#include "core/Str.h"
#include "document/Document.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

QString inBase(qint64 value, int base, const char* digits) {
    QString out;
    do {
        out.prepend(QLatin1Char(digits[value % base]));
        value /= base;
    } while (value > 0);
    return out;
}

int secondsOfDay(const QTime& t) { return t.hour() * 3600 + t.minute() * 60 + t.second(); }

// Week of the year as the POSIX English locale counts it: weeks start on Sunday, week 1 holds 1 January,
// and the last days of December belong to week 1 of the next year when that week holds its 1 January.
int weekOfYear(const QDate& d) {
    const int sundayBased = d.dayOfWeek() % 7;
    const QDate weekStart = d.addDays(-sundayBased);
    if (weekStart.addDays(6) >= QDate(d.year() + 1, 1, 1)) return 1;
    const int jan1 = QDate(d.year(), 1, 1).dayOfWeek() % 7;
    return (d.dayOfYear() - 1 + jan1) / 7 + 1;
}

QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

} // namespace

QString Exporter::letterTimeCode(const QTime& time) {
    const qint64 q = 4 * qint64(secondsOfDay(time)) + time.msec() / 250;
    return inBase(q + 17576, 26, "abcdefghijklmnopqrstuvwxyz");
}

QString Exporter::base36TimeCode(const QTime& time) {
    const qint64 t = (secondsOfDay(time) + 1) / 2; // half a two-second step rounds up
    return Str::base36(t + 1296);
}

QString Exporter::expandTemplate(const QString& templ, const QDateTime& when, const QString& app) {
    const QDate d = when.date();
    const QTime t = when.time();
    const QLocale posix = QLocale::c();
    const int h12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    const QString ampm = t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    const std::pair<const char*, QString> codes[] = {
        {"%Y", QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'))},
        {"%y", two(d.year() % 100)},
        {"%m", two(d.month())},
        {"%b", posix.monthName(d.month(), QLocale::ShortFormat)},
        {"%B", posix.monthName(d.month(), QLocale::LongFormat)},
        {"%d", two(d.day())},
        {"%j", QStringLiteral("%1").arg(d.dayOfYear(), 3, 10, QLatin1Char('0'))},
        {"%A", posix.dayName(d.dayOfWeek(), QLocale::LongFormat)},
        {"%a", posix.dayName(d.dayOfWeek(), QLocale::ShortFormat)},
        {"%W", two(weekOfYear(d))},
        {"%Q", QString::number((d.month() - 1) / 3 + 1)},
        {"%H", two(t.hour())},
        {"%I", two(h12)},
        {"%p", ampm},
        {"%P", ampm.toLower()},
        {"%M", two(t.minute())},
        {"%S", two(t.second())},
    };
    QString name = templ;
    for (const auto& [code, value] : codes) name.replace(QLatin1String(code), value);
    name.replace(QLatin1String("%n"), app);
    name.replace(QLatin1String("%t"), letterTimeCode(t));
    name.replace(QLatin1String("%T"), base36TimeCode(t));

    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|]+"));
    name.replace(unsafe, QStringLiteral("-"));
    // Line breaks and other control characters have no place in a file name.
    static const QRegularExpression control(QStringLiteral("\\p{Cc}+"));
    name.remove(control);
    // A name longer than the file system takes would fail every save, in any folder.
    if (name.toUtf8().size() > maxNameBytes) {
        qsizetype keep = 0, bytes = 0;
        for (qsizetype i = 0; i < name.size();) {
            const qsizetype step = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
            const qsizetype more = name.mid(i, step).toUtf8().size();
            if (bytes + more > maxNameBytes) break;
            bytes += more;
            i += step;
            keep = i;
        }
        name.truncate(keep);
    }
    static const QRegularExpression edges(QStringLiteral("^[ \\t]+|[ \\t]+$"));
    name.remove(edges);
    // A leading dot would hide the file, and "." or ".." are no names at all.
    static const QRegularExpression leadingDots(QStringLiteral("^[.\\s]+"));
    name.remove(leadingDots);
    static const QRegularExpression onlySeparators(QStringLiteral("^[-_.\\s]*$"));
    if (onlySeparators.match(name).hasMatch()) return fallbackName;
    return name;
}

QString Exporter::fileName(const Document& doc, const std::optional<QString>& templ) {
    const QDateTime when =
        (doc.screenshotDate ? *doc.screenshotDate : QDateTime::currentDateTime()).toLocalTime();
    const QString t = templ ? *templ : Settings::shared().fileNameTemplate();
    return expandTemplate(t, when, doc.metadata.value(QStringLiteral("app")));
}

QString Exporter::templateCodes(const QString& templ) {
    static const QRegularExpression code(QStringLiteral("%[A-Za-z]"));
    QString out;
    for (const auto& m : code.globalMatch(templ)) out += m.captured(0);
    return out.remove(QLatin1Char('%'));
}

QString Exporter::templateCodes() { return templateCodes(Settings::shared().fileNameTemplate()); }
