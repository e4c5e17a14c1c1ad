#pragma once
// The library's cache of gallery thumbnails, keyed by file path; one for the run, made by its owner. It holds
// at most countLimit thumbnails (0: no limit) and drops the least recently used first. Safe on any thread.
#include <QCache>
#include <QImage>
#include <QString>

#include <mutex>
#include <optional>

class QObject;
class Settings;

class ThumbnailCache {
public:
    ThumbnailCache();
    // Lets the setter of libLimit of settings set the count limit of this cache for as long as context
    // lives; the cache outlives context.
    void attachToSettings(Settings& settings, QObject* context);

    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    void setCountLimit(qint64 limit);
    qint64 countLimit() const;

    void insert(const QString& key, const QImage& thumbnail);
    std::optional<QImage> object(const QString& key) const;
    void remove(const QString& key);
    void clear();
    int count() const;

private:
    mutable std::mutex mutex_;
    qint64 limit_ = 0;
    mutable QCache<QString, QImage> cache_;
};
