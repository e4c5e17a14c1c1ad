#pragma once
// One running copy per user. The first start owns a local server; a later start hands its arguments
// (deep links, image files) to it and ends.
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
    // but did not take the arguments.
    enum class Role { Primary, Secondary, Failed, HandOverFailed };

    // socketPath: the local server's full path; defaultSocketPath() in the program.
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "cc.tolvek.glimra-<uid>" in the user's private runtime folder; empty when there is none.
    static QString defaultSocketPath();
    // What a later start hands over: its arguments with file paths made absolute, or "glimra://show"
    // when it has none.
    static QStringList handOverArguments(const QStringList& arguments, const QString& workingDir);

    // Becomes the first instance (and starts listening), or hands the arguments to the running one.
    Role start(const QStringList& arguments);

Q_SIGNALS:
    // Arguments handed over by a later start, on the main thread.
    void argumentsReceived(const QStringList& arguments);

private:
    bool send(const QStringList& arguments);
    void accept();
    void readFrom(QLocalSocket* socket);

    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};
