/*
 * Wraps a QCache in one mutex, so lookups, which also renew an entry's place in the eviction
 * order, cannot collide with inserts. Callers get images by value, never pointers into the cache.
 * The limit arrives through setCountLimit(), directly or from the settings signal, and lowering it
 * evicts at once.
 */
#include "library/ThumbnailCache.h"

#include "core/Settings.h"

#include <limits>

void ThumbnailCache::attachToSettings(Settings& settings, QObject* context) {
    // Direct: the limit is taken under the cache's own lock, on whichever thread set it.
    QObject::connect(
        &settings.changes(), &SettingsSignals::thumbnailCountLimitChanged, context,
        [this](qint64 limit) { setCountLimit(limit); }, Qt::DirectConnection);
}

ThumbnailCache::ThumbnailCache() {
    // QCache starts with a maximum cost of 100, which would act as a hidden limit while limit_ is
    // 0.
    cache_.setMaxCost(std::numeric_limits<int>::max());
}

void ThumbnailCache::setCountLimit(qint64 limit) {
    std::lock_guard lock(mutex_);
    limit_ = limit < 0 ? 0 : limit;
    // Every thumbnail costs 1, so the cost limit is the count limit.
    cache_.setMaxCost(limit_ == 0 || limit_ > std::numeric_limits<int>::max()
                          ? std::numeric_limits<int>::max()
                          : int(limit_));
}

qint64 ThumbnailCache::countLimit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

void ThumbnailCache::insert(const QString& key, const QImage& thumbnail) {
    std::lock_guard lock(mutex_);
    // The cache owns this heap copy and deletes it on eviction, replacement or removal.
    cache_.insert(key, new QImage(thumbnail), 1);
}

std::optional<QImage> ThumbnailCache::object(const QString& key) const {
    std::lock_guard lock(mutex_);
    // Copied while the lock is held, since a later insert on another thread may delete the cached
    // image.
    if (const QImage* image = cache_.object(key)) return *image;
    return std::nullopt;
}

void ThumbnailCache::remove(const QString& key) {
    std::lock_guard lock(mutex_);
    cache_.remove(key);
}

void ThumbnailCache::clear() {
    std::lock_guard lock(mutex_);
    cache_.clear();
}

int ThumbnailCache::count() const {
    std::lock_guard lock(mutex_);
    return int(cache_.count());
}
