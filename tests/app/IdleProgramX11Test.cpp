// The program as a user starts it, idle in the tray with its standby capture tool waiting: it maps none of
// the libraries only a feature not yet used needs (read from its /proc maps).
#include "platform/Defaults.h"
#include "support/SpinUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The process's children whose command line has this argument.
bool hasChildWith(qint64 parent, const QByteArray& argument) {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent &&
            readAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0').contains(argument))
            return true;
    }
    return false;
}

TEST(IdleProgramX11, TheIdleProgramMapsNoLibraryOnlyAnUnusedFeatureNeeds) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const auto path = [&](const QString& sub) { return QDir(home.path()).filePath(sub); };
    for (const char* sub : {"runtime", "config", "cache", "data", "Shots"})
        QDir(home.path()).mkdir(sub);
    ::chmod(QFile::encodeName(path("runtime")).constData(), 0700);
    // A user who has chosen the folder screenshots go to (the library sits in it, switched off).
    Defaults(path("config/Glimra/settings.json"), 0).setData(path("Shots").toUtf8(), "defaultFolderBookmark");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", path("runtime"));
    env.insert("XDG_CONFIG_HOME", path("config"));
    env.insert("XDG_CACHE_HOME", path("cache"));
    env.insert("XDG_DATA_HOME", path("data"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(GLIMRA_BINARY_DIR "/glimra", {});
    ASSERT_TRUE(program.waitForStarted());
    const qint64 pid = program.processId();

    // Its start is over once the standby capture tool it starts last is waiting.
    const bool started = spinUntil([&] { return hasChildWith(pid, "--standby"); }, 20000);
    const QByteArray maps = readAll(QStringLiteral("/proc/%1/maps").arg(pid));
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000)) << "the program did not end";
    ASSERT_TRUE(started) << "no standby capture tool came up";

    // Encryption (the library's records, the secure settings' file), upload signing and update checks.
    EXPECT_FALSE(maps.contains("/libcrypto.so")) << "the idle program loaded libcrypto";
    // Text recognition and code reading.
    EXPECT_FALSE(maps.contains("glimra-vision")) << "the idle program loaded the recognition module";
}

} // namespace
