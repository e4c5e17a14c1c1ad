/*
 * Saves images into a folder and checks the chosen name, the encoding, the metadata and what
 * happens on failure. Some tests pass a bare image to saveImgToFolder. Others load a document and
 * save that, either directly or through a worker whose callback is awaited by spinning the event
 * loop. The settings are shared by the whole process, and the fixture starts each test with PNG
 * and a pixel ratio of 2. Small mounted file systems bring about the failures, and the folder is
 * then searched for left-overs.
 */
#include "ExportFixture.h"

#include "core/Settings.h"
#include "export/Exporter.h"
#include "platform/Defaults.h"
#include "platform/ImageIO.h"
#include "platform/Xattr.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>

using namespace exportfixture;

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden files are included, so a temporary file left behind by a save shows up in the
// comparisons.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Random pixels hardly compress, which makes the encoded size predictable, and the fixed seed
// gives the same image on every run. Setting the top byte makes each pixel opaque, and with full
// alpha any colour is valid in a premultiplied format.
QImage noise(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator rng(11);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, rng.generate() | 0xff000000);
    return img;
}

class Save : public Canvas {
protected:
    void SetUp() override {
        Canvas::SetUp();
        Settings::shared().setSaveFormat(Choice::SaveFormat::Png);
        // The ratio has to be set before traits() is called, since that is where the encoder's
        // resolution comes from: 2 times 72 gives the 144 dpi expected below.
        session.framer.dpr.set(2);
    }
    // What the encoder reads of the document: pixel ratio 2 from its view.
    Exporter::EncodeTraits traits() const { return Exporter::encodeTraits(doc); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(Save, WritesPngWithResolutionAndTheCaptureMark) {
    const QImage img = screenshot();
    const SaveResult saved = Exporter::saveImgToFolder(img, "shot", dir.path(), false, traits());
    ASSERT_TRUE(saved);
    const auto& path = saved.path;
    EXPECT_EQ(*path, dir.filePath("shot.png"));
    const QByteArray bytes = readFile(*path);
    EXPECT_TRUE(samePixels(decode(bytes), img));
    // PNG stores whole pixels per metre: 144 / 0.0254 is 5669.3, kept as 5669 in both directions.
    EXPECT_EQ(ImageIO::pngPixelsPerMetre(bytes), std::make_pair(5669u, 5669u)); // 144 dpi at ratio 2
    EXPECT_EQ(Xattr::get(*path, "com.apple.metadata:kMDItemIsScreenCapture"), Exporter::screenCaptureAttributeValue());
    EXPECT_EQ(Exporter::screenCaptureAttributeValue().size(), 42);
    EXPECT_EQ(entries(dir.path()), QStringList{"shot.png"}); // nothing written aside stays behind
    EXPECT_TRUE(saved.error.isEmpty());
}

TEST_F(Save, SavesUnderNewNameInsteadOfOverwriting) {
    const QImage img = screenshot();
    // With shot.png and shot-2.png both taken, the number has to count on to 3 and not stop at the
    // first alternative.
    for (const char* existing : {"shot.png", "shot-2.png"}) {
        QFile f(dir.filePath(existing));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    EXPECT_EQ(Exporter::saveImgToFolder(img, "shot", dir.path(), false, traits()).path,
              dir.filePath("shot-3.png"));
    EXPECT_EQ(readFile(dir.filePath("shot.png")), "old");
    // With overwrite on, the taken names are ignored and the plain name is written again.
    EXPECT_EQ(Exporter::saveImgToFolder(img, "shot", dir.path(), true, traits()).path,
              dir.filePath("shot.png"));
    EXPECT_TRUE(samePixels(decode(readFile(dir.filePath("shot.png"))), img));
}

TEST_F(Save, EncodesByTheSaveFormat) {
    struct Case {
        const char* format;
        QImage image;
        const char* ext;
    };
    // The side of 65520 lies between two limits: it fits the 16-bit size fields of a JPEG but
    // exceeds the 65500 that libjpeg accepts. 70000 exceeds both. In each case the save falls back
    // to PNG instead of failing, whichever side is too long.
    const Case cases[] = {
        {"PNG", screenshot(), ".png"},
        {"JPEG", screenshot(), ".jpeg"},
        {"Auto", screenshot(), ".png"},         // small and flat: PNG wins
        {"Something", screenshot(), ".png"},    // unknown values save PNG
        {"JPEG", QImage(2, 70000, QImage::Format_RGB32), ".png"}, // too tall for JPEG
        {"JPEG", QImage(2, 65520, QImage::Format_RGB32), ".png"}, // beyond what libjpeg encodes
        {"JPEG", QImage(65520, 2, QImage::Format_RGB32), ".png"},
    };
    int n = 0;
    for (const Case& c : cases) {
        Settings::shared().setString(c.format, "saveFormat"); // as the file holds it, also an unknown text
        // Each case has a base name of its own, so no save meets an earlier file and gets a number
        // added.
        const QString base = QString("f%1").arg(n++);
        const auto path = Exporter::saveImgToFolder(c.image, base, dir.path(), false, traits()).path;
        ASSERT_TRUE(path) << c.format;
        EXPECT_EQ(*path, dir.filePath(base + c.ext)) << c.format;
        const QByteArray bytes = readFile(*path);
        if (QString(c.ext) == ".jpeg") {
            EXPECT_TRUE(bytes.startsWith("\xFF\xD8"));
            EXPECT_EQ(ImageIO::jpegUserComment(bytes), QString("Screenshot"));
            EXPECT_EQ(ImageIO::jpegDensityDpi(bytes), std::make_pair(144, 144));
        } else {
            EXPECT_TRUE(bytes.startsWith("\x89PNG"));
        }
    }
}

TEST_F(Save, JpegOfAnOpaqueScreenshotKeepsItsColours) {
    // A photo-like opaque capture, premultiplied as grabs are: the automatic choice takes JPEG too.
    QImage img(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator rng(5);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Noise from -12 to 12 is added to smooth gradients, which makes the image costly for
            // PNG and cheap for JPEG. That is what leads the automatic choice to JPEG.
            const int n = int(rng.bounded(25)) - 12;
            img.setPixel(x, y, qRgb(std::clamp(x * 255 / 1600 + n, 0, 255), std::clamp(y * 255 / 1200 + n, 0, 255),
                                    std::clamp(128 + n, 0, 255)));
        }
    for (const Choice::SaveFormat format : {Choice::SaveFormat::Auto, Choice::SaveFormat::Jpeg}) {
        Settings::shared().setSaveFormat(format);
        const QString base = QString("photo-%1").arg(int(format));
        const auto path = Exporter::saveImgToFolder(img, base, dir.path(), false, traits()).path;
        ASSERT_TRUE(path);
        ASSERT_EQ(*path, dir.filePath(base + ".jpeg"));
        // Brought to a plain opaque format, so that the comparison deals with colour values alone.
        const QImage back = decode(readFile(*path)).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(back.size(), img.size());
        double error = 0;
        for (int y = 0; y < img.height(); y += 7)
            for (int x = 0; x < img.width(); x += 7) {
                const QRgb a = img.pixel(x, y), b = back.pixel(x, y);
                error += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        // Turns the sum into the mean error per channel. Every seventh pixel is sampled, and
        // adding 6 before dividing rounds the count up: 172 rows and 229 columns, with three
        // channels each.
        error /= 3.0 * ((img.height() + 6) / 7) * ((img.width() + 6) / 7);
        // JPEG loss stays well under this limit, while red and blue swapped would not: red runs
        // from 0 to 255 and blue stays near 128, so two of the three channels would be off by
        // about 64 on average.
        EXPECT_LT(error, 10.0) << "the saved JPEG's colours are not the screenshot's, format " << int(format);
    }
}

TEST(SaveChoice, JpegWinsOnlyWhenMuchSmaller) {
    constexpr qint64 MiB = 1024 * 1024;
    struct Case {
        double png, jpeg;
        bool jpegWins;
    };
    // At 2.5 MiB the line runs close to half: 1.2 is 48 percent and wins, 1.3 is 52 percent and
    // loses. For smaller images the ratio alone doesn't decide: 0.05 against 0.4 loses although it
    // is an eighth of the size.
    const Case cases[] = {
        {3, 1, true},      {0.4, 0.05, false}, {0.8, 0.3, false},
        {0.6, 0.1, true},  {2.5, 1.2, true},   {2.5, 1.3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Exporter::autoPicksJpeg(qint64(c.png * MiB), qint64(c.jpeg * MiB)), c.jpegWins)
            << c.png << " / " << c.jpeg;
}

TEST_F(Save, SecondSaveOfOneScreenshotReusesItsName) {
    load(screenshot());
    annotate();
    Settings::shared().setString("shot-%Y", "fileNameTemplate");
    const auto first = Exporter::saveToFolder(doc, dir.path()).path;
    ASSERT_TRUE(first);
    const QString base = QFileInfo(*first).completeBaseName();
    EXPECT_TRUE(base.startsWith("shot-"));
    // The first save leaves its base name in the document's metadata. The second starts from that
    // name, finds it taken on disk and adds -2.
    EXPECT_EQ(doc.metadata.value("autoName"), base);
    EXPECT_EQ(Exporter::saveToFolder(doc, dir.path()).path, dir.filePath(base + "-2.png"));
}

TEST_F(Save, SecondSaveReplacesTheFirstWhenOverwriteIsOn) {
    // The setting is read-only and its first read is cached for the rest of the process, so turning it on
    // here would change every later save of this run: the check runs in a process of its own.
    if (!qEnvironmentVariableIsSet("GLIMRA_TEST_OVERWRITE_ON")) {
        // The test starts its own program again with the variable set and a filter for this test
        // alone. The child finds the variable, skips this block and does the real check, while the
        // parent only judges the outcome.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GLIMRA_TEST_OVERWRITE_ON", "1");
        child.setProcessEnvironment(env);
        // Both output streams are merged, so that readAll returns the whole log for the failure
        // message.
        child.setProcessChannelMode(QProcess::MergedChannels);
        const QString name = testing::UnitTest::GetInstance()->current_test_info()->name();
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Save." + name});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray out = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // The exit code isn't enough, because a filter that matches no test also ends with 0. The
        // summary line proves that one test ran.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }
    // Written to the storage before anything reads the setting, since the first read fixes its
    // value for the process.
    Settings::shared().storage().setBool(true, "autosaveOverwrite");
    ASSERT_TRUE(Settings::shared().autosaveOverwrite());
    load(screenshot());
    annotate();
    const auto first = Exporter::saveToFolder(doc, dir.path()).path;
    ASSERT_TRUE(first);
    // A changed colour makes the second save differ from the first, so the pixel check at the end
    // shows that the file was really rewritten.
    shapeAt(doc, 0)->color = QColor(0, 0, 255);
    EXPECT_EQ(Exporter::saveToFolder(doc, dir.path()).path, *first);
    EXPECT_EQ(entries(dir.path()).size(), 1);
    EXPECT_EQ(decode(readFile(*first)).pixelColor(15, 100 - 15), QColor(0, 0, 255));
}

TEST_F(Save, SavesTheCompiledImageOnAWorkerAtHalfSizeWhenAsked) {
    const QImage img = screenshot();
    load(img);
    annotate();
    // Compiled before saving, annotations included, to serve as the source of the expected
    // half-size picture.
    const QImage compiled = *Exporter::compileImage(doc, false);
    Settings::shared().setDownscaleOnSave(true);
    std::optional<QString> saved;
    bool done = false;
    Exporter::saveToFolderAsync(doc, dir.filePath("new/sub"), [&](SaveResult r) {
        saved = r.path;
        done = true;
    });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->startsWith(dir.filePath("new/sub/"))); // the folder was made with its parents
    const QImage back = decode(readFile(*saved));
    EXPECT_EQ(back.size(), img.size() / 2);
    // The expected image comes from the exporter's own resize, so the pixels have to match exactly
    // and not just roughly.
    EXPECT_TRUE(samePixels(back, Exporter::resize(compiled, compiled.width() / 2, 0)));
}

TEST_F(Save, AFolderThatVanishedIsMadeAgain) {
    const QString folder = dir.filePath("chosen");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(Exporter::saveImgToFolder(screenshot(), "a", folder, false, traits()).path, folder + "/a.png");
}

TEST_F(Save, ReadOnlyFolderFailsWithTheSystemsReason) {
    Mount ro("tmpfs", "ro");
    REQUIRE_MOUNT(ro);
    const SaveResult saved = Exporter::saveImgToFolder(screenshot(), "a", ro.path(), false, traits());
    // The error handed back is the bare system text; the logged event puts the format in front of
    // it and names the function.
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.error, "Read-only file system");
    const auto oops = events("oops");
    ASSERT_FALSE(oops.isEmpty());
    EXPECT_EQ(oops.last().value("function").toString(), "saveImgToFolder(image:name:url:overwrite:)");
    EXPECT_EQ(oops.last().value("message").toString(), "PNG save error Read-only file system");
}

TEST_F(Save, FullFileSystemFailsAndLeavesNoPartialFile) {
    Mount small("tmpfs", "size=64k");
    REQUIRE_MOUNT(small);
    // 300 by 300 random pixels carry about 270,000 bytes of colour, far more than the 64 KiB
    // mounted, so the write has to run out of space.
    const SaveResult saved = Exporter::saveImgToFolder(noise(300, 300), "big", small.path(), false, traits());
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.error, "No space left on device");
    EXPECT_TRUE(entries(small.path()).isEmpty());
    // Room for a small one afterwards: nothing was left taking space.
    EXPECT_TRUE(Exporter::saveImgToFolder(screenshot(40, 30), "small", small.path(), false, traits()));
}

// The capture mark is an extended attribute, which ramfs doesn't store. Failing to set it is
// logged as an event, but the save still succeeds and returns its path.
TEST_F(Save, AFileSystemWithoutAttributesStillSaves) {
    Mount ram("ramfs", "");
    REQUIRE_MOUNT(ram);
    const auto path = Exporter::saveImgToFolder(screenshot(), "a", ram.path(), false, traits()).path;
    ASSERT_TRUE(path);
    EXPECT_TRUE(samePixels(decode(readFile(*path)), screenshot()));
    EXPECT_FALSE(Xattr::get(*path, Exporter::screenCaptureAttribute));
    const auto oops = events("oops");
    ASSERT_FALSE(oops.isEmpty());
    EXPECT_EQ(oops.last().value("function").toString(), "setXattr(file:)");
}

// The name is remembered when the save is done, and by then the document may hold another image.
// The finished save must still report success for the old image without leaving its name on the
// new one.
TEST_F(Save, ANameIsKeptOnlyForTheImageThatWasSaved) {
    load(screenshot());
    annotate();
    SaveResult saved;
    bool done = false;
    Exporter::saveToFolderAsync(doc, dir.path(), [&](SaveResult r) {
        saved = r;
        done = true;
    });
    ASSERT_TRUE(doc.reset(screenshot(80, 50), false)); // a new capture arrives while the worker writes
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(QFileInfo::exists(*saved.path));
    EXPECT_FALSE(doc.metadata.contains("autoName")); // the new capture gets a name of its own
}
