// The application's settings file as the user meets it: a damaged file, a full disk and a read-only
// folder, each in a child process of this binary that opens the shared settings over a config folder of
// the test's choosing, with what the user is told counted from the reporter.
#include "core/Reporter.h"
#include "core/Settings.h"
#include "platform/Defaults.h"

#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

class SettingsFileChild : public testing::Test {
    void TestBody() override {
        QObject context;
        QStringList notices;
        QObject::connect(&Reporter::shared(), &Reporter::noticeRequested, &context,
                         [&](const QString& title, const QString& message, bool, double) {
                             notices << title + "|" + message;
                         });
        Settings& settings = Settings::shared();
        if (qEnvironmentVariable("GLIMRA_TEST_CHILD") == "settings-file-write") {
            // Two changes, each written at once: the failure is told once, not per write.
            for (int i = 0; i < 2; ++i) {
                settings.setString(QString(100000, QChar('a' + i)), "bigValue");
                std::printf("SYNC ok=%d\n", int(Defaults::standard().sync()));
            }
        } else {
            std::printf("READ folder=%s\n", qPrintable(settings.fileNameTemplate()));
        }
        spinFor(300);
        std::printf("NOTICES %d\n", int(notices.size()));
        for (const QString& n : notices)
            std::printf("NOTICE %s\n", qPrintable(n));
        std::fflush(stdout);
    }
};
const bool childRegistered = [] {
    if (!qEnvironmentVariable("GLIMRA_TEST_CHILD").startsWith("settings-file-")) return false;
    testing::RegisterTest("SettingsFileChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new SettingsFileChild; });
    return true;
}();

bool run(const QStringList& args) {
    QProcess p;
    p.start(args.first(), args.mid(1));
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class SettingsFileTest : public testing::Test {
protected:
    void TearDown() override {
        if (mounted) run({"umount", folder()});
    }
    QString folder() const { return config.path() + "/Glimra"; }
    QString file() const { return folder() + "/settings.json"; }
    QByteArray bytes(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The settings folder as a tmpfs of the given size (root only; skipped elsewhere).
    bool mountFolder(const QString& size) {
        QDir().mkpath(folder());
        mounted = run({"mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder()});
        return mounted;
    }
    void writeGoodFile() {
        Defaults d(file(), 0);
        d.setString("SCR-kept-%t", "fileNameTemplate");
        ASSERT_TRUE(d.sync());
    }
    // Runs the shared settings in a child over the test's config folder; its output.
    QString child(const QString& mode) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GLIMRA_TEST_CHILD", mode);
        env.insert("GLIMRA_KEEP_XDG", "1");
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("XDG_CACHE_HOME", other.path() + "/cache");
        env.insert("XDG_DATA_HOME", other.path() + "/data");
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SettingsFileChild.Run"});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QTemporaryDir config, other;
    bool mounted = false;
};

} // namespace

TEST_F(SettingsFileTest, DamagedFileIsKeptAsideAndTheUserToldWhere) {
    QDir().mkpath(folder());
    const QByteArray damaged("{\"format\": \"glimra-defaults\", \"version\": 1, \"entries\": {\"x\": ");
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    const QString out = child("settings-file-read");
    const QStringList aside = QDir(folder()).entryList({"settings.json.damaged-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << out.toStdString();
    EXPECT_EQ(bytes(folder() + "/" + aside[0]), damaged);
    EXPECT_TRUE(out.contains("READ folder=SCR-%Y%m%d-%t")) << out.toStdString();
    EXPECT_TRUE(out.contains("NOTICES 1\nNOTICE Settings were reset|")) << out.toStdString();
    EXPECT_TRUE(out.contains(QDir::toNativeSeparators(folder() + "/" + aside[0]))) << out.toStdString();
}

TEST_F(SettingsFileTest, FullDiskKeepsTheOldFileAndSaysSoOnce) {
    if (!mountFolder("64k")) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    // No room at all, and room for part of the new file (the write comes back short, without an error).
    for (const int leftFree : {0, 16 * 1024}) {
        SCOPED_TRACE(leftFree);
        QFile::remove(folder() + "/filler");
        writeGoodFile();
        const QByteArray good = bytes(file());
        {
            QFile filler(folder() + "/filler");
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(1024, 'f');
            while (filler.write(block) == block.size()) {
            }
            ASSERT_TRUE(filler.resize(std::max<qint64>(0, filler.size() - leftFree)));
        }
        const QString out = child("settings-file-write");
        EXPECT_TRUE(out.contains("SYNC ok=0\nSYNC ok=0\n")) << out.toStdString();
        EXPECT_TRUE(out.contains("NOTICES 1\nNOTICE Settings could not be saved|")) << out.toStdString();
        EXPECT_EQ(bytes(file()), good);
        // No temporary file is left behind on the full disk.
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"filler", "settings.json"}));
    }
}

TEST_F(SettingsFileTest, ReadOnlyFolderKeepsTheFileAndSaysSoOnce) {
    if (!mountFolder("1m")) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    writeGoodFile();
    const QByteArray good = bytes(file());
    ASSERT_TRUE(run({"mount", "-o", "remount,ro", folder()}));
    const QString out = child("settings-file-write");
    EXPECT_TRUE(out.contains("SYNC ok=0\nSYNC ok=0\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("NOTICES 1\nNOTICE Settings could not be saved|")) << out.toStdString();
    EXPECT_TRUE(out.contains(QDir::toNativeSeparators(file()))) << out.toStdString();
    EXPECT_EQ(bytes(file()), good);
}
