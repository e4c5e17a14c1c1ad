/*
 * Checks how a later start of the program hands its arguments over a local socket to the copy
 * already running, and what each side reports when that cannot work. The first copy lives in the
 * test and answers from this thread's event loop, so a later start runs on another thread or as a
 * process while spinUntil keeps the loop turning. A message is a 32-bit length followed by a
 * serialised string list, which some tests build by hand. The last tests prepare the lock and
 * socket files themselves to imitate a dead or a silent first copy.
 */
#include "app/SingleInstance.h"

#include "support/SpinUntil.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(SingleInstanceHandOver, ArgumentsBecomeLinksAndAbsolutePaths) {
    struct Case {
        QStringList in;
        QStringList out;
    };
    // No arguments and a single empty one both become the show link. A relative name is joined to
    // the working directory, a file URL is decoded to a plain path, and other links pass
    // unchanged, upper-case scheme included.
    for (const Case& c :
         {Case{{}, {"glimra://show"}},
          Case{{"glimra://grab/area?then=copy"}, {"glimra://grab/area?then=copy"}},
          Case{{"GLIMRA://show"}, {"GLIMRA://show"}},
          Case{{"shot.png", "/abs/b.png"}, {"/work/dir/shot.png", "/abs/b.png"}},
          Case{{"file:///tmp/a%20b.png"}, {"/tmp/a b.png"}},
          Case{{"https://example.com/a"}, {"https://example.com/a"}}, Case{{""}, {"glimra://show"}}})
        EXPECT_EQ(SingleInstance::handOverArguments(c.in, "/work/dir"), c.out)
            << c.in.join(' ').toStdString();
}

TEST(SingleInstanceHandOver, DefaultSocketIsPerUserInAPrivateFolder) {
    const QString path = SingleInstance::defaultSocketPath();
    ASSERT_FALSE(path.isEmpty());
    // The user id ends the name, so two users on one machine get different sockets: id 1000 gives
    // cc.tolvek.glimra-1000.
    EXPECT_TRUE(path.endsWith(QStringLiteral("/cc.tolvek.glimra-%1").arg(::getuid())));
}

TEST(SingleInstanceHandOver, SecondStartHandsItsArgumentsToTheFirst) {
    QTemporaryDir dir;
    const QString socket = QDir(dir.path()).filePath("instance");
    SingleInstance first(socket);
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    // The spy is connected before the later start exists, so it cannot miss the signal.
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    // The later start blocks while it talks, as a process of its own would.
    SingleInstance::Role role = SingleInstance::Role::Failed;
    std::thread later([&] {
        SingleInstance second(socket);
        role = second.start({"glimra://grab/area", "/tmp/x.png"});
    });
    ASSERT_TRUE(spinUntil([&] { return received.count() == 1; }));
    // The thread writes role, so it is read only after the join.
    later.join();
    EXPECT_EQ(role, SingleInstance::Role::Secondary);
    EXPECT_EQ(received.first().first().toStringList(), QStringList({"glimra://grab/area", "/tmp/x.png"}));
}

TEST(SingleInstanceHandOver, DamagedOrOversizedMessagesAreDropped) {
    QTemporaryDir dir;
    const QString socket = QDir(dir.path()).filePath("instance");
    SingleInstance first(socket);
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    // Sends the bytes as they are, without the client side of SingleInstance, and returns after
    // the hang-up, so the caller can check the count right away. An ASSERT in here leaves only the
    // lambda, not the test.
    const auto sendRaw = [&](const QByteArray& message) {
        QLocalSocket raw;
        raw.connectToServer(socket);
        ASSERT_TRUE(raw.waitForConnected(2000));
        raw.write(message);
        raw.flush();
        // The first copy hangs up once it has judged the message.
        EXPECT_TRUE(spinUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }, 5000));
    };
    // QDataStream writes the length big-endian: an 8-byte payload gets 00 00 00 08 in front and
    // makes a 12-byte message.
    const auto withLength = [](const QByteArray& payload) {
        QByteArray message;
        QDataStream(&message, QIODevice::WriteOnly) << quint32(payload.size());
        return message + payload;
    };
    // A list that claims four billion strings in an 8-byte message.
    QByteArray claim;
    // The length prefix matches the payload here, so it is the count inside that has to be
    // refused.
    QDataStream(&claim, QIODevice::WriteOnly) << quint32(0xFFFFFFFF) << quint32(0);
    sendRaw(withLength(claim));
    // A length beyond the limit is refused before anything is read.
    QByteArray huge;
    // 64 MiB is announced, but only the four length bytes are sent.
    QDataStream(&huge, QIODevice::WriteOnly) << quint32(64u << 20);
    sendRaw(huge);
    EXPECT_EQ(received.count(), 0);

    // The first copy still takes a proper hand-over.
    QByteArray good;
    {
        QDataStream out(&good, QIODevice::WriteOnly);
        out << QStringList{"glimra://show"};
    }
    sendRaw(withLength(good));
    // Exactly one also shows that neither of the refused messages was delivered late.
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.first().first().toStringList(), QStringList{"glimra://show"});
}

TEST(SingleInstanceHandOver, IdleConnectionsAreBoundedAndTimedOutWhileHandOversStillArrive) {
    QTemporaryDir dir;
    const QString socket = QDir(dir.path()).filePath("instance");
    constexpr int bound = 8;
    // The short timeout of 400 and the bound of 8 let the test reach both limits quickly.
    SingleInstance first(socket, nullptr, 400, bound);
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    // Clients that connect and never say anything.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 60; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        QLocalSocket* client = idle.back().get();
        client->connectToServer(socket);
        // The first copy accepts from its event loop, as it would in the program.
        ASSERT_TRUE(spinUntil([&] { return client->state() == QLocalSocket::ConnectedState; }, 2000)) << i;
    }
    // Counts the clients that have seen their connection closed. Their state changes as the event
    // loop runs, so callers poll this through spinUntil.
    const auto closedByFirst = [&] {
        int n = 0;
        for (const auto& s : idle)
            n += s->state() == QLocalSocket::UnconnectedState;
        return n;
    };
    // Beyond the bound the oldest are hung up on at once, long before the timeout.
    ASSERT_TRUE(spinUntil([&] { return closedByFirst() >= 60 - bound; }, 5000)) << closedByFirst();
    EXPECT_LE(first.openConnections(), bound);

    // A real later start still gets through while idle clients hold connections.
    SingleInstance::Role role = SingleInstance::Role::Failed;
    std::thread later([&] { role = SingleInstance(socket).start({"glimra://grab/area"}); });
    ASSERT_TRUE(spinUntil([&] { return received.count() == 1; }, 5000));
    later.join();
    EXPECT_EQ(role, SingleInstance::Role::Secondary);
    EXPECT_EQ(received.first().first().toStringList(), QStringList{"glimra://grab/area"});

    // The rest are closed once they have been silent for the timeout.
    EXPECT_TRUE(spinUntil([&] { return closedByFirst() == 60; }, 5000)) << closedByFirst();
    EXPECT_TRUE(spinUntil([&] { return first.openConnections() == 0; }, 2000));
}

TEST(SingleInstanceHandOver, AnOversizedHandOverFailsLoudlyInTheLaterCopy) {
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    // The same name as the default socket path, inside the folder that the child process gets as
    // XDG_RUNTIME_DIR, so the real program finds this first copy.
    const QString socket =
        QDir(runtime.path()).filePath(QStringLiteral("cc.tolvek.glimra-%1").arg(::getuid()));
    SingleInstance first(socket);
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    // The real program as a later start; one argument may hold at most 128 KiB, so several links.
    QStringList args{"glimra://show"};
    // Each link is 100,021 characters, under the 128 KiB for one argument, while the six together
    // pass 600,000.
    for (int i = 0; i < 6; ++i)
        args << "glimra://grab/area?x=" + QString(100000, QChar('a' + i));
    QProcess later;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    // The child needs no display with this platform plugin.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    later.setProcessEnvironment(env);
    later.start(QStringLiteral(GLIMRA_BINARY_DIR "/glimra"), args);
    ASSERT_TRUE(later.waitForStarted(10000));
    // The loop has to keep turning here, because the first copy in this process may have to answer
    // the child.
    ASSERT_TRUE(spinUntil([&] { return later.state() == QProcess::NotRunning; }, 20000));
    // A normal exit with a non-zero code tells a reported failure from a crash.
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(later.exitCode(), 0);
    EXPECT_TRUE(later.readAllStandardError().contains("too long to hand to the running copy"));
    // Leaves time for a stray message to arrive before the count is checked.
    spinFor(200);
    EXPECT_EQ(received.count(), 0);
}

TEST(SingleInstanceHandOver, TakesOverFromACopyThatCrashed) {
    QTemporaryDir dir;
    const QString socket = QDir(dir.path()).filePath("instance");
    // A lock and a socket file left by a process that no longer exists.
    qint64 deadPid = 4000000;
    // Signal 0 delivers nothing and only asks about the process; the number climbs until the call
    // no longer succeeds.
    while (::kill(pid_t(deadPid), 0) == 0)
        ++deadPid;
    QFile lock(socket + ".lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // Laid out as QLockFile writes it: process id, program name, host name. The host has to be
    // this machine, since a process id can only be checked where it was given out.
    lock.write(QByteArray::number(deadPid) + "\nglimra\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    // A plain file at the socket's path stands for the leftover, which would keep a new server
    // from listening there.
    QFile leftover(socket);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    SingleInstance next(socket);
    EXPECT_EQ(next.start({}), SingleInstance::Role::Primary);
}

TEST(SingleInstanceHandOver, HeldLockWithoutAnAnswerIsReported) {
    QTemporaryDir dir;
    const QString socket = QDir(dir.path()).filePath("instance");
    // The lock belongs to this live process, so it is not stale, yet nothing listens on the
    // socket. The later start can neither take over nor deliver, and must report that instead of
    // claiming either role.
    QLockFile held(socket + ".lock");
    ASSERT_TRUE(held.tryLock(0));
    SingleInstance later(socket);
    EXPECT_EQ(later.start({}), SingleInstance::Role::HandOverFailed);
}

} // namespace
