/*
 * Keeps a library record's text dictionary together with values parsed or built from it. ts_ and
 * gone_ are copies of their keys, so the setters and mergeFrom() update both sides. The file URL,
 * gallery object and folded text are cached under cacheLock_, which isn't recursive: no method may
 * call another that takes it while holding it.
 */
#include "library/GrabData.h"

#include "analysis/ColorMagic.h"

#include <limits>

GrabData::GrabData(LibraryRecord record) : content(std::move(record)) {
    ts_ = intValue(LibraryKey::ts);
    gone_ = intValue(LibraryKey::gone);
}

qint64 GrabData::parseInteger(const QString& text) {
    const qsizetype n = text.size();
    if (n == 0) return 0;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == n) return 0;
    // Accumulated as a negative number, whose range holds the most negative value too.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return 0;
        const int digit = c - u'0';
        // Tested before multiplying, since signed overflow is undefined. Division rounds toward
        // zero, so the limit is exact: at -922337203685477580 a next digit of 8 still fits and 9
        // gives 0.
        if (value < (lowest + digit) / 10) return 0;
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (value == lowest) return 0;
    return -value;
}

qint64 GrabData::intValue(const QString& key) const {
    return parseInteger(content.value(key));
}

bool GrabData::isSafeFilename(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(QChar(0));
}

void GrabData::setTs(qint64 value) {
    content.insert(LibraryKey::ts, QString::number(value));
    ts_ = value;
}

void GrabData::setGone(qint64 value) {
    content.insert(LibraryKey::gone, QString::number(value));
    gone_ = value;
}

std::optional<QUrl> GrabData::fileURL(const QString& folderURLString) {
    std::lock_guard lock(cacheLock_);
    // Once a URL is kept, the folder argument no longer matters.
    if (fileURL_) return fileURL_;
    const QString name = filename();
    if (!isSafeFilename(name)) return std::nullopt;
    const QUrl folder(folderURLString, QUrl::StrictMode);
    if (!folder.isValid() || folder.isRelative() || !folderURLString.endsWith(u'/')) return std::nullopt;
    QUrl url = folder;
    // setPath() takes the name as plain text, so a "#" or "?" in it stays part of the path.
    url.setPath(folder.path() + name);
    if (!url.isValid()) return std::nullopt;
    fileURL_ = url;
    return fileURL_;
}

QStringList GrabData::colors() const {
    const QString text = content.value(LibraryKey::colors);
    // Splitting an empty text would give one empty entry instead of none.
    if (text.isEmpty()) return {};
    return text.split(u',');
}

void GrabData::computeLibObject(const QString& folderURLString) {
    // fileURL() has released the lock before it is taken again below. Without a URL, an earlier
    // object stays.
    const auto url = fileURL(folderURLString);
    if (!url) return;
    LibObject object{*url, intValue(LibraryKey::width), intValue(LibraryKey::height),
                     ColorMagic::hexToCGColor(content.value(LibraryKey::basecolor), 1.0)};
    std::lock_guard lock(cacheLock_);
    libObject_ = std::move(object);
}

std::optional<LibObject> GrabData::libObject() const {
    std::lock_guard lock(cacheLock_);
    return libObject_;
}

QString GrabData::foldedOcr() {
    std::lock_guard lock(cacheLock_);
    if (!foldedOcr_) foldedOcr_ = content.value(LibraryKey::ocr).toCaseFolded();
    return *foldedOcr_;
}

void GrabData::mergeFrom(const LibraryRecord& newer) {
    for (auto it = newer.cbegin(); it != newer.cend(); ++it) {
        if (it.key() == LibraryKey::gone) continue;
        content.insert(it.key(), it.value());
    }
    ts_ = intValue(LibraryKey::ts);
    std::lock_guard lock(cacheLock_);
    // Only cleared: libObject() returns none until computeLibObject() runs again. The folded text
    // is rebuilt on the next search, and fileURL_ is kept.
    libObject_.reset();
    foldedOcr_.reset();
}
