// The Before/After GIF read back with the GIF decoder: two frames at the larger size of the two, 40
// hundredths of a second each, looping for ever, first frame first; few-colour frames keep their colours
// exactly and a many-colour one stays close; names in a folder never overwrite. The command around it: the
// folder chooser when there is no default folder, the failure notice with the system's reason and one more
// chance shared with the save command, the first GIF's explanation and the later ones' hiding. Files are
// written as saves are: a killed write leaves nothing under the final name, and the mode is a saved PNG's.
#include "ExportFixture.h"

#include "export/GifWriter.h"

#include "document/Document.h"
#include "export/ExportCommands.h"
#include "platform/Defaults.h"
#include "ui/AlertBox.h"
#include "ui/Alerts.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <sys/stat.h>

namespace {

struct Decoded {
    int width = 0, height = 0, frames = 0;
    std::vector<int> delays;
    std::optional<int> loops;
    std::vector<QImage> images;
};

Decoded decode(const QString& path) {
    Decoded out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
    if (!gif) return out;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    out.frames = gif->ImageCount;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& s = gif->SavedImages[i];
        GraphicsControlBlock gcb;
        if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) out.delays.push_back(gcb.DelayTime);
        for (int e = 0; e + 1 < s.ExtensionBlockCount; ++e) {
            const ExtensionBlock& a = s.ExtensionBlocks[e];
            if (a.Function == APPLICATION_EXT_FUNC_CODE && a.ByteCount == 11 &&
                std::string(reinterpret_cast<char*>(a.Bytes), 11) == "NETSCAPE2.0") {
                const ExtensionBlock& d = s.ExtensionBlocks[e + 1];
                out.loops = d.Bytes[1] | (d.Bytes[2] << 8);
            }
        }
        const ColorMapObject* map = s.ImageDesc.ColorMap ? s.ImageDesc.ColorMap : gif->SColorMap;
        QImage img(s.ImageDesc.Width, s.ImageDesc.Height, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const GifColorType c = map->Colors[s.RasterBits[y * img.width() + x]];
                img.setPixel(x, y, qRgb(c.Red, c.Green, c.Blue));
            }
        out.images.push_back(img);
    }
    DGifCloseFile(gif, &error);
    return out;
}

QImage flat(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

} // namespace

TEST(GifWriter, TwoFramesAtTheLargerSizeWithTheDelayAndEndlessLoop) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.gif");
    QImage first = flat(30, 50, QColor(200, 10, 10));
    first.setPixelColor(0, 0, QColor(0, 0, 255));
    const QImage second = flat(60, 20, QColor(10, 200, 10));
    ASSERT_TRUE(GifWriter::writeTwoFrames(first, second, 40, path));
    const Decoded d = decode(path);
    EXPECT_EQ(d.width, 60);
    EXPECT_EQ(d.height, 50);
    ASSERT_EQ(d.frames, 2);
    EXPECT_EQ(d.delays, std::vector<int>({40, 40}));
    EXPECT_EQ(d.loops, 0);
    // The first is the first frame, stretched without interpolation: its corner pixel became a 2 x 1 block.
    EXPECT_EQ(d.images[0].pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(d.images[0].pixelColor(1, 0), QColor(0, 0, 255));
    EXPECT_EQ(d.images[0].pixelColor(2, 0), QColor(200, 10, 10));
    EXPECT_EQ(d.images[1].pixelColor(59, 49), QColor(10, 200, 10));

    EXPECT_FALSE(GifWriter::writeTwoFrames(first, second, 40, dir.filePath("missing/a.gif")));
    EXPECT_FALSE(GifWriter::writeTwoFrames(QImage(), second, 40, dir.filePath("b.gif")));
}

TEST(GifWriter, AManyColourFrameIsReducedToItsOwnCloseFitPalette) {
    QImage img(256, 64, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            img.setPixelColor(x, y, QColor(x, y * 4, 255 - x));
    const GifWriter::Indexed q = GifWriter::quantize(img);
    ASSERT_LE(q.palette.size(), 256u);
    ASSERT_EQ(q.indices.size(), size_t(256 * 64));
    double err = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            const QRgb p = q.palette[q.indices[size_t(y * 256 + x)]];
            const QColor want = img.pixelColor(x, y);
            err += std::abs(qRed(p) - want.red()) + std::abs(qGreen(p) - want.green()) +
                   std::abs(qBlue(p) - want.blue());
        }
    EXPECT_LT(err / (256 * 64), 16.0); // mean channel-sum error; one fixed colour would give about 300
}

TEST(GifWriter, SavingToAFolderMakesItAndNeverOverwrites) {
    QTemporaryDir dir;
    Document doc;
    const QString folder = dir.filePath("new/sub");
    const QImage a = flat(10, 10, Qt::red), b = flat(10, 10, Qt::blue);
    const SaveResult one = GifWriter::saveToFolder(doc, a, b, 40, folder);
    const SaveResult two = GifWriter::saveToFolder(doc, a, b, 40, folder);
    ASSERT_TRUE(one);
    ASSERT_TRUE(two);
    EXPECT_TRUE(one.path->endsWith(".gif"));
    EXPECT_NE(*one.path, *two.path);
    // Within the same second the name is taken: the second file gets the next free one.
    if (two.path->startsWith(one.path->chopped(4))) {
        EXPECT_TRUE(two.path->endsWith("-2.gif")) << two.path->toStdString();
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}

namespace {

using namespace exportfixture;

// The command on a real document, with the application around it played by TestHost; every alert box is
// answered in its own modal loop and its title noted.
class GifCommand : public Canvas {
protected:
    void SetUp() override {
        Canvas::SetUp();
        load(screenshot());
        Defaults& d = Settings::shared().storage();
        ever_ = d.object(GifWriter::everCreatedKey);
        d.removeObject(GifWriter::everCreatedKey);
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<AlertBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            alerts << box->titleLabel()->text();
            box->button(0)->click();
        });
        poll_.start();
    }
    void TearDown() override {
        // An alert still up or waiting would be answered by the next test's poll and counted there.
        EXPECT_TRUE(spinUntil([] { return !alertPending(); }, 5000)) << "an alert left unanswered";
        Defaults& d = Settings::shared().storage();
        if (ever_.isValid())
            d.setObject(ever_, GifWriter::everCreatedKey);
        else
            d.removeObject(GifWriter::everCreatedKey);
        Canvas::TearDown();
    }
    // Runs the command and waits for its outcome; none when it ended without one (a cancelled chooser).
    std::optional<SaveResult> saveGIF(const std::optional<QString>& folder) {
        std::optional<SaveResult> result;
        GifWriter::saveGIF(host, commands, doc, flat(30, 20, Qt::red), flat(20, 40, Qt::blue), 40, folder,
                           [&](const SaveResult& r) { result = r; });
        // A cancelled chooser ends the command at once.
        if (folder || host.folderToChoose) spinUntil([&] { return result.has_value(); }, 5000);
        return result;
    }
    QString unmakeable(const QString& name) {
        QFile blocker(dir.filePath(name));
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
        return dir.filePath(name + "/shots");
    }

    QTemporaryDir dir;
    TestHost host;
    ExportCommands commands{host};
    QStringList alerts;
    QTimer poll_;
    QVariant ever_;
};

} // namespace

TEST_F(GifCommand, WithoutAFolderTheChooserAsksAndTheGifGoesThereCancelWritesNothing) {
    EXPECT_FALSE(saveGIF(std::nullopt));
    EXPECT_EQ(host.folderQuestions, 1);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    host.folderToChoose = dir.filePath("chosen");
    const std::optional<SaveResult> saved = saveGIF(std::nullopt);
    ASSERT_TRUE(saved && *saved) << (saved ? saved->error.toStdString() : "no outcome");
    EXPECT_EQ(host.folderQuestions, 2);
    EXPECT_EQ(QFileInfo(*saved->path).absolutePath(), QDir(dir.filePath("chosen")).absolutePath());
    const Decoded d = decode(*saved->path);
    EXPECT_EQ(QSize(d.width, d.height), QSize(30, 40));
    EXPECT_EQ(d.frames, 2);
    EXPECT_EQ(d.delays, std::vector<int>({40, 40}));
    EXPECT_EQ(d.loops, 0);
    EXPECT_EQ(d.images[0].pixelColor(0, 0), QColor(Qt::red)) << "the overlay comes first";
}

TEST_F(GifCommand, TheFirstGifExplainsItselfAndStaysLaterOnesHideTheApplication) {
    ASSERT_TRUE(saveGIF(dir.path()).value_or(SaveResult{}));
    ASSERT_TRUE(spinUntil([&] { return !alerts.isEmpty(); }, 3000));
    EXPECT_EQ(alerts, QStringList{GifWriter::firstTitle}) << alerts.join(" | ").toStdString();
    EXPECT_EQ(host.hides, 0);
    EXPECT_TRUE(Settings::shared().storage().hasEntry(GifWriter::everCreatedKey));
    EXPECT_EQ(noticeTitle(), GifWriter::savedTitle);
    ASSERT_EQ(events("saveGIF").size(), 1);

    ASSERT_TRUE(saveGIF(dir.path()).value_or(SaveResult{}));
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(host.hides, 1);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.gif"}).size(), 2);
}

TEST_F(GifCommand, AFailureSaysSoThenAsksOnceForAnotherFolderCountedWithFailedSaves) {
    Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(dir.path()));
    // The folder it was given fails, and so does the one chosen then: no third try.
    host.folderToChoose = unmakeable("second");
    EXPECT_FALSE(saveGIF(unmakeable("first")).value_or(SaveResult::saved("")));
    EXPECT_EQ(host.folderQuestions, 1);
    EXPECT_EQ(noticeTitle(), "Can't save file");
    EXPECT_EQ(noticeMessage(), ExportCommands::saveFailedText(dir.filePath("second/shots"),
                                                              "Can't create the default directory"));
    ASSERT_EQ(host.folderTitles.size(), 1);
    EXPECT_TRUE(
        host.folderTitles[0].startsWith(ExportCommands::saveFailedText(dir.filePath("first/shots"), "")))
        << "the chooser says what went wrong";
    EXPECT_GE(host.activations, 1);
    EXPECT_EQ(Settings::shared().defaultFolderURL(), QUrl::fromLocalFile(dir.path()))
        << "only a folder that is gone is forgotten";
    EXPECT_EQ(commands.saveAttempts(), 0);

    // A failure answered with a good folder leaves one failed save counted: the next failed save of the
    // screenshot is the second, and is told at once without asking.
    host.folderToChoose = dir.filePath("good");
    ASSERT_TRUE(saveGIF(unmakeable("third")).value_or(SaveResult{}));
    EXPECT_EQ(host.folderQuestions, 2);
    EXPECT_EQ(commands.saveAttempts(), 1);
    commands.saveImageToFolder(doc, unmakeable("fourth"), false, false);
    EXPECT_TRUE(spinUntil([&] { return commands.saveAttempts() == 0; }, 5000));
    EXPECT_EQ(host.folderQuestions, 2);
}

TEST(GifWriter, GetsTheModeOfASavedScreenshot) {
    QTemporaryDir dir;
    Document doc;
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        const mode_t before = ::umask(mask);
        const SaveResult gif =
            GifWriter::saveToFolder(doc, flat(10, 10, Qt::red), flat(10, 10, Qt::blue), 40, dir.path());
        const SaveResult png =
            Exporter::saveImgToFolder(flat(10, 10, Qt::red), "shot", dir.path(), false, {});
        ::umask(before);
        ASSERT_TRUE(gif && png);
        struct stat g {
        }, p{};
        ASSERT_EQ(::stat(QFile::encodeName(*gif.path).constData(), &g), 0);
        ASSERT_EQ(::stat(QFile::encodeName(*png.path).constData(), &p), 0);
        EXPECT_EQ(g.st_mode & 07777, p.st_mode & 07777) << "umask " << std::oct << mask;
        EXPECT_EQ(g.st_mode & 07777, 0666 & ~mask);
    }
}

// Child role of the test below: writes GIFs of large, many-coloured frames into the folder until killed.
namespace {
class GifWritingChild : public testing::Test {
    void TestBody() override {
        QImage noise(2400, 1600, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 7 + y) & 255, (x * y) & 255, (x + y * 13) & 255));
        Document doc;
        std::printf("WRITING\n");
        std::fflush(stdout);
        for (;;)
            GifWriter::saveToFolder(doc, noise, noise.mirrored(), 40,
                                    qEnvironmentVariable("GLIMRA_GIF_FOLDER"));
    }
};
const bool gifChildRegistered = [] {
    if (qEnvironmentVariable("GLIMRA_TEST_CHILD") != "gif-writing") return false;
    testing::RegisterTest("GifWritingChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new GifWritingChild; });
    return true;
}();
} // namespace

TEST(GifWriter, AWriteKilledMidwayLeavesNoFileUnderTheFinalName) {
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GLIMRA_TEST_CHILD", "gif-writing");
    env.insert("GLIMRA_GIF_FOLDER", dir.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=GifWritingChild.Run"});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray out;
    ASSERT_TRUE(spinUntil([&] { return (out += child.readAllStandardOutput()).contains("WRITING"); }, 20000));
    // Killed the moment the first file shows in the folder, whatever its name.
    const QDir folder(dir.path());
    ASSERT_TRUE(spinUntil(
        [&] { return !folder.entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty(); }, 30000))
        << "the child wrote nothing";
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    for (const QString& name : folder.entryList({"*.gif"}, QDir::Files)) {
        const Decoded d = decode(folder.filePath(name));
        EXPECT_EQ(d.frames, 2) << name.toStdString() << " is incomplete ("
                               << QFileInfo(folder.filePath(name)).size() << " bytes)";
    }
}
