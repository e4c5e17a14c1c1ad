/*
 * Runs the built program as separate processes and checks how copies started by one user share a
 * session. A per-user socket in the runtime folder marks the copy that stays; later copies pass it
 * their arguments and exit with 0. The tests watch this from outside, through exit codes, the
 * first copy's merged output, its socket, its visible window and the settings file it leaves
 * behind.
 */
#include "platform/Defaults.h"
#include "support/Processes.h"
#include "support/SpinUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Real copies of the program, each with the same fresh user folders.
class TwoCopies : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkdir("work");
        env = ownHome(home.path());
        env.insert("QT_QPA_PLATFORM", "xcb");
    }
    void TearDown() override {
        // The wait after the kill reaps the process before the temporary home is removed along
        // with the fixture.
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished();
        }
    }
    QString path(const QString& sub) const { return QDir(home.path()).filePath(sub); }
    QString socket() const {
        return QDir(path("runtime")).filePath(QStringLiteral("cc.tolvek.glimra-%1").arg(::getuid()));
    }

    void startFirst() {
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::MergedChannels);
        // The output arrives through a signal, so it grows only while this process handles events;
        // checks on it have to spin, not just sleep.
        QObject::connect(&first, &QProcess::readyRead, [this] { output += first.readAll(); });
        first.start(binary, {});
        ASSERT_TRUE(first.waitForStarted());
        // The socket's appearance is the sign that a later copy can find this one. Starting one
        // earlier would make it a race over which copy stays.
        ASSERT_TRUE(spinUntil([this] { return QFileInfo::exists(socket()); }, 20000)) << output.toStdString();
    }
    // Runs a later copy to its end; its exit code.
    int runLater(const QStringList& args) {
        QProcess later;
        later.setProcessEnvironment(env);
        later.setWorkingDirectory(path("work"));
        later.start(binary, args);
        // Both failures get negative values, -1 for a timeout and -2 for a crash, so neither can
        // pass for the expected 0.
        if (!later.waitForFinished(20000)) {
            later.kill();
            return -1;
        }
        return later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -2;
    }
    // The output is never cleared, so text from an earlier step matches too; each step needs a
    // message of its own.
    bool firstSaid(const QString& text) {
        return spinUntil([&] { return output.contains(text.toUtf8()); }, 10000);
    }

    const QString binary = QStringLiteral(GLIMRA_BINARY_DIR "/glimra");
    QTemporaryDir home;
    QProcessEnvironment env;
    QProcess first;
    QByteArray output;
};

TEST_F(TwoCopies, LaterStartsHandTheirArgumentsToTheFirstAndEnd) {
    startFirst();

    // What the first copy does with them shows in its diagnostic lines: the deep-link handler reports a
    // link it cannot read, the image loader a file it cannot open.
    EXPECT_EQ(runLater({"glimra://x?v=%zz"}), 0);
    EXPECT_TRUE(firstSaid("Invalid url: glimra://x")) << output.toStdString();

    EXPECT_EQ(runLater({}), 0); // "glimra://show"

    // No such file is made in the work folder, so the first copy's failure to open it proves that
    // the name arrived.
    EXPECT_EQ(runLater({"shot.png"}), 0);
    EXPECT_TRUE(firstSaid("Failed to open image file")) << output.toStdString();

    EXPECT_EQ(first.state(), QProcess::Running);
    // The socket is the user's alone.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(socket()).constData(), &st), 0);
    // Masks the group and other bits: 0700 gives 0, while 0755 would leave 055.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

// The tray's icon comes first at start-up and the editor after it: a file named on the command line still
// opens, in the editor, once that is made.
TEST_F(TwoCopies, AFileNamedAtStartOpensInTheEditorMadeAfterTheTray) {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(30, 160, 90));
    const QString file = path("work") + "/start.png";
    ASSERT_TRUE(image.save(file));
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&first, &QProcess::readyRead, [this] { output += first.readAll(); });
    first.start(binary, {file});
    ASSERT_TRUE(first.waitForStarted());
    const auto editorShown = [] {
        QProcess search;
        // The anchors leave out windows whose title merely contains the name.
        search.start("xdotool", {"search", "--onlyvisible", "--name", "^Glimra$"});
        return search.waitForFinished(5000) && !search.readAllStandardOutput().trimmed().isEmpty();
    };
    EXPECT_TRUE(spinUntil(editorShown, 20000)) << "the editor did not show the file: " << output.toStdString();
    EXPECT_FALSE(output.contains("Failed to open image file")) << output.toStdString();
}

TEST_F(TwoCopies, TheFirstStoresItsTelemetryWhenTheSessionEndsIt) {
    startFirst();
    first.terminate(); // SIGTERM, as at logout
    ASSERT_TRUE(first.waitForFinished(20000));
    // A process killed by an unhandled SIGTERM would report CrashExit, so this shows that the
    // program caught the signal and shut down itself.
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    Defaults stored(QDir(path("config")).filePath("Glimra/settings.json"));
    const auto queue = stored.arrayForKey("GATelemetry");
    ASSERT_TRUE(queue.has_value()) << output.toStdString();
    ASSERT_FALSE(queue->isEmpty());
    EXPECT_EQ(queue->first().toMap().value("type").toString(), "launch");
    EXPECT_EQ(queue->last().toMap().value("type").toString(), "quit");
    EXPECT_FALSE(QFileInfo::exists(socket()));
}

TEST_F(TwoCopies, TwoStartsAtOnceLeaveExactlyOneRunning) {
    QProcess a, b;
    for (QProcess* p : {&a, &b}) {
        p->setProcessEnvironment(env);
        p->start(binary, {});
    }
    ASSERT_TRUE(a.waitForStarted() && b.waitForStarted());
    ASSERT_TRUE(spinUntil(
        [&] { return a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning; }, 20000));
    // Gives the second copy time to end as well, if both wrongly gave way. In that case a is taken
    // as the ended one and the check that b still runs fails.
    spinFor(500);
    QProcess& ended = a.state() == QProcess::NotRunning ? a : b;
    QProcess& running = &ended == &a ? b : a;
    EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ended.exitCode(), 0);
    EXPECT_EQ(running.state(), QProcess::Running);
    // TearDown only looks after the fixture's own process, so this one is ended here.
    running.terminate();
    EXPECT_TRUE(running.waitForFinished(20000));
}

} // namespace
