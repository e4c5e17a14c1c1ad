// Image files read on a worker: the result comes back on the GUI thread, only the newest load of a living
// loader is delivered, and a big file does not stop the event loop.
#include "platform/ImageFileLoader.h"

#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The picture is saved from a format without alpha, so a premultiplied result later on shows the
// loader's own conversion. A failed save is recorded with EXPECT, because ASSERT cannot be used in
// a function that returns a value.
QString writePng(const QTemporaryDir& dir, const QString& name, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// Waits for every read started so far, and for what they post back.
void settle() {
    // ASSERT leaves only settle(), not the test that called it, so a timeout is recorded as a
    // failure and the caller's own checks still run.
    ASSERT_TRUE(WaitFor::backgroundWorkDone()) << "a read never finished";
}

} // namespace

TEST(ImageFileLoader, DeliversThePremultipliedImageOnTheGuiThread) {
    QTemporaryDir dir;
    const QString path = writePng(dir, "blue.png", {30, 20}, QColor(20, 40, 230));
    ImageFileLoader loader;
    std::optional<ImageFileLoader::Result> got;
    QThread* deliveredOn = nullptr;
    loader.load(path, [&](const ImageFileLoader::Result& r) {
        got = r;
        deliveredOn = QThread::currentThread();
    });
    // No event loop has turned since load(), so a result at this point could only have come from a
    // direct call.
    EXPECT_FALSE(got) << "delivered inside load(), not from the event loop";
    EXPECT_TRUE(loader.busy());
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); })) << "no result";
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
    ASSERT_TRUE(*got) << got->error.toStdString();
    EXPECT_EQ(got->image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(got->image.size(), QSize(30, 20));
    // The colour is opaque, so premultiplying leaves its channels as they were and an exact
    // comparison holds.
    EXPECT_EQ(got->image.pixelColor(5, 5), QColor(20, 40, 230));
    EXPECT_FALSE(loader.busy());
}

TEST(ImageFileLoader, OnlyTheNewestLoadOfALivingLoaderIsDelivered) {
    QTemporaryDir dir;
    const QString big = writePng(dir, "big.png", {3000, 3000}, Qt::red);
    const QString small = writePng(dir, "small.png", {10, 10}, Qt::green);

    // A newer load replaces an older one, whichever finishes first.
    ImageFileLoader loader;
    QList<QSize> delivered;
    const auto record = [&](const ImageFileLoader::Result& r) { delivered << r.image.size(); };
    loader.load(small, record);
    loader.load(big, record);
    // The three calls follow each other without a turn of the event loop, so no result can be
    // delivered before the last one is asked for. The first small read may well be finished by now
    // and must still be dropped.
    loader.load(small, record);
    settle();
    // Both small loads would give the same size, so it is the length of the list that shows the
    // first was not delivered: two deliveries would leave two entries of 10 x 10.
    EXPECT_EQ(delivered, QList<QSize>{QSize(10, 10)});

    // A loader gone with its owner delivers nothing.
    auto owner = std::make_unique<QObject>();
    // The loader is a child of owner, so owner.reset() deletes it and the test must not delete it
    // itself.
    auto* owned = new ImageFileLoader(owner.get());
    bool called = false;
    owned->load(big, [&](const ImageFileLoader::Result&) { called = true; });
    owner.reset();
    // The read may outlast its loader. Waiting here gives a late delivery its chance to show up,
    // and keeps called alive until the work is done.
    settle();
    EXPECT_FALSE(called);
}

TEST(ImageFileLoader, AFileThatIsNoImageGivesItsReason) {
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.png");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image at all");
    f.close();
    // A PNG whose header is sound and whose data is cut off: taken on its header, refused on decoding.
    const QString whole = writePng(dir, "whole.png", {200, 200}, Qt::blue);
    QFile w(whole);
    ASSERT_TRUE(w.open(QIODevice::ReadOnly));
    const QByteArray bytes = w.readAll();
    const QString cut = dir.filePath("cut.png");
    QFile c(cut);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    // A PNG starts with an 8-byte signature and a 25-byte header chunk, 33 bytes in all. Cutting
    // at 40 keeps both whole and ends 7 bytes into what follows, before the picture can be
    // complete.
    c.write(bytes.left(40));
    c.close();

    // The two expectations are separate because canRead() and a full load may disagree: the cut
    // file passes the first and fails the second.
    struct Case {
        QString path;
        bool cheaplyReadable;
        ImageFileLoader::Failure failure;
    };
    const Case cases[] = {
        {text, false, ImageFileLoader::Failure::NotAnImage},
        {cut, true, ImageFileLoader::Failure::NotAnImage},
        {dir.filePath("missing.png"), false, ImageFileLoader::Failure::NoFile},
        {dir.path(), false, ImageFileLoader::Failure::NoFile},
        {whole, true, ImageFileLoader::Failure::None},
    };
    ImageFileLoader loader;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path.toStdString());
        EXPECT_EQ(ImageFileLoader::canRead(k.path), k.cheaplyReadable);
        std::optional<ImageFileLoader::Result> got;
        loader.load(k.path, [&](const ImageFileLoader::Result& r) { got = r; });
        // The callback writes to this round's got, so each round waits for its result before got
        // goes out of scope and the next load starts.
        ASSERT_TRUE(spinUntil([&] { return got.has_value(); })) << "no result";
        EXPECT_EQ(got->failure, k.failure);
        // An error text and an image exclude each other: a failure has a text and a null image, a
        // success an image and no text.
        EXPECT_EQ(got->error.isEmpty(), k.failure == ImageFileLoader::Failure::None)
            << got->error.toStdString();
        EXPECT_EQ(got->image.isNull(), k.failure != ImageFileLoader::Failure::None);
    }
}

TEST(ImageFileLoader, ABigFileDecodesWhileTheGuiTimerKeepsTicking) {
    QTemporaryDir dir;
    QImage image(8000, 8000, QImage::Format_RGB32);
    QPainter p(&image);
    // A new QImage has undefined contents, so the whole area is painted before the red quarter
    // goes on top.
    p.fillRect(image.rect(), Qt::white);
    p.fillRect(QRect(4000, 4000, 4000, 4000), QColor(200, 30, 30));
    // The painter must let go of the image before it is written and then replaced below.
    p.end();
    const QString path = dir.filePath("big.png");
    QImageWriter writer(path, "PNG");
    // Light compression keeps the time spent on preparing the file down.
    writer.setCompression(1);
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    // Frees the source pixels, 8000 x 8000 x 4 bytes = 256 MB, before the loader needs as much for
    // its own copy.
    image = QImage();

    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    ImageFileLoader loader;
    std::optional<ImageFileLoader::Result> got;
    int ticksAtDelivery = 0;
    loader.load(path, [&](const ImageFileLoader::Result& r) {
        got = r;
        // Taken inside the callback, so ticks that come after the delivery do not count.
        ticksAtDelivery = ticks;
    });
    EXPECT_EQ(ticks, 0) << "load() returned only after the timer had to wait";
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); }, 60000)) << "the big file was never read";
    ASSERT_TRUE(*got) << got->error.toStdString();
    EXPECT_EQ(got->image.size(), QSize(8000, 8000));
    // The last pixel of the last row lies in the red quarter, which covers 4000 to 7999 both ways,
    // so this shows that the file was decoded to its end.
    EXPECT_EQ(got->image.pixelColor(7999, 7999), QColor(200, 30, 30));
    // Decoding 256 MB of pixels takes far longer than a few 5 ms ticks: on the GUI thread none would run.
    EXPECT_GE(ticksAtDelivery, 3) << "the event loop stood still while the file was decoded";
}
