#pragma once
// A file manager on the session bus for the tests that reveal files: it takes the name and the object the
// program calls, keeps the items it was asked to show, and gives both back when it goes.
#include "platform/Workspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

class FileManagerStandIn : public QDBusVirtualObject {
public:
    FileManagerStandIn() : bus_(QDBusConnection::sessionBus()) {
        // A real file manager on the bus is left alone: the test skips.
        takenElsewhere_ = bus_.isConnected() && bus_.interface()->isServiceRegistered(Workspace::fileManagerService);
        if (!bus_.isConnected() || takenElsewhere_) return;
        registered_ = bus_.registerVirtualObject(QString::fromLatin1(kPath), this) &&
                      bus_.registerService(Workspace::fileManagerService);
    }
    ~FileManagerStandIn() override {
        if (!bus_.isConnected() || takenElsewhere_) return;
        bus_.unregisterService(Workspace::fileManagerService);
        bus_.unregisterObject(QString::fromLatin1(kPath));
    }
    FileManagerStandIn(const FileManagerStandIn&) = delete;
    FileManagerStandIn& operator=(const FileManagerStandIn&) = delete;

    // Another process owns the file manager's name on this bus.
    bool takenElsewhere() const { return takenElsewhere_; }
    // The name and the object are ours.
    bool registered() const { return registered_; }

    QStringList shown;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "ShowItems" || message.arguments().isEmpty()) return false;
        shown += message.arguments().first().toStringList();
        connection.send(message.createReply());
        return true;
    }

private:
    static constexpr const char* kPath = "/org/freedesktop/FileManager1";
    QDBusConnection bus_;
    bool takenElsewhere_ = false;
    bool registered_ = false;
};
