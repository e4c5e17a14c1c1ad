/*
 * Builds the link to the gallery page. urlNow gathers what varies, namely the clock, a random
 * digit and the settings, and passes it to code and url, whose results depend on their arguments
 * alone.
 */
#include "upload/UploadsGallery.h"

#include "core/Crypti.h"
#include "core/Settings.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>

QString UploadsGallery::userPart(const QString& token, int randomDigit) {
    // The leading digit is not zero, so zeros at the token's start still count: digit 2 with
    // "0000z" reads "20000z", which is 120932387.
    const QString digits = QString::number(randomDigit, 36) + token.left(5);
    // toULongLong ignores blanks at the ends, so this check is what rejects a start like "abcd ".
    for (const QChar c : digits)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return QStringLiteral("0");
    bool ok = false;
    const qulonglong n = digits.toULongLong(&ok, 36);
    return ok ? QString::number(n) : QStringLiteral("0");
}

QString UploadsGallery::code(const QString& token, qint64 nowSeconds, int randomDigit, const QString& key) {
    const QString time = QString::number(nowSeconds);
    const QByteArray digest = Crypti::sha256((time + token + key).toUtf8()).toHex();
    return time + u'.' + userPart(token, randomDigit) + u'.' + QString::fromLatin1(digest);
}

std::optional<QString> UploadsGallery::url(const QString& base, const QString& code) {
    if (base.isEmpty()) return std::nullopt;
    const QString text = base + galleryPath + code;
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) return std::nullopt;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != "https" && scheme != "http") return std::nullopt;
    return text;
}

std::optional<QString> UploadsGallery::urlNow(const QString& token) {
    // The upper bound is exclusive: 1 to 34.
    const int digit = int(QRandomGenerator::global()->bounded(1, 35));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return url(Settings::shared().webServiceBaseURL(),
               code(token, now, digit, Settings::shared().galleryKey()));
}
