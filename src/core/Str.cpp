/*
 * Stateless conversions between bytes, numbers, patterns, JSON and text. The pattern functions
 * share compile(), so they all ignore case, and firstGroup builds on allGroups. Failures come back
 * as an empty or zero result, which callers cannot tell from a real empty or zero one.
 */
#include "core/Str.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QRegularExpression compile(const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

} // namespace

QByteArray Str::sha256(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QString Str::hexString(const QByteArray& data) {
    return QString::fromLatin1(data.toHex());
}

QString Str::base36(qint64 n) {
    // The loop below writes no digit for 0, so it needs its own answer.
    if (n == 0) return QStringLiteral("0");
    // The magnitude without negating: the lowest 64-bit number has no positive twin.
    quint64 v = n < 0 ? quint64(-(n + 1)) + 1 : quint64(n);
    QString out;
    while (v > 0) {
        // Remainders come lowest digit first, hence prepend: 71 gives "z" (35), then "1", so "1z".
        out.prepend(QLatin1Char("0123456789abcdefghijklmnopqrstuvwxyz"[v % 36]));
        v /= 36;
    }
    if (n < 0) out.prepend(u'-');
    return out;
}

// 26 gives remainder 0 ("a"), then 1 ("b"), so "ba"; number("ba") returns 1 × 26 + 0 = 26.
QString Str::letters(qint64 n) {
    QString out;
    while (n >= 1) {
        out.prepend(QChar('a' + int(n % 26)));
        n /= 26;
    }
    return out;
}

qint64 Str::number(const QString& letters) {
    // Horner's form of the sum of (byte − 97) × 26^distance-from-the-end; leading "a" digits stay 0, so only
    // codes that really exceed the range overflow, and those give 0.
    qint64 n = 0;
    for (const char byte : letters.toUtf8()) {
        // Without the unsigned cast, bytes above 127 would turn negative where char is signed. An
        // upper-case "A" counts as 65 − 97 = −32.
        const qint64 digit = qint64(static_cast<unsigned char>(byte)) - 97;
        if (__builtin_mul_overflow(n, qint64(26), &n) || __builtin_add_overflow(n, digit, &n)) return 0;
    }
    return n;
}

QList<QList<std::optional<QString>>> Str::allGroups(const QString& pattern, const QString& text) {
    const QRegularExpression re = compile(pattern);
    if (!re.isValid()) return {};
    QList<QList<std::optional<QString>>> out;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QList<std::optional<QString>> groups;
        // captureCount() leaves out the whole match, so the loop runs up to and including it.
        for (int i = 0; i <= re.captureCount(); ++i) {
            // A start of -1 marks a group that took no part; one that matched nothing has a real
            // position and gives an empty text instead.
            if (m.capturedStart(i) < 0)
                groups.append(std::nullopt);
            else
                groups.append(m.captured(i));
        }
        out.append(groups);
    }
    return out;
}

std::optional<QString> Str::firstGroup(const QString& pattern, const QString& text) {
    const auto all = allGroups(pattern, text);
    // Each row holds at least the whole match, so fewer than two entries means the pattern has no
    // capture group.
    if (all.isEmpty() || all.first().size() < 2) return std::nullopt;
    return all.first().at(1);
}

QStringList Str::matches(const QString& pattern, const QString& text) {
    const QRegularExpression re = compile(pattern);
    if (!re.isValid()) return {};
    QStringList out;
    auto it = re.globalMatch(text);
    while (it.hasNext())
        out.append(it.next().captured(0));
    return out;
}

QVariantMap Str::jsonObject(const QString& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A valid document whose top level is an array is refused too.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    return doc.object().toVariantMap();
}

// Signs and decimal points are dropped like any other character, so "-12.5" gives 125. Only the
// ASCII digits 0 to 9 count.
qint64 Str::digitsOnly(const QString& text) {
    qint64 n = 0;
    bool any = false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') continue;
        any = true;
        if (__builtin_mul_overflow(n, qint64(10), &n) ||
            __builtin_add_overflow(n, qint64(c.unicode() - u'0'), &n))
            return 0;
    }
    return any ? n : 0;
}
