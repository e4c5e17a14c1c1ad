#pragma once
// Documents for the export tests. Canvas: a document of its own, shown by a real editor session on a layer
// host at zoom 1 and pixel ratio 1, so that the canvas as the editor paints it can be compared with what
// export compiles. EditorWindow: the same document in a real editor window. TestHost: the application
// around the export commands, with the Save panel answered by the test when it wants to.
#include "document/TestShape.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "editor/EditorSession.h"
#include "editor/MainWindowController.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "export/ExportHost.h"
#include "render/LayerHost.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"
#include "ui/CtrlButton.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace exportfixture {

// Opaque panels and text, so that every pixel shows on the canvas as it is.
inline QImage screenshot(int w = 160, int h = 100) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(240, 240, 235));
    QPainter p(&img);
    p.fillRect(0, 0, w, 14, QColor(50, 54, 60));
    p.fillRect(w / 2, h / 3, w / 3, h / 2, QColor(20, 120, 200));
    p.setPen(Qt::black);
    p.drawText(QRect(4, 20, w - 8, h - 24), Qt::AlignLeft, "Export 123\nsecond line");
    return img;
}

inline QImage decode(const QByteArray& data) {
    QBuffer b;
    b.setData(data);
    b.open(QIODevice::ReadOnly);
    return QImageReader(&b).read();
}

inline bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < x.height(); ++row)
        if (memcmp(x.constScanLine(row), y.constScanLine(row), size_t(x.width()) * 4) != 0) return false;
    return true;
}

// The settings the export tests change, put back as they were when the test ends: the whole binary runs
// as one process too.
class SettingsRestore {
public:
    SettingsRestore()
        : saveFormat_(s().saveFormat()), downscale_(s().downscaleOnSave()), template_(s().fileNameTemplate()),
          folder_(s().storage().dataForKey("defaultFolderBookmark")) {}
    ~SettingsRestore() {
        s().setSaveFormat(saveFormat_);
        s().setDownscaleOnSave(downscale_);
        s().setString(template_, "fileNameTemplate");
        // As stored, also a folder that has gone since.
        if (folder_)
            s().storage().setData(*folder_, "defaultFolderBookmark");
        else
            s().storage().removeObject("defaultFolderBookmark");
    }
    SettingsRestore(const SettingsRestore&) = delete;
    SettingsRestore& operator=(const SettingsRestore&) = delete;

private:
    static Settings& s() { return Settings::shared(); }
    Choice::SaveFormat saveFormat_;
    bool downscale_;
    QString template_;
    std::optional<QByteArray> folder_;
};

// Telemetry of the running test only: every test starts with a marker event (which also ends any run of
// error reports an earlier test left, so that none of this test's is dropped as a flood), and events()
// reads the queue from that marker on by the local event counter.
class TelemetryWindow {
public:
    TelemetryWindow() {
        since_ = Settings::shared().getInt("localEventCounter", 0);
        Telemetry::shared().event("exportTestStart");
    }
    QList<QVariantMap> events(const QString& type) const {
        QList<QVariantMap> out;
        for (const QVariant& v : Telemetry::shared().queueSnapshot()) {
            const QVariantMap e = v.toMap();
            if (e.value("lec").toLongLong() >= since_ && e.value("type").toString() == type) out << e;
        }
        return out;
    }

private:
    qint64 since_ = 0;
};

// What the export commands ask of the application, counted; the folder questions and the Save panel
// answered as the test says.
class TestHost : public ExportHost {
public:
    int hides = 0, activations = 0, hints = 0, folderQuestions = 0;
    bool shown = true;                     // the editor: hidden by hideApp, brought back by activateApp
    std::optional<QString> folderThisRun;  // folderWithAccess()
    std::optional<QString> folderToChoose; // the user's answer when asked; none: cancels
    QStringList folderTitles;              // why each question was asked (empty: the usual question)
    // None: the real panel, shown as the program shows it.
    std::function<std::optional<QString>(QFileDialog&)> answerPanel;

    void hideApp() override {
        ++hides;
        shown = false;
    }
    void activateApp() override {
        ++activations;
        shown = true;
    }
    void showFirstHideHint() override { ++hints; }
    void selectDefaultFolder(std::function<void(const QString&)> whenReady, const QString& why,
                             std::function<void()> whenCancelled, QObject*) override {
        ++folderQuestions;
        folderTitles << why;
        if (folderToChoose)
            whenReady(*folderToChoose);
        else if (whenCancelled)
            whenCancelled();
    }
    std::optional<QString> folderWithAccess() const override { return folderThisRun; }
    void runSavePanel(QFileDialog* panel, QObject* context, SavePanelAnswer done) override {
        if (!answerPanel) return ExportHost::runSavePanel(panel, context, std::move(done));
        const std::optional<QString> chosen = answerPanel(*panel);
        done(*panel, chosen);
        delete panel;
    }
};

// A file system mounted for one test; skipped where this process may not mount.
class Mount {
public:
    Mount(const QString& type, const QString& options) {
        path_ = dir_.filePath("mnt");
        QDir().mkpath(path_);
        QStringList args{"-t", type};
        if (!options.isEmpty()) args << "-o" << options;
        args << type << path_;
        mounted_ = QProcess::execute("mount", args) == 0;
    }
    ~Mount() {
        if (mounted_) QProcess::execute("umount", {path_});
    }
    bool mounted() const { return mounted_; }
    const QString& path() const { return path_; }
    // Writes a file of zeros until the file system has no room left.
    void fill() {
        QFile f(QDir(path_).filePath("filler"));
        if (!f.open(QIODevice::WriteOnly)) return;
        const QByteArray block(4096, '\0');
        while (f.write(block) == block.size() && f.flush()) {
        }
    }

private:
    QTemporaryDir dir_;
    QString path_;
    bool mounted_ = false;
};

#define REQUIRE_MOUNT(m)                                                                                     \
    if (!(m).mounted()) GTEST_SKIP() << "mount is not permitted here (needs root with CAP_SYS_ADMIN)"

// The notice on screen: its title and message, empty when none shows.
inline QString noticeTitle() {
    const Notifier& n = Notifier::shared();
    return n.state() == "hidden" || !n.view() ? QString() : n.view()->header()->text();
}
inline QString noticeMessage() {
    const Notifier& n = Notifier::shared();
    return n.state() == "hidden" || !n.view() ? QString() : n.view()->message()->text();
}

class Canvas : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestShapes();
        Notifier::shared().hideNow();
        host.setSize(QSizeF(300, 200));
        session.painter.parent = host.rootLayer();
        session.framer.dpr.set(1);
        session.framer.area = Rect(0, 0, 300, 200);
        doc.setView(&session);
    }
    void TearDown() override { Notifier::shared().hideNow(); }
    // Loads the screenshot with its bottom-left corner at canvas pixel (bx, by).
    void load(const QImage& img, double bx = 20, double by = 30) {
        ASSERT_TRUE(doc.reset(img, false));
        Framer& f = session.framer;
        f.zoom.set(1);
        f.bx.set(bx);
        f.by.set(by);
        session.painter.setScreenshot(img);
    }
    TestShape* shape(const QString& kind, const Rect& r, const QColor& c) {
        TestShape* s = addShape(doc, kind, r);
        s->color = c;
        s->state = ObjectState::Unselected;
        session.painter.repaint(false);
        return s;
    }
    // The annotated fixture most tests use: three shapes, one reaching past the right edge.
    void annotate() {
        shape("ObjTestBox", Rect(10, 10, 40, 30), QColor(255, 0, 0));
        shape("ObjTestOval", Rect(30, 20, 50, 50), QColor(0, 200, 0, 128));
        shape("ObjTestBox", Rect(140, 60, 40, 20), QColor(250, 200, 0, 200));
    }
    // The canvas as the editor paints it, cut to where the screenshot lies.
    QImage canvasUnderScreenshot(const QSize& size, double bx = 20, double by = 30) {
        const QImage frame = host.renderToImage(1);
        return frame.copy(int(bx), frame.height() - int(by) - size.height(), size.width(), size.height());
    }
    QList<QVariantMap> events(const QString& type) const { return telemetry.events(type); }

    SettingsRestore settings;
    TelemetryWindow telemetry;
    LayerHost host;
    Document doc;
    EditorSession session{doc};
};

// A document in a real editor window, loaded as the hub loads a capture.
class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestShapes();
        Notifier::shared().hideNow();
        window = std::make_unique<MainWindowController>(doc);
        window->show();
        ASSERT_TRUE(spinUntil([&] { return window->viewController->shotView->width() > 0; }));
    }
    void TearDown() override {
        window.reset();
        Notifier::shared().hideNow();
    }
    void load(const QImage& img) {
        ASSERT_TRUE(window->loadImage(img, false));
    }
    TestShape* shape(const QString& kind, const Rect& r, const QColor& c) {
        TestShape* s = addShape(doc, kind, r);
        s->color = c;
        s->state = ObjectState::Unselected;
        window->session().painter.repaint(false);
        return s;
    }
    QList<QVariantMap> events(const QString& type) const { return telemetry.events(type); }

    SettingsRestore settings;
    TelemetryWindow telemetry;
    Document doc;
    std::unique_ptr<MainWindowController> window;
};

} // namespace exportfixture
