#pragma once
// Text and data helpers: digests, regular-expression matches, JSON objects, digit filters and the letter
// code of file names. Stateless; safe on any thread. Failures give empty results.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class Str {
public:
    Str() = delete;

    // SHA-256 digest, 32 bytes.
    static QByteArray sha256(const QByteArray& data);
    // Lower-case hexadecimal, two digits per byte.
    static QString hexString(const QByteArray& data);

    // Base 36 in digits and lower-case letters ("0"-"9", "a"-"z"), "-" before a negative number.
    static QString base36(qint64 n);

    // The letter code: base 26 with "a" = 0 … "z" = 25, no leading "a"; 0 and below give the empty text.
    static QString letters(qint64 n);
    // The inverse for lower-case letters, read from the UTF-8 bytes (other bytes count as byte − 97).
    // A code too long for a 64-bit integer gives 0.
    static qint64 number(const QString& letters);

    // Every match of the pattern (case-insensitive, over the whole text): the whole match, then every
    // capture group in order; a group that took no part is none. A pattern that does not compile: empty.
    static QList<QList<std::optional<QString>>> allGroups(const QString& pattern, const QString& text);
    // The first group of the first match; none without a match, a group, or when the group took no part.
    static std::optional<QString> firstGroup(const QString& pattern, const QString& text);
    // The texts of all whole matches, in order.
    static QStringList matches(const QString& pattern, const QString& text);

    // The JSON object in the text; anything else gives the empty dictionary.
    static QVariantMap jsonObject(const QString& text);

    // The decimal number of the text's digits once everything else is dropped ("1,280 px" → 1280);
    // no digits, or a number beyond the 64-bit range, give 0.
    static qint64 digitsOnly(const QString& text);
};
