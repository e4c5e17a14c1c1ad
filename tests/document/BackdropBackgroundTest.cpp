/*
 * Draws the backdrop's fills into an offscreen layer tree and compares the pixels with expected
 * colours: a test fills in the record, setup() or setImage() turns it into contents of lbackdrop
 * or lgradient, and render() returns the result. The parsing of the record's texts and the shadow
 * values derived from its colours are checked alongside. Picture files, desktop files and blurred
 * copies are produced in the background, so those tests start the work, wait for a signal or for
 * idle, and read pixels and signal counts after that. The desktop picture source is shared by the
 * whole class, so a scoped object installs and removes it.
 */
#include "document/Backdrop.h"
#include "document/Document.h"
#include "support/SpinUntil.h"
#include "support/TestEvents.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

#include <condition_variable>
#include <mutex>

namespace {

// The backdrop's tree as the layout leaves it: lgradient inside lbackdrop, both over the whole frame.
struct Fixture {
    // root has the same origin and size as the backdrop, so pixel (x, y) of render() is the
    // backdrop's own pixel at that place.
    explicit Fixture(int w = 120, int h = 80) : width(w), height(h) {
        b.lbackdrop->setFrame(QRectF(0, 0, w, h));
        b.lbackdrop->addSublayer(b.lgradient);
        root->setFrame(QRectF(0, 0, w, h));
        root->addSublayer(b.lbackdrop);
    }
    // The tree's pixels, rows from the top.
    QImage render() const { return root->renderToImage(QSizeF(width, height), 1); }
    // The record is filled in before setup(false), which draws from it. Leaving out stops clears
    // those of an earlier call, while fields such as gradType or seed keep their values, so a test
    // sets them first.
    void setup(const QString& mode, const QString& colors, const QString& stops = QString()) {
        b.c.mode = mode;
        b.c.colors = colors;
        b.c.stops = stops;
        b.background.setup(false);
    }

    int width, height;
    Document doc;
    // A reference into doc, so doc has to be declared before it.
    Backdrop& b = doc.backdrop;
    LayerPtr root = Layer::create();
};

// One colour all over keeps the expected pixel the same however the picture is scaled or cropped
// to the frame.
QImage solid(int w, int h, const QColor& color) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(color);
    return img;
}

// Sums the differences of three channels, from 0 to 765, and ignores alpha. (48, 112, 192) against
// (50, 112, 191) gives 2 + 0 + 1 = 3.
int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Desktop pictures handed in the way the application does at start-up: the window server's, or none
// there and a file's.
QImage desktopPicture, desktopFile;
struct Desktop {
    // The images sit in globals because the source's functions capture nothing and read them when
    // called. A null screen image stands for a window server without a picture, which leads on to
    // the file.
    explicit Desktop(const QImage& screen, const QImage& file = QImage()) {
        desktopPicture = screen;
        desktopFile = file;
        BackdropBackground::setWallpaperSource(
            {[](int) { return desktopPicture; }, [](int) { return desktopFile; }});
    }
    // The source belongs to the class, not to a document, so without this a later test would still
    // get this one's picture.
    ~Desktop() { BackdropBackground::setWallpaperSource({}); }
};

} // namespace

TEST(BackdropBackground, ReadsColourStopAndPointTexts) {
    // Five entries give four colours: the empty one is skipped, while the five-digit and the
    // non-hexadecimal ones hold their places as black.
    const QList<QColor> colors = BackdropBackground::parseColors("#0a0b0c, 2b91e2,,12345,zzzzzz");
    ASSERT_EQ(colors.size(), 4);
    EXPECT_EQ(colors[0], QColor("#0A0B0C"));
    EXPECT_EQ(colors[1], QColor("#2B91E2"));
    EXPECT_EQ(colors[2], QColor(Qt::black));
    EXPECT_EQ(colors[3], QColor(Qt::black));
    EXPECT_EQ(BackdropBackground::parseColors(""), QList<QColor>{QColor("#202020")});
    // Empty entries are dropped here too, and the unreadable x counts as 0 instead of vanishing.
    EXPECT_EQ(BackdropBackground::parseStops("0.2,,x, 0.5"), (QList<double>{0.2, 0, 0.5}));
    // A point needs two numbers: a lone 0.4 gives way to the whole default and is not paired with
    // the default's y. In the next text the empty entry is skipped, and −0.2 is kept although it
    // lies outside 0 to 1.
    EXPECT_EQ(BackdropBackground::parsePoint("0.4", {0, 1}), QPointF(0, 1));
    EXPECT_EQ(BackdropBackground::parsePoint("0.4,,-0.2", {0, 1}), QPointF(0.4, -0.2));
}

TEST(BackdropBackground, FlatShadesTowardsTheLowerLeftExceptWhiteAndBlack) {
    Fixture f;
    f.setup("flat", "3070C0");
    QImage img = f.render();
    // Row 79 is the last of 80, so (0, 79) is the lower left corner, which must be darker and more
    // saturated than the centre.
    const QColor centre = img.pixelColor(60, 40), corner = img.pixelColor(0, 79);
    EXPECT_LE(distance(centre, QColor("#3070C0")), 3);
    EXPECT_LT(corner.valueF(), centre.valueF() - 0.05);
    EXPECT_GT(corner.hsvSaturationF(), centre.hsvSaturationF());
    EXPECT_FALSE(f.b.lgradient->isHidden());
    EXPECT_EQ(f.b.lgradient->locations().size(), 10);

    for (const QString& plain : {QString("FFFFFF"), QString("000000")}) {
        f.setup("flat", plain);
        img = f.render();
        // Compared exactly, without the tolerance used above, since even slight shading would
        // break the rule for plain white and black.
        EXPECT_EQ(img.pixelColor(60, 40), QColor("#" + plain));
        EXPECT_EQ(img.pixelColor(0, 79), QColor("#" + plain)) << plain.toStdString();
    }
}

TEST(BackdropBackground, GradientsRunBetweenTheRecordsPointsAndRadialOnesAreEllipses) {
    Fixture f(200, 100);
    f.b.c.gradType = "linear";
    f.b.c.gradStart = "0.5"; // one number: the default start, the top left
    f.b.c.gradEnd = "";
    f.setup("gradient", "FF0000,0000FF");
    QImage img = f.render();
    EXPECT_LE(distance(img.pixelColor(0, 0), Qt::red), 12);
    EXPECT_LE(distance(img.pixelColor(199, 99), Qt::blue), 12);

    // Centred, reaching the right edge and the top edge alike on a 2:1 frame.
    f.b.c.gradType = "radial";
    // From (0.5, 0.5) to (1, 1) the radii are 100 pixels across and 50 down on this frame, so the
    // end point sets each axis by itself.
    f.b.c.gradStart = "0.5,0.5";
    f.b.c.gradEnd = "1,1";
    f.setup("gradient", "FF0000,0000FF");
    img = f.render();
    EXPECT_LE(distance(img.pixelColor(100, 50), Qt::red), 12);
    const QColor right = img.pixelColor(198, 50), top = img.pixelColor(100, 1);
    EXPECT_LE(distance(right, Qt::blue), 16);
    EXPECT_LE(distance(top, Qt::blue), 16);
    // Both samples lie half way out, 50 of 100 pixels to the right and 25 of 50 upwards, so both
    // show the same mix with red near 255 / 2. A circle in pixels would make them differ.
    const QColor halfX = img.pixelColor(150, 50), halfY = img.pixelColor(100, 25);
    EXPECT_LE(distance(halfX, halfY), 12);
    EXPECT_NEAR(halfX.red(), 128, 16);

    f.setup("gradient", "FF0000,00FF00,0000FF", "0.2,0.5");
    // The ends 0 and 1 are added around the record's own two stops.
    EXPECT_EQ(f.b.lgradient->locations(), (QList<qreal>{0, 0.2, 0.5, 1}));
    f.setup("gradient", "FF0000,00FF00,0000FF", "0.2,0.5,1");
    img = f.render();
    // Four locations for three colours: spread evenly, green half way out.
    EXPECT_LE(distance(img.pixelColor(150, 50), Qt::green), 16);
}

TEST(BackdropBackground, MeshStretchesItsTextureOverTheBackdrop) {
    Fixture f(160, 100);
    f.b.c.seed = 11;
    for (const QString& type : {QString("mesh"), QString("grad")}) {
        f.b.c.meshType = type;
        f.setup("mesh", "091022,0D2162,144CA0,2B91E2,56C3FF,9AEBFF", "0.15,0.3,0.6,0.8");
        EXPECT_TRUE(f.b.lgradient->isHidden());
        // The texture has the same size for both mesh types and does not follow the 160 × 100
        // frame; the layer stretches it.
        EXPECT_EQ(f.b.lbackdrop->contents().size(), QSize(68, 68));
        const QImage img = f.render();
        int lowest = 255, highest = 0;
        for (int y = 0; y < 100; y += 9)
            for (int x = 0; x < 160; x += 9) {
                const QColor c = img.pixelColor(x, y);
                // Each palette colour has more blue than red, and so has a mix of them. A pixel
                // with more red would have to come from outside the palette.
                ASSERT_GE(c.blue(), c.red()) << x << "," << y;
                lowest = std::min(lowest, c.blue());
                highest = std::max(highest, c.blue());
            }
        // The palette's blue runs from 34 to 255, so a spread above 60 tells a real texture from a
        // nearly even fill.
        EXPECT_GT(highest - lowest, 60) << type.toStdString();
    }
    // A new seed, a new texture.
    const QImage before = f.b.lbackdrop->contents();
    // Type and colours stay as the loop's last round left them, so a difference in the pixels
    // comes from the seed.
    f.b.c.seed = 12;
    f.b.background.setup(false);
    EXPECT_NE(f.b.lbackdrop->contents(), before);
}

TEST(BackdropBackground, ShadowsFollowTheColoursInLightAndDarkAndLightSetupKeepsTheBackground) {
    struct Case {
        QString colors;
        // A negative value means that the loop below skips the opacity check for this case.
        double opacity;
        QColor shadow;
    };
    // Opacity ((1 - L) × 0.8 + 0.2) × 0.36; shadow: the darkest colour's hue, saturation eased up, a
    // quarter of its brightness.
    // #0D2162: hue 225.9°, saturation 85 / 98, brightness 98 / 255. White alone: no colour darker than
    // brightness 1, so black.
    const double s = 85.0 / 98;
    // White has L = 1, giving 0.2 × 0.36 = 0.072; black has L = 0, giving 1 × 0.36. In the third
    // case white comes first, yet the darker blue decides: its saturation 0.867 is eased to about
    // 0.9998 and its brightness falls to about 0.096.
    const Case cases[] = {
        {"FFFFFF", 0.072, QColor(Qt::black)},
        {"000000", 0.36, QColor(Qt::black)},
        {"FFFFFF,0D2162", -1,
         QColor::fromHsvF(float(225.88 / 360), float(1 - 0.5 * std::pow(1 - s, 4)), float(0.25 * 98 / 255))}};
    Fixture f;
    for (const Case& c : cases) {
        f.setup("flat", c.colors);
        if (c.opacity >= 0) {
            EXPECT_NEAR(f.b.background.shadowTargetOpacity, c.opacity, 1e-6);
        }
        EXPECT_LE(distance(f.b.background.shadowColor, c.shadow), 2) << c.colors.toStdString();
    }
    f.setup("flat", "FFFFFF");
    const double lightOpacity = f.b.background.shadowTargetOpacity;
    const QImage white = f.render();

    // New colours, light setup: the picture stays, the shadow follows the new colours.
    f.b.c.colors = "101010";
    f.b.background.setup(true);
    EXPECT_EQ(f.render(), white);
    // #101010 gives about 0.34 against 0.072 for white, well beyond the margin of 0.2.
    EXPECT_GT(f.b.background.shadowTargetOpacity, lightOpacity + 0.2);
    EXPECT_EQ(f.b.background.baseColor, QColor("#101010"));
    f.b.background.setup(false);
    EXPECT_NE(f.render(), white);
}

TEST(BackdropBackground, ImageFilesLoadOffTheMainThreadAndOnlyTheNewestChoiceShows) {
    QTemporaryDir dir;
    const QString slow = dir.filePath("slow.png"), fast = dir.filePath("fast.png");
    ASSERT_TRUE(solid(64, 32, Qt::red).save(slow));
    ASSERT_TRUE(solid(64, 32, QColor(0, 0, 255)).save(fast));

    // The first file's read waits until the test lets it go, so it finishes after the second.
    std::mutex m;
    // Declared before the fixture and so destroyed after it, because the reader uses these
    // variables from another thread.
    std::condition_variable cv;
    bool release = false, slowStarted = false;
    Fixture f;
    f.b.background.setFileReader([&](const QString& path) {
        if (path == slow) {
            std::unique_lock lock(m);
            slowStarted = true;
            cv.notify_all();
            // The wait gives up the mutex while it sleeps, so the test can take it to see
            // slowStarted and to set release. The predicate covers a release that came first as
            // well as a spurious wake-up.
            cv.wait(lock, [&] { return release; });
        }
        return QImage(path);
    });
    QSignalSpy setups(&f.b.background, &BackdropBackground::setupRequested);
    QSignalSpy undos(&f.b.background, &BackdropBackground::undoRecordRequested);

    f.b.background.setImage(slow);
    {
        std::unique_lock lock(m);
        // The second file is chosen once the first read is surely under way; otherwise the two
        // might not overlap at all.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return slowStarted; }))
            << "the first file's read never started";
    }
    f.b.background.setImage(fast);
    ASSERT_TRUE(spinUntil([&] { return setups.count() == 1; }, 10000)) << "the second file never showed";
    EXPECT_EQ(f.render().pixelColor(60, 40), QColor(0, 0, 255));
    {
        // Changed under the mutex, so the reader cannot miss it between testing the predicate and
        // falling asleep.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(spinUntil([&] { return !f.b.background.busy(); }, 10000)) << "the first read never finished";
    ASSERT_TRUE(WaitFor::backgroundWorkDone());

    // Read after both loads have ended: the outdated result asked for neither a setup nor an undo
    // record.
    EXPECT_EQ(setups.count(), 1);
    EXPECT_EQ(undos.count(), 1);
    EXPECT_EQ(f.render().pixelColor(60, 40), QColor(0, 0, 255));
    EXPECT_EQ(f.b.c.mode, "image");
    // Showing a picture rewrites the record: colours are taken from the picture, the stops are
    // emptied and the noise becomes 0.03.
    EXPECT_EQ(f.b.c.colors, "#0000FF,#0000FF");
    EXPECT_EQ(f.b.c.stops, "");
    EXPECT_EQ(f.b.c.noise, 0.03);
    EXPECT_TRUE(f.b.lgradient->isHidden());
}

TEST(BackdropBackground, AFileThatCannotBeReadShowsTheDesktopPicture) {
    markTestEvents();
    // Declared before the fixture, so the source stays installed until the document is gone.
    Desktop desktop(solid(40, 20, QColor(0, 200, 0)));
    QTemporaryDir dir;
    Fixture f;
    QSignalSpy undos(&f.b.background, &BackdropBackground::undoRecordRequested);
    QSignalSpy saves(&f.b.background, &BackdropBackground::saveRequested);
    f.b.background.setImage(dir.filePath("gone.png"));
    ASSERT_TRUE(spinUntil([&] { return saves.count() == 1; }, 10000)) << "no desktop picture came instead";
    // The failed file and its substitute together make one undo record and one save request.
    EXPECT_EQ(undos.count(), 1);
    EXPECT_EQ(f.render().pixelColor(60, 40), QColor(0, 200, 0));
    EXPECT_EQ(f.b.c.colors, "#00C800,#00C800");
    const QVariantList oops = eventsNamed("oops");
    ASSERT_EQ(oops.size(), 1);
    EXPECT_EQ(oops[0].toMap().value("function").toString(), "loadFile(path:)");
    EXPECT_EQ(oops[0].toMap().value("message").toString(), "Failed to open image file");

    // A record in the old desktop-picture kind shows it as an image, once per change of kind.
    f.setup("gradient", "FF0000,0000FF");
    // With the loaded picture dropped, the change of kind below has to fetch the desktop picture
    // again and cannot reuse the old one.
    f.b.background.backdropImage.reset();
    f.b.c.mode = "wallpaper";
    f.b.background.setup(false);
    EXPECT_EQ(f.b.c.mode, "image");
    EXPECT_EQ(f.b.background.currentBgMode, "image");
    EXPECT_EQ(f.render().pixelColor(60, 40), QColor(0, 200, 0));
    EXPECT_EQ(eventsNamed("oops").size(), 2);
    // Red is planted here so that a redraw would show at once in the pixel check.
    f.b.background.backdropImage = solid(4, 4, Qt::red);
    f.b.background.setup(false); // same kind: not drawn again
    EXPECT_EQ(f.render().pixelColor(60, 40), QColor(0, 200, 0));
}

TEST(BackdropBackground, ABlurredCopyArrivesLaterButNeverOverANewerPicture) {
    Fixture f;
    // Equal halves of black and white have a mean of 127.5, which rounds to 128, the #808080
    // expected below.
    QImage picture = solid(1000, 500, Qt::white);
    for (int x = 0; x < 500; ++x)
        for (int y = 0; y < 500; ++y)
            picture.setPixelColor(x, y, Qt::black);
    f.b.background.backdropImage = picture;
    QSignalSpy repaints(&f.b.background, &BackdropBackground::contentsChanged);

    // Blur 5: a copy 480 pixels wide, blurred with radius 10 and cropped by 20 on each side.
    f.b.c.blur = 5;
    f.b.background.drawImage();
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    EXPECT_EQ(repaints.count(), 1);
    // 1000 × 500 scales to 480 × 240, and 20 off each side leaves 440 × 200.
    EXPECT_EQ(f.b.lbackdrop->contents().size(), QSize(440, 200));
    EXPECT_EQ(f.b.c.colors, "#808080,#808080");

    // Blur 0 right after a blur: the sharp picture stays, the late blur is dropped.
    f.b.c.blur = 5;
    f.b.background.drawImage();
    f.b.c.blur = 0;
    f.b.background.drawImage();
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    EXPECT_FALSE(f.b.background.busy());
    EXPECT_EQ(f.b.lbackdrop->contents().size(), QSize(1000, 500));
    // Still the one from the first part: neither the sharp drawing nor the dropped blur signals a
    // change.
    EXPECT_EQ(repaints.count(), 1);
}

TEST(BackdropBackground, ADesktopPictureFileIsReadOffTheMainThreadAndNeverOverAChosenFile) {
    // With no picture from the window server, the file is the one source left.
    Desktop desktop(QImage(), solid(40, 20, QColor(0, 200, 0)));
    Fixture f;
    QSignalSpy saves(&f.b.background, &BackdropBackground::saveRequested);
    QSignalSpy undos(&f.b.background, &BackdropBackground::undoRecordRequested);
    QSignalSpy setups(&f.b.background, &BackdropBackground::setupRequested);
    // This word selects the desktop picture and is not read as a path.
    f.b.background.setImage("wallpaper");
    ASSERT_TRUE(spinUntil([&] { return saves.count() == 1; }, 10000))
        << "the desktop picture file never showed";
    EXPECT_EQ(undos.count(), 1);
    EXPECT_EQ(f.render().pixelColor(60, 40), QColor(0, 200, 0));

    // A file is chosen, and the image kind is drawn before it is read: the file shows, not the desktop.
    QTemporaryDir dir;
    const QString chosen = dir.filePath("chosen.png");
    ASSERT_TRUE(solid(8, 8, Qt::red).save(chosen));
    // Without a loaded picture, drawImage() below finds nothing to draw while the chosen file is
    // still pending, which is the moment when the desktop picture could slip in.
    f.b.background.backdropImage.reset();
    f.b.background.setImage(chosen);
    f.b.background.drawImage();
    ASSERT_TRUE(spinUntil([&] { return setups.count() >= 1 && !f.b.background.busy(); }, 10000))
        << "the chosen file never showed";
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    // Background work has ended by now, so a desktop picture arriving late would have turned this
    // pixel green.
    EXPECT_EQ(f.render().pixelColor(60, 40), QColor(Qt::red));
    EXPECT_EQ(f.b.c.colors, "#FF0000,#FF0000");
}
