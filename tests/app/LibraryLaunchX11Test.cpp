#include "support/Processes.h"
// The program as a user starts it with the library switched on: once its icon is up, the library's record
// file is read and put right (a name twice in other letter case is written once), and the terminal it was
// started from stays quiet.
#include "core/Settings.h"
#include "library/DataLayer.h"
#include "platform/Defaults.h"
#include "support/SpinUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(LibraryLaunchX11, TheProgramReadsAndTidiesTheRecordFileAfterItsStart) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const auto path = [&](const QString& sub) { return QDir(home.path()).filePath(sub); };
    QProcessEnvironment env = ownHome(home.path());
    QDir(home.path()).mkdir("Shots");
    {
        Defaults stored(path("config/Glimra/settings.json"), 0);
        stored.setBool(true, "libEnabled");
        stored.setData(path("Shots").toUtf8(), "defaultFolderBookmark");
    }
    // The built-in key, as a first start has it.
    DataLayer store(path("Shots"), QString::fromLatin1(kLibKeyStringBuiltIn), "qRz83_mTwe5KbyXu");
    QString text;
    for (const char* name : {"Shot.png", "b.png", "shot.PNG"})
        text += *store.encodeRec({{"filename", name}, {"ts", "1700000000"}, {"ocr", name}});
    ASSERT_TRUE(store.write(text, false));

    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("QT_LOGGING_RULES");
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(GLIMRA_BINARY_DIR "/glimra", {});
    ASSERT_TRUE(program.waitForStarted());

    const auto records = [&] {
        store.read();
        return store.records();
    };
    const bool tidied = spinUntil([&] { return records().size() == 2; }, 20000);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000)) << "the program did not end";
    ASSERT_TRUE(tidied) << "the record file was not rewritten: " << records().size() << " records";
    QStringList names;
    for (const LibraryRecord& r : records())
        names << r.value("filename");
    EXPECT_EQ(names, (QStringList{"Shot.png", "b.png"}));
    EXPECT_EQ(program.readAllStandardOutput(), QByteArray()) << "the library traced to the terminal";
}

} // namespace
