// A screenshot saved from the editor with Ctrl+S lands in the library: its record appears, indexed on a
// worker with the capture's metadata and the text in the picture.
#include "ToolX11Fixture.h"

#include "app/HubParts.h"
#include "library/CaptureDate.h"
#include "library/IndexMachine.h"
#include "library/ScreenLib.h"

#include <QDir>
#include <QFont>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <atomic>

namespace {

using tooltest::xdotool;

class LibrarySaveX11 : public tooltest::ToolX11Test {};

QImage textShot() {
    QImage shot(640, 240, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    QPainter p(&shot);
    QFont f("DejaVu Sans");
    f.setPixelSize(32);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(40, 130, "Visit example.com");
    return shot;
}

} // namespace

TEST_F(LibrarySaveX11, ASaveFromTheEditorIsIndexedOffTheGuiThread) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Settings::shared().setLibEnabled(true);
    Settings::shared().setDefaultFolder(dir.path());
    Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(dir.path()));
    // What choosing the folder does: the library over it, loaded.
    ScreenLib& lib = app->parts().openLibrary(dir.path());
    ASSERT_TRUE(WaitFor::condition([&] { return lib.loaded(); }, "the library to load"));
    IndexMachine* indexer = app->parts().indexer();
    ASSERT_TRUE(indexer);
    std::atomic<QThread*> datedOn{nullptr};
    indexer->setCreationTimeSource([&](const QString& path) {
        datedOn = QThread::currentThread();
        return CaptureDate::creationTime(path);
    });

    ASSERT_TRUE(showShot(textShot()));
    doc().metadata.insert("mode", "interactive");
    doc().metadata.insert("app", "Files");
    // Without the capture's time the indexer dates the file itself, on the thread that indexes it.
    doc().metadata.remove("timestamp");
    ASSERT_TRUE(xdotool({"key", "ctrl+s"}));

    QString name;
    ASSERT_TRUE(WaitFor::condition(
        [&] {
            for (const QString& f : QDir(dir.path()).entryList(QDir::Files))
                if (!f.startsWith('.') && lib.record(f)) name = f;
            return !name.isEmpty();
        },
        "the saved file's record", 30000));
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    const GrabPtr rec = lib.record(name);
    ASSERT_TRUE(rec);
    LibraryRecord content;
    {
        const auto lock = lib.lockRecords();
        content = rec->content;
    }
    EXPECT_EQ(content.value("mode"), "interactive");
    EXPECT_EQ(content.value("app"), "Files");
    EXPECT_EQ(content.value("ocr").simplified(), "Visit example.com");
    EXPECT_EQ(content.value("domains"), "example.com");
    EXPECT_GT(rec->ts(), 0);
    ASSERT_NE(datedOn.load(), nullptr);
    EXPECT_NE(datedOn.load(), QApplication::instance()->thread());
}
