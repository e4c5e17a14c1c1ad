// Drag-out on the real X server: the user presses the editor's drag handle (or Super-drags the canvas), moves
// onto a window of another program that takes drops, and lets go. That program receives, across the X
// server, a file:// URL in the private temporary folder whose bytes are the screenshot as PNG, and the
// image itself; the second drag of the same name gets "-2"; with the temporary folder blocked no drag
// starts and the editor stays.
#include "ToolX11Fixture.h"

#include "core/Settings.h"
#include "export/Exporter.h"
#include "ui/CtrlDragOut.h"

#include "support/DropReceiver.h"

#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

using namespace tooltest;

namespace {

// A window of this process that drags an image file when pressed and moved, as our own drags do.
class DragSource : public QWidget {
public:
    explicit DragSource(QString file) : file_(std::move(file)) {
        setWindowTitle("drag source");
        resize(120, 120);
        move(1090, 380);
    }
    int drags = 0;

protected:
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton) || busy_) return;
        busy_ = true;
        ++drags;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(file_)});
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction); // the drag is Qt's to delete once the receiver has its data
        busy_ = false;
    }

private:
    QString file_;
    bool busy_ = false;
};

class DragOut : public ToolX11Test {
protected:
    void SetUp() override {
        ToolX11Test::SetUp();
        template_ = Settings::shared().fileNameTemplate();
        format_ = Settings::shared().saveFormat();
        Settings::shared().setString("dragout-test", "fileNameTemplate");
        Settings::shared().setSaveFormat(Choice::SaveFormat::Png);
        if (const auto folder = Exporter::tempFolder())
            for (const QString& f : QDir(*folder).entryList({"dragout-test*"}, QDir::Files))
                QFile::remove(QDir(*folder).filePath(f));
        ASSERT_TRUE(receiver.start(QRect(1070, 120, 180, 180))) << "the receiving program did not come up";
    }
    void TearDown() override {
        Settings::shared().setString(template_, "fileNameTemplate");
        Settings::shared().setSaveFormat(format_);
        ToolX11Test::TearDown();
    }
    static QImage shot() {
        QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(250, 250, 245));
        QPainter p(&img);
        p.fillRect(40, 30, 120, 90, QColor(200, 30, 60));
        return img;
    }
    // The gesture from from onto the other program's window; what it received, none when nothing came.
    std::optional<DropReceiver::Drop> dragOnto(QPoint from, const QString& key = {}) {
        receiver.clear();
        gesture(from, receiver.centre(), key);
        return receiver.dropped(1500);
    }
    // One xdotool run presses at from, moves in steps to to and lets go; the drag's own event loop runs in
    // this process meanwhile, so the whole gesture is handed to xdotool at once. key: held throughout.
    void gesture(QPoint from, QPoint to, const QString& key = {}) {
        QStringList args{"mousemove"};
        args << at(from) << "sleep" << "0.2";
        if (!key.isEmpty()) args << "keydown" << key << "sleep" << "0.1";
        args << "mousedown" << "1" << "sleep" << "0.1";
        for (int i = 1; i <= 8; ++i)
            args << "mousemove" << at(from + (to - from) * i / 8) << "sleep" << "0.08";
        args << "sleep" << "0.3" << "mouseup" << "1";
        if (!key.isEmpty()) args << "keyup" << key;
        QProcess xdo;
        xdo.start("xdotool", args);
        if (!xdo.waitForStarted(5000)) return;
        spinUntil([&] { return xdo.state() == QProcess::NotRunning; }, 10000);
    }
    // The screenshot in the editor, the window kept left of the test's own windows (the hub may centre it).
    bool showLeft() {
        if (!showShot(shot())) return false;
        window->move(10, 40);
        return spinUntil([&] { return window->frameGeometry().right() < 1060; }, 3000);
    }
    QPoint handleCentre() const {
        return window->btnDragOut->mapToGlobal(window->btnDragOut->rect().center());
    }
    // The screenshot's pixels, as the file and as the image data of the drop.
    static void expectShot(const QImage& got) {
        const QImage read = got.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(read.size(), QSize(400, 300));
        EXPECT_EQ(read.pixelColor(50, 40), QColor(200, 30, 60));
        EXPECT_EQ(read.pixelColor(300, 250), QColor(250, 250, 245));
    }
    // The dropped file: in the private temporary folder, named as expected, holding the screenshot's PNG;
    // the text names the same file and the image data is the screenshot too.
    void expectDroppedFile(const DropReceiver::Drop& drop, const QString& name) {
        ASSERT_EQ(drop.urls.size(), 1) << drop.formats.join(' ').toStdString();
        const QUrl url = drop.urls.first();
        ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
        const QString path = url.toLocalFile();
        EXPECT_EQ(QFileInfo(path).fileName(), name);
        ASSERT_TRUE(Exporter::tempFolder());
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(*Exporter::tempFolder()).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n"));
        expectShot(QImage::fromData(bytes, "PNG"));
        EXPECT_EQ(QUrl(QString::fromUtf8(drop.text).trimmed()), url) << drop.text.toStdString();
        expectShot(QImage::fromData(drop.png, "PNG"));
    }

    DropReceiver receiver;
    QString template_;
    Choice::SaveFormat format_ = Choice::SaveFormat::Auto;
};

} // namespace

TEST_F(DragOut, TheHandleAndSuperDragDropTheFileTheBlockedFolderStartsNoDrag) {
    ASSERT_TRUE(showLeft());
    ASSERT_TRUE(window->btnDragOut && window->btnDragOut->isVisible());
    const auto fromHandle = dragOnto(handleCentre());
    ASSERT_TRUE(fromHandle) << "no drop from the toolbar handle";
    expectDroppedFile(*fromHandle, "dragout-test.png");
    EXPECT_FALSE(window->isVisible()) << "the application hides while the drag goes on";
    const QVariantMap first = telemetry.last("dragout").value_or(QVariantMap());
    EXPECT_EQ(first.value("method").toString(), "toolbar");
    EXPECT_TRUE(first.contains("timer"));

    // The same name again, now dragged from the canvas with Super (the platform's Control) held.
    ASSERT_TRUE(showLeft());
    const auto fromCanvas = dragOnto(screenAt(QPointF(200, 150)), "super");
    ASSERT_TRUE(fromCanvas) << "no drop from Super-drag on the canvas";
    expectDroppedFile(*fromCanvas, "dragout-test-2.png");
    EXPECT_EQ(telemetry.last("dragout").value_or(QVariantMap()).value("method").toString(), "ctrl+drag");

    // A file where the temporary folder should be: nothing is written, no drag starts, the editor stays.
    QTemporaryDir runtime;
    QFile blocker(QDir(runtime.path()).filePath(Exporter::tempFolderName));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray was = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    ASSERT_TRUE(showLeft());
    EXPECT_FALSE(dragOnto(handleCentre()));
    qputenv("XDG_RUNTIME_DIR", was);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(telemetry.count("dragout"), 2);
    EXPECT_EQ(QDir(runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(DragOut, TheEditorsCanvasRefusesADragFromThisProgram) {
    QTemporaryDir dir;
    const QString file = dir.filePath("other.png");
    QImage other(64, 48, QImage::Format_ARGB32_Premultiplied);
    other.fill(Qt::blue);
    ASSERT_TRUE(other.save(file));
    DragSource source(file);
    source.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));
    ASSERT_TRUE(showLeft());
    spinFor(200);
    const QPoint from = source.mapToGlobal(source.rect().center());
    // The same drag reaches a window that takes drops, so it is a real drag. A window the manager has
    // just mapped may miss the first press: press again, as a user would.
    std::optional<DropReceiver::Drop> reached = dragOnto(from);
    if (!reached && source.drags == 0) reached = dragOnto(from);
    ASSERT_TRUE(reached) << "drags started: " << source.drags;
    const int drags = source.drags;
    EXPECT_EQ(reached->urls.value(0).toLocalFile(), file);

    QSignalSpy dropped(window->viewController->shotView, &ShotView::imageDropped);
    gesture(from, screenAt(QPointF(200, 150)));
    spinFor(300);
    EXPECT_EQ(source.drags, drags + 1);
    EXPECT_EQ(dropped.count(), 0);
    EXPECT_TRUE(doc().objects.objects.empty()) << "the dropped image became an object";
    EXPECT_EQ(doc().imgSource->size(), QSize(400, 300)) << "the dropped image was opened";
}
