// The gallery's thumbnail cache keeps at most its count limit, dropping the least recently used.
#include "library/ThumbnailCache.h"

#include <gtest/gtest.h>

TEST(ThumbnailCache, KeepsAtMostTheCountLimitDroppingTheLeastRecentlyUsed) {
    ThumbnailCache cache;
    const QImage thumb(4, 4, QImage::Format_ARGB32_Premultiplied);
    cache.setCountLimit(2);
    cache.insert("a", thumb);
    cache.insert("b", thumb);
    ASSERT_TRUE(cache.object("a")); // "a" is now the most recently used
    cache.insert("c", thumb);
    EXPECT_EQ(cache.count(), 2);
    EXPECT_TRUE(cache.object("a"));
    EXPECT_FALSE(cache.object("b"));

    cache.setCountLimit(1); // lowering the limit drops at once
    EXPECT_EQ(cache.count(), 1);

    cache.setCountLimit(0); // no limit
    EXPECT_EQ(cache.countLimit(), 0);
    for (int i = 0; i < 500; ++i)
        cache.insert(QString::number(i), thumb);
    EXPECT_EQ(cache.count(), 501);
}
