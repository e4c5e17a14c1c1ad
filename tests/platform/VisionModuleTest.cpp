// The recognition module missing or broken: every recognition call answers "nothing found" and the program
// says once why, instead of crashing. Each case runs in a child process (this binary, re-run on the child
// test below), since the module is loaded once per process.
#include "platform/VisionModule.h"
#include "platform/ForegroundMask.h"
#include "platform/ImageRegistration.h"
#include "platform/QrDetector.h"
#include "platform/TextRecognizer.h"
#include "support/QrCodeImage.h"

#include <QFile>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/DrawnImages.h"

namespace {

QImage subject() {
    QImage img(96, 96, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(235, 240, 245));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 30, 40));
    p.drawEllipse(QRect(24, 24, 48, 48));
    return img;
}

struct Outcome {
    QJsonObject results;  // what each call gave, as the child printed it
    QStringList warnings; // the child's lines about the module
    int exitCode = -1;
};

// Runs the child test with only `module` to load.
Outcome runChild(const QString& module) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GLIMRA_VISION_CHILD", "1");
    env.insert("GLIMRA_VISION_MODULE_ONLY", "1");
    env.insert("GLIMRA_VISION_MODULE", module);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.start(QFile::symLinkTarget("/proc/self/exe"), {"--gtest_filter=VisionModuleChild.*"});
    Outcome out;
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return out;
    }
    out.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("VISION ")) out.results = QJsonDocument::fromJson(line.mid(7)).object();
    for (const QByteArray& line : child.readAllStandardError().split('\n'))
        if (line.contains(VisionModule::fileName)) out.warnings << QString::fromUtf8(line);
    return out;
}

} // namespace

// What every recognition call gives in this process, as one line for the parent.
TEST(VisionModuleChild, ReportsWhatEachCallGives) {
    if (qEnvironmentVariableIsEmpty("GLIMRA_VISION_CHILD")) GTEST_SKIP() << "run by VisionModule.* only";
    QJsonObject r;
    r["qr"] = QJsonArray::fromStringList(QrDetector::messages(qrCodeImage("glimra", 160)));
    const auto text = TextRecognizer::recognize(printedText("Glimra"));
    r["text"] = text ? QJsonValue(text->trimmed()) : QJsonValue();
    const auto boxes = TextRecognizer::textBoxes(printedText("Glimra"), {});
    r["boxes"] = boxes ? QJsonValue(int(boxes->size())) : QJsonValue();
    const QImage page = blockTexture(160, 160, 5);
    const auto shift = ImageRegistration::translation(page.copy(20, 20, 96, 96), page.copy(26, 30, 96, 96));
    r["shift"] = shift ? QJsonValue(QJsonArray{qRound(shift->dx), qRound(shift->dy)}) : QJsonValue();
    r["mask"] = ForegroundMask::mask(subject()).has_value();
    std::printf("VISION %s\n", QJsonDocument(r).toJson(QJsonDocument::Compact).constData());
}

TEST(VisionModule, WithoutTheModuleEveryCallFindsNothingAndOneLineSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString garbage = dir.filePath("glimra-vision.so");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a shared object\n");
    }
    struct Case {
        const char* what;
        QString path;
        const char* reason; // part of what dlopen says
    };
    for (const Case& c : {Case{"no file there", dir.filePath("missing/glimra-vision.so"), "No such file"},
                          Case{"not a shared object", garbage, "file too short"}}) {
        SCOPED_TRACE(c.what);
        const Outcome o = runChild(c.path);
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_EQ(o.results["qr"].toArray(), QJsonArray());
        EXPECT_TRUE(o.results["text"].isNull());
        EXPECT_TRUE(o.results["boxes"].isNull());
        EXPECT_TRUE(o.results["shift"].isNull());
        EXPECT_EQ(o.results["mask"], QJsonValue(false));
        ASSERT_EQ(o.warnings.size(), 1) << o.warnings.join('\n').toStdString();
        EXPECT_TRUE(o.warnings[0].contains(c.path)) << o.warnings[0].toStdString();
        EXPECT_TRUE(o.warnings[0].contains(c.reason)) << o.warnings[0].toStdString();
    }
}

// The same calls with the module named give their answers: what the missing case lacks is the module.
TEST(VisionModule, TheNamedModuleIsTheOneLoaded) {
    const Outcome o = runChild(GLIMRA_BINARY_DIR "/glimra-vision.so");
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.results["qr"].toArray(), QJsonArray{"glimra"});
    EXPECT_EQ(o.results["text"].toString(), "Glimra");
    EXPECT_GE(o.results["boxes"].toInt(), 1);
    EXPECT_EQ(o.results["shift"].toArray(), (QJsonArray{-6, 10}));
    EXPECT_EQ(o.results["mask"], QJsonValue(true));
    EXPECT_TRUE(o.warnings.isEmpty()) << o.warnings.join('\n').toStdString();
}
