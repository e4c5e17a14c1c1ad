// The program as the desktop starts it: the link handler that "scripts/glimra.sh run" registers, opened by
// xdg-open itself, and what the program then says on the terminal it was started from.
#include "platform/Defaults.h"
#include "support/Processes.h"
#include "support/SpinUntil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class DesktopEntryX11 : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkdir("Pictures");
        env = ownHome(home.path());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("GLIMRA_SCREENCAPTURE");
        // An openbox session: xdg-open takes its generic path, which runs the Exec line itself.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "BROWSER"})
            env.remove(name);
    }
    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
    }
    QString path(const QString& sub) const { return QDir(home.path()).filePath(sub); }

    // The registration exactly as "run" writes it.
    void installEntry() {
        QProcess script;
        QProcessEnvironment e = env;
        e.insert("GLIMRA_BUILD_DIR", GLIMRA_BINARY_DIR);
        script.setProcessEnvironment(e);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start("bash", {GLIMRA_SOURCE_DIR "/scripts/glimra.sh", "desktop-entry"});
        ASSERT_TRUE(script.waitForFinished(20000));
        ASSERT_EQ(script.exitCode(), 0) << script.readAll().toStdString();
    }
    void start() {
        app.setProcessEnvironment(env);
        QObject::connect(&app, &QProcess::readyReadStandardOutput, [this] { out += app.readAllStandardOutput(); });
        QObject::connect(&app, &QProcess::readyReadStandardError, [this] { err += app.readAllStandardError(); });
        app.start(GLIMRA_BINARY_DIR "/glimra", {});
        ASSERT_TRUE(app.waitForStarted());
        const QString socket = QDir(path("runtime")).filePath(QStringLiteral("cc.tolvek.glimra-%1").arg(::getuid()));
        ASSERT_TRUE(spinUntil([&] { return QFile::exists(socket); }, 20000))
            << "the program did not start listening: " << err.toStdString();
    }
    // Runs xdg-open on a link to its end; its exit code and what it said.
    std::pair<int, QString> xdgOpen(const QString& link) {
        QProcess open;
        open.setProcessEnvironment(env);
        open.setProcessChannelMode(QProcess::MergedChannels);
        open.start("xdg-open", {link});
        if (!open.waitForFinished(20000)) {
            open.kill();
            return {-1, "xdg-open did not end within 20 s"};
        }
        return {open.exitCode(), QString::fromUtf8(open.readAll())};
    }

    QTemporaryDir home;
    QProcessEnvironment env;
    QProcess app;
    QByteArray out, err;
};

// xdg-open runs the registered Exec line; the link reaches the running copy's own handler, which says
// what it made of it (a link it cannot read) in its trace.
TEST_F(DesktopEntryX11, XdgOpenHandsALinkToTheRunningCopy) {
    installEntry();
    QFile entry(path("data") + "/applications/glimra.desktop");
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains("\nExec=" GLIMRA_BINARY_DIR "/glimra %U\n")) << text.toStdString();

    env.insert("QT_LOGGING_RULES", "glimra.trace.debug=true");
    start();
    const auto [status, said] = xdgOpen("glimra://x?v=%zz");
    EXPECT_EQ(status, 0) << said.toStdString();
    EXPECT_TRUE(spinUntil([&] { return out.contains("Invalid url: glimra://x"); }, 10000))
        << "the running copy never handled the link: " << out.toStdString() << err.toStdString();
    EXPECT_EQ(app.state(), QProcess::Running);
}

// A path the Exec line cannot hold bare is quoted as the desktop-entry rules ask, and only then.
TEST_F(DesktopEntryX11, AProgramPathIsQuotedOnlyWhereItMustBe) {
    struct Case {
        QString build, exec;
    };
    const Case cases[] = {
        {"/opt/glimra/build", "Exec=/opt/glimra/build/glimra %U"},
        {"/opt/my builds/glimra", "Exec=\"/opt/my builds/glimra/glimra\" %U"},
        {"/opt/100%/b$x", "Exec=\"/opt/100%%/b\\\\$x/glimra\" %U"},
    };
    for (const Case& c : cases) {
        QProcess script;
        QProcessEnvironment e = env;
        e.insert("GLIMRA_BUILD_DIR", c.build);
        script.setProcessEnvironment(e);
        script.start("bash", {GLIMRA_SOURCE_DIR "/scripts/glimra.sh", "desktop-entry"});
        ASSERT_TRUE(script.waitForFinished(20000));
        QFile entry(path("data") + "/applications/glimra.desktop");
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n');
        EXPECT_TRUE(lines.contains(c.exec)) << c.build.toStdString() << " gave "
                                            << lines.filter("Exec=").join(' ').toStdString();
    }
}

// By default the terminal the program runs in shows only what is meant for its user: a capture that is
// saved through a link leaves no trace lines there.
TEST_F(DesktopEntryX11, ACaptureSavedThroughALinkLeavesTheTerminalQuiet) {
    installEntry();
    {
        Defaults settings(path("config") + "/Glimra/settings.json", 0);
        settings.setString(path("Pictures"), "defaultFolder");
        settings.setData(path("Pictures").toUtf8(), "defaultFolderBookmark");
        ASSERT_TRUE(settings.sync());
    }
    env.remove("QT_LOGGING_RULES");
    start();
    const auto [status, said] = xdgOpen("glimra://grab/fullscreen?then=save");
    EXPECT_EQ(status, 0) << said.toStdString();

    // Links are allowed once, on the first one (unless the session's keyring has the answer already): the
    // question's default answer is Ok. Only the program's own windows are asked.
    const auto saved = [&] {
        QDirIterator it(path("Pictures"), {"*.png", "*.jpeg", "*.jpg"}, QDir::Files);
        return it.hasNext();
    };
    const QString pid = QString::number(app.processId());
    const bool done = spinUntil(
        [&] {
            if (saved()) return true;
            QProcess::execute("xdotool", {"search", "--onlyvisible", "--pid", pid, "--name", "^Glimra$",
                                          "windowactivate", "--sync", "key", "Return"});
            return spinUntil(saved, 1000);
        },
        30000);
    EXPECT_TRUE(done) << "no capture was saved in " << path("Pictures").toStdString() << "\n"
                      << out.toStdString() << err.toStdString();
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(20000));
    out += app.readAllStandardOutput();
    err += app.readAllStandardError();
    EXPECT_EQ(out.toStdString(), "");
    EXPECT_EQ(err.toStdString(), "");
}

} // namespace
