#include "app/SingleInstance.h"

#include "export/Exporter.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int handOverTimeoutMs = 5000;

// Only processes of this user may talk to us.
bool peerIsThisUser(QLocalSocket* socket) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
}

QByteArray encode(const QStringList& arguments) {
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << arguments;
    return payload;
}

qint64 messageSize(const QStringList& arguments) {
    return encode(arguments).size();
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent, int idleTimeoutMs, int maxConnections)
    : QObject(parent), socketPath_(std::move(socketPath)), idleTimeoutMs_(idleTimeoutMs),
      maxConnections_(std::max(1, maxConnections)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath() {
    // Qt's runtime location is $XDG_RUNTIME_DIR, else a 0700 folder of ours that it makes and checks.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !Exporter::isPrivateFolder(folder)) return {};
    return QDir(folder).filePath(QStringLiteral("cc.tolvek.glimra-%1").arg(::getuid()));
}

QStringList SingleInstance::handOverArguments(const QStringList& arguments, const QString& workingDir) {
    QStringList out;
    for (const QString& arg : arguments) {
        if (arg.isEmpty()) continue;
        static const QRegularExpression urlScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
        if (arg.startsWith("file:", Qt::CaseInsensitive)) {
            out << QUrl(arg).toLocalFile();
        } else if (arg.startsWith("glimra:", Qt::CaseInsensitive) ||
                   (arg.contains("://") && urlScheme.match(arg).hasMatch())) {
            out << arg; // links go over as they are; the first copy ignores other schemes
        } else {
            out << QFileInfo(QDir(workingDir), arg).absoluteFilePath();
        }
    }
    if (out.isEmpty()) out << QStringLiteral("glimra://show");
    return out;
}

SingleInstance::Role SingleInstance::start(const QStringList& arguments) {
    if (socketPath_.isEmpty()) return Role::Failed;
    // The lock decides who is first, atomically even when two copies start at once; it is held for the
    // whole run and is taken over only from a process that no longer exists.
    lock_ = std::make_unique<QLockFile>(socketPath_ + ".lock");
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        QLocalServer::removeServer(socketPath_); // left behind by a copy that crashed
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
        if (!server_->listen(socketPath_)) {
            qWarning("Single instance: cannot listen on %s: %s", qPrintable(socketPath_),
                     qPrintable(server_->errorString()));
            return Role::Failed;
        }
        return Role::Primary;
    }
    lock_.reset();
    if (messageSize(arguments) > maxMessageBytes) return Role::TooLarge;
    return send(arguments) ? Role::Secondary : Role::HandOverFailed;
}

bool SingleInstance::send(const QStringList& arguments) {
    const QByteArray payload = encode(arguments);
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out << quint32(payload.size());
    }
    message += payload;

    // The first copy may still be on its way to listening: keep trying for a few seconds.
    QDeadlineTimer deadline(handOverTimeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(500)) {
            socket.write(message);
            bool ok = socket.waitForBytesWritten(2000);
            if (ok) {
                // The first copy closes the connection once it has read everything.
                if (socket.state() == QLocalSocket::ConnectedState) socket.waitForDisconnected(2000);
                return true;
            }
        }
        QThread::msleep(50);
    }
    return false;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Room for this one: the oldest open connection goes (a client that sends nothing holds on
        // longest).
        while (open_.size() >= maxConnections_) {
            QLocalSocket* oldest = open_.takeFirst();
            oldest->abort();
            oldest->deleteLater();
        }
        open_.append(socket);
        connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [this, socket] {
            forget(socket);
            socket->abort();
            socket->deleteLater();
        });
        idle->start(idleTimeoutMs_);
        readFrom(socket);
    }
}

void SingleInstance::forget(QLocalSocket* socket) {
    open_.removeOne(socket);
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    if (socket->bytesAvailable() < qint64(sizeof(quint32))) return;
    quint32 size = 0;
    {
        const QByteArray head = socket->peek(sizeof(quint32));
        QDataStream in(head);
        in >> size;
    }
    if (qint64(size) > maxMessageBytes) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(sizeof(quint32)) + size) return;
    socket->read(sizeof(quint32));
    const QByteArray payload = socket->read(size);
    socket->disconnectFromServer();
    // Read the list by hand: the stream's own reader reserves room for whatever count the message claims
    // (billions of strings from a damaged one). Every string takes at least its 4-byte length.
    QDataStream in(payload);
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count > quint64(payload.size()) / 4) return;
    QStringList arguments;
    for (quint32 i = 0; i < count; ++i) {
        QString argument;
        in >> argument;
        if (in.status() != QDataStream::Ok) return;
        arguments << argument;
    }
    Q_EMIT argumentsReceived(arguments);
}
