// The capture tool driver's pure parts: command lines, file names, the output parser and the capture
// rectangle attribute.
#include "capture/Capturer.h"
#include "core/Telemetry.h"
#include "platform/PropertyList.h"
#include "platform/Xattr.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstring>
#include <gtest/gtest.h>

namespace {

QStringList oopsMessages() {
    QStringList out;
    for (const QVariant& e : Telemetry::shared().queueSnapshot()) {
        const QVariantMap m = e.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            if (it.value().toString().startsWith("getXattrRect() failed")) out << it.value().toString();
    }
    return out;
}

QString tool() {
    return Capturer::toolPath();
}

} // namespace

TEST(CaptureToolDriver, CommandLines) {
    const QString path = "/run/x/SCR-1.png";
    using M = WindowBackgroundMode;
    struct Case {
        M mode;
        bool windowOnly;
        std::optional<QRectF> repeat;
        QStringList expected;
    };
    const Case cases[] = {
        {M::trimmed, false, {}, {"OS_ACTIVITY_DT_MODE=YES", tool(), "-x", "-i", "-o", path}},
        {M::solid, false, {}, {"OS_ACTIVITY_DT_MODE=YES", tool(), "-x", "-i", path}},
        {M::transparent, true, {}, {"OS_ACTIVITY_DT_MODE=YES", tool(), "-x", "-w", path}},
        {M::trimmed, true, {}, {"OS_ACTIVITY_DT_MODE=YES", tool(), "-x", "-w", "-o", path}},
        {M::trimmed,
         false,
         QRectF(10.7, 20.2, 300.9, 400.5),
         {"OS_ACTIVITY_DT_MODE=YES", tool(), "-x", "-R10,20,300,400", path}},
        {M::solid,
         false,
         QRectF(-5.5, 0, 640, 480),
         {"OS_ACTIVITY_DT_MODE=YES", tool(), "-x", "-R-5,0,640,480", path}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Capturer::toolArguments(c.mode, c.windowOnly, c.repeat, path), c.expected);
}

TEST(CaptureToolDriver, FileNamesCountFromTheEpochInBase36) {
    EXPECT_EQ(Capturer::tempFileName(1576800000035LL), "SCR-z.png");
    EXPECT_EQ(Capturer::tempFileName(1576800001296LL), "SCR-100.png");
}

TEST(CaptureToolDriver, OutputChunksSetAndForgetTheArea) {
    Capturer::OutputState state;
    Capturer::lastArea.reset();
    Capturer::parseCaptureOutput("captured area (100, 200, 300, 400)\n", state);
    EXPECT_EQ(Capturer::lastArea, QRectF(100, 200, 300, 400));

    Capturer::parseCaptureOutput("bad (1.2.3, 4, 5, 6)\n", state);
    EXPECT_EQ(Capturer::lastArea, QRectF(100, 200, 300, 400));

    Capturer::parseCaptureOutput("nothing here\n", state);
    EXPECT_FALSE(Capturer::lastArea);

    Capturer::lastArea = QRectF(1, 2, 3, 4);
    Capturer::parseCaptureOutput("\xff\xfe not text (5, 6, 7, 8)", state);
    EXPECT_EQ(Capturer::lastArea, QRectF(1, 2, 3, 4));

    Capturer::parseCaptureOutput({}, state);
    EXPECT_TRUE(state.ended);
    EXPECT_FALSE(Capturer::lastArea);
}

TEST(CaptureToolDriver, DontRememberAreaNeverTouchesIt) {
    Capturer::OutputState state;
    state.dontRememberArea = true;
    Capturer::lastArea = QRectF(1, 2, 3, 4);
    Capturer::parseCaptureOutput("(100, 200, 300, 400)", state);
    Capturer::parseCaptureOutput("no rectangle", state);
    Capturer::parseCaptureOutput({}, state);
    EXPECT_EQ(Capturer::lastArea, QRectF(1, 2, 3, 4));
}

TEST(CaptureToolDriver, EarlyDeliveryCanClaimTheResult) {
    Capturer::OutputState state;
    state.dontRememberArea = true;
    int calls = 0;
    state.asyncMode = [&](const QImage&, const QRectF& rect) {
        ++calls;
        EXPECT_EQ(rect, QRectF(0, 0, 10, 10));
        return true;
    };
    Capturer::parseCaptureOutput("(0, 0, 10, 10)", state);
    // The image comes from the window server; without one nothing is delivered.
    const bool server = WindowServer::available();
    EXPECT_EQ(calls, server ? 1 : 0);
    EXPECT_EQ(state.cancel, server);
}

// A stand-in for the capture tool: copies a prepared PNG to the path it is given, sets no attribute (as a
// file system without user attributes leaves the file), and prints $GLIMRA_FAKE_OUT1, then a moment later,
// as a chunk of its own, $GLIMRA_FAKE_OUT2.
TEST(CaptureToolDriver, AreaFromTheOutputWhenTheFileKeepsNoAttribute) {
    QTemporaryDir dir;
    QImage shot(40, 30, QImage::Format_RGB32);
    shot.fill(Qt::red);
    ASSERT_TRUE(shot.save(dir.filePath("shot.png")));
    QFile script(dir.filePath("fake-tool"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nfor last; do :; done\ncp \"$GLIMRA_FAKE_PNG\" \"$last\"\n"
                 "printf '%s' \"$GLIMRA_FAKE_OUT1\"\nsleep 0.3\nprintf '%s' \"$GLIMRA_FAKE_OUT2\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray previousTool = qgetenv("GLIMRA_SCREENCAPTURE");
    qputenv("GLIMRA_SCREENCAPTURE", QFile::encodeName(script.fileName()));
    qputenv("GLIMRA_FAKE_PNG", QFile::encodeName(dir.filePath("shot.png")));

    const std::pair<const char*, const char*> outputs[] = {
        {"captured area (10, 20, 40, 30)\n", ""},
        {"captured area (10, 20, ", "40, 30)\n"}, // one line, two chunks
    };
    for (const auto& [first, second] : outputs) {
        qputenv("GLIMRA_FAKE_OUT1", first);
        qputenv("GLIMRA_FAKE_OUT2", second);
        Capturer::lastArea.reset();
        const QImage img = Capturer::interactive(WindowBackgroundMode::transparent, false, false, false);
        ASSERT_FALSE(img.isNull()) << first;
        EXPECT_EQ(img.size(), QSize(40, 30));
        EXPECT_EQ(Capturer::lastArea, QRectF(10, 20, 40, 30)) << first;
    }
    qputenv("GLIMRA_SCREENCAPTURE", previousTool);
}

// One object (false) and an offset table of one 8-byte entry; the trailer's object count and top object
// as given. A count near 2^61 makes count times entry size wrap past 2^64.
TEST(PropertyList, BinaryTrailerMustStayInsideTheBytes) {
    const auto plist = [](quint64 objects, quint64 top) {
        QByteArray b("bplist00");
        b += char(0x08);
        for (int i = 7; i >= 0; --i)
            b += char(i == 0 ? 8 : 0);
        QByteArray trailer(32, '\0');
        trailer[6] = 8;
        trailer[7] = 1;
        for (int i = 0; i < 8; ++i) {
            trailer[8 + i] = char((objects >> (8 * (7 - i))) & 0xff);
            trailer[16 + i] = char((top >> (8 * (7 - i))) & 0xff);
        }
        trailer[31] = 9;
        return b + trailer;
    };
    const std::optional<QVariant> sane = PropertyList::parse(plist(1, 0));
    ASSERT_TRUE(sane);
    EXPECT_EQ(*sane, QVariant(false));
    EXPECT_FALSE(PropertyList::parse(plist((quint64(1) << 61) + 1, quint64(1) << 40)));
}

TEST(CaptureRectAttribute, ReadsXmlAndBinaryPropertyLists) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.png");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();

    EXPECT_EQ(getXattrRect(dir.filePath("missing.png")), QRectF(0, 0, 0, 0));
    EXPECT_FALSE(getXattrRect(path));
    EXPECT_TRUE(oopsMessages().contains("getXattrRect() failed (1)"));

    QString error;
    if (!Xattr::set(path, Capturer::rectAttribute, PropertyList::toXml(QVariantList{1.5, 2, 300, 400, 9}),
                    &error))
        GTEST_SKIP() << "this file system refuses user attributes: " << error.toStdString();
    EXPECT_EQ(getXattrRect(path), QRectF(1.5, 2, 300, 400));

    // Binary form: bplist00, array of three reals and one integer.
    QByteArray b("bplist00");
    const qsizetype arrayAt = b.size();
    b += char(0xA4);
    b += char(1);
    b += char(2);
    b += char(3);
    b += char(4);
    QList<qsizetype> offsets{arrayAt};
    const double reals[] = {10, 20, 30};
    for (double r : reals) {
        offsets << b.size();
        b += char(0x23);
        quint64 bits;
        std::memcpy(&bits, &r, 8);
        for (int i = 7; i >= 0; --i)
            b += char((bits >> (8 * i)) & 0xff);
    }
    offsets << b.size();
    b += char(0x11);
    b += char(0x01);
    b += char(0x90); // 400
    const qsizetype table = b.size();
    for (qsizetype o : offsets)
        b += char(o);
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = char(offsets.size());
    trailer[23] = 0;
    trailer[31] = char(table);
    b += trailer;
    ASSERT_TRUE(Xattr::set(path, Capturer::rectAttribute, b));
    EXPECT_EQ(getXattrRect(path), QRectF(10, 20, 30, 400));

    ASSERT_TRUE(Xattr::set(path, Capturer::rectAttribute, PropertyList::toXml(QVariantList{1, 2, 3})));
    EXPECT_FALSE(getXattrRect(path));
    EXPECT_TRUE(oopsMessages().contains("getXattrRect() failed (3)"));

    ASSERT_TRUE(Xattr::set(path, Capturer::rectAttribute, "not a property list"));
    EXPECT_FALSE(getXattrRect(path));
    EXPECT_TRUE(oopsMessages().contains("getXattrRect() failed (2)"));
}
