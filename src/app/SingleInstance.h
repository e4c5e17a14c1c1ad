#pragma once
// One running copy per user. The first start owns a local server; a later start hands its arguments
// (deep links, image files) to it and ends.
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Failed: no private place for the server (run alone); HandOverFailed: another copy holds the lock
    // but did not take the arguments; TooLarge: the arguments exceed what the first copy reads
    // (maxMessageBytes) and were not sent.
    enum class Role { Primary, Secondary, Failed, HandOverFailed, TooLarge };

    // The largest hand-over the first copy reads, in bytes.
    static constexpr qint64 maxMessageBytes = 1 << 20;

    // socketPath: the local server's full path; defaultSocketPath() in the program. A connection that has
    // not delivered its message within idleTimeoutMs is closed, and at most maxConnections are open at
    // once (the oldest goes first): idle clients cannot use up the descriptors.
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr, int idleTimeoutMs = 3000,
                            int maxConnections = 32);
    ~SingleInstance() override;

    // "cc.tolvek.glimra-<uid>" in the user's private runtime folder; empty when there is none.
    static QString defaultSocketPath();
    // What a later start hands over: its arguments with file paths made absolute, or "glimra://show"
    // when it has none.
    static QStringList handOverArguments(const QStringList& arguments, const QString& workingDir);

    // Connections the first copy holds open.
    int openConnections() const { return int(open_.size()); }

    // Becomes the first instance (and starts listening), or hands the arguments to the running one.
    Role start(const QStringList& arguments);

Q_SIGNALS:
    // Arguments handed over by a later start, on the main thread.
    void argumentsReceived(const QStringList& arguments);

private:
    bool send(const QStringList& arguments);
    void accept();
    void readFrom(QLocalSocket* socket);

    void forget(QLocalSocket* socket);

    QString socketPath_;
    int idleTimeoutMs_;
    int maxConnections_;
    QList<QLocalSocket*> open_; // oldest first
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};
