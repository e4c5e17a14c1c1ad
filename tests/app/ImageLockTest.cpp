// The screenshot's pixel data is shared with background readers under the document's lockImageData: a
// new screenshot must not replace the image under a reader's feet.
#include "app/AppLogic.h"
#include "app/CaptureCommands.h"

#include "HubFixture.h"

#include "document/Document.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

QImage plain(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::darkCyan);
    return img;
}

class ImageLock : public hubtest::HubTest {};

TEST_F(ImageLock, LoadingANewScreenshotWaitsForAReaderOfThePixelData) {
    Document& appl = doc();
    ASSERT_TRUE(app->capture().loadImage(plain(40, 30), false));

    std::atomic<bool> holding{false};
    int widthAtStart = 0, widthAtEnd = 0;
    std::thread reader([&] {
        std::lock_guard<std::mutex> lock(appl.lockImageData);
        widthAtStart = appl.imgSource->width();
        holding = true;
        // A copy of a large screenshot's pixels takes a while.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        widthAtEnd = appl.imgSource->width();
    });
    while (!holding)
        std::this_thread::yield();
    EXPECT_TRUE(app->capture().loadImage(plain(64, 48), false));
    reader.join();
    EXPECT_EQ(widthAtStart, 40);
    EXPECT_EQ(widthAtEnd, 40);
    EXPECT_EQ(appl.imgSource->width(), 64);
    EXPECT_EQ(appl.pixels, nullptr); // fetched again for the new image
}

} // namespace
