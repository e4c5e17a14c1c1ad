// The hub's screenshot library: made for the screenshot folder, loaded only once the launch has shown the
// icon and the editor, and telling what did not go to the Trash in a notice.
#include "HubFixture.h"

#include "app/HubParts.h"
#include "library/DataLayer.h"
#include "library/ScreenLib.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

void writeRecords(const QString& folder, const QStringList& names) {
    DataLayer store(folder, Settings::shared().libKeyString(), Settings::shared().libKeySalt());
    QString text;
    qint64 ts = 1;
    for (const QString& name : names)
        text += *store.encodeRec({{"filename", name}, {"ts", QString::number(ts++)}});
    ASSERT_TRUE(store.write(text, false));
}

} // namespace

TEST(LibraryHub, LoadsAfterTheLaunchAndShowsWhatCouldNotBeDeleted) {
    hubtest::SettingsRestore restore;
    QTemporaryDir folder;
    writeRecords(folder.path(), {"a.png", "missing.png"});
    QFile(QDir(folder.path()).filePath("a.png")).open(QIODevice::WriteOnly);
    Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(folder.path()));
    Settings::shared().setLibEnabled(true);

    App app;
    ScreenLib* lib = app.parts().library();
    ASSERT_TRUE(lib) << "no library for a known screenshot folder";
    bool editorBeforeLoad = false;
    QObject::connect(
        lib, &ScreenLib::loadStarted, lib, [&] { editorBeforeLoad = app.logic().mainWindow() != nullptr; },
        Qt::DirectConnection);
    QSignalSpy started(lib, &ScreenLib::loadStarted);
    ASSERT_TRUE(spinUntil([] { return Dispatch::backgroundIdle(); }, 20000)) << "background work did not end";
    QCoreApplication::processEvents();
    EXPECT_FALSE(lib->loaded()) << "the library loaded before the launch";

    app.launch();
    ASSERT_TRUE(spinUntil([&] { return app.launched() && lib->loaded(); }, 20000))
        << "the library did not load";
    EXPECT_TRUE(editorBeforeLoad);
    EXPECT_EQ(started.count(), 1);
    {
        // Both records (the library window's rescan marks the one without a file as gone, and keeps it).
        const auto lock = lib->lockRecords();
        EXPECT_EQ(lib->recordsLocked().size(), 2);
    }

    Notifier::shared().hideNow();
    lib->deleteFiles({QUrl::fromLocalFile(QDir(folder.path()).filePath("missing.png"))});
    EXPECT_EQ(hubtest::noticeTitle(), "Failed to delete missing.png");
    EXPECT_TRUE(lib->record("missing.png"));
    Notifier::shared().hideNow();

    // Another folder: the same library, over the new folder's records.
    QTemporaryDir other;
    writeRecords(other.path(), {"x.png", "y.png", "z.png"});
    for (const char* name : {"x.png", "y.png", "z.png"})
        QFile(QDir(other.path()).filePath(name)).open(QIODevice::WriteOnly);
    EXPECT_EQ(&app.parts().openLibrary(other.path()), lib);
    ASSERT_TRUE(spinUntil([&] { return lib->loaded() && lib->activeCount() == 3; }, 20000))
        << "the library did not switch folders";
}
