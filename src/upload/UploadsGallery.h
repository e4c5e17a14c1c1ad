#pragma once
// The web service's page of the user's past uploads. Its link carries a code the service checks: the
// time, a number made from the start of the token, and a SHA-256 over the time, the whole token and a key
// the service shares; the token itself never appears in it.
#include <QString>

#include <optional>

class UploadsGallery {
public:
    static inline const QString galleryPath = QStringLiteral("/gallery.html?code=");

    // The number whose base-36 digits are the random digit (1 to 34) and the token's first five
    // characters; "0" when those are not base-36 digits.
    static QString userPart(const QString& token, int randomDigit);
    // "<seconds>.<user part>.<64 hex digits>".
    static QString code(const QString& token, qint64 nowSeconds, int randomDigit, const QString& key);
    // The page on the web service at base; none when there is no service or it is not an http(s) URL.
    static std::optional<QString> url(const QString& base, const QString& code);
    // The page for now, with a fresh random digit and the settings' key.
    static std::optional<QString> urlNow(const QString& token);
};
