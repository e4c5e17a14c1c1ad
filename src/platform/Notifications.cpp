/*
 * Posts notifications through asynchronous D-Bus calls and passes on the server's signals for
 * those it posted itself. Replies arrive through call watchers on the event loop. A successful
 * post puts its id into posted_, which filters the later signals, and the closing signal takes it
 * out again.
 */
#include "platform/Notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantMap>

Notifications& Notifications::shared() {
    // Never deleted, so no destructor of it runs during exit.
    static auto* instance = new Notifications(QDBusConnection::sessionBus(), standardService);
    return *instance;
}

Notifications::Notifications(const QDBusConnection& bus, const QString& service, QObject* parent)
    : QObject(parent), bus_(bus), service_(service) {
    const QString iface = standardService;
    bus_.connect(service_, objectPath, iface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(service_, objectPath, iface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onClosed(uint, uint)));
}

void Notifications::requestAuthorization(std::function<void(bool)> then) {
    // Without a bus the completion runs before this method returns; otherwise it runs later, from
    // the event loop.
    if (!bus_.isConnected()) {
        if (then) then(false);
        return;
    }
    auto msg = QDBusMessage::createMethodCall(service_, objectPath, standardService,
                                              QStringLiteral("GetServerInformation"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(msg, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, then] {
        // The watcher is still emitting its signal here, so it cannot be deleted directly.
        watcher->deleteLater();
        if (then) then(!watcher->isError());
    });
}

void Notifications::post(const QString& title, const QString& body, std::function<void(uint)> then) {
    if (!bus_.isConnected()) {
        if (then) then(0);
        return;
    }
    auto msg =
        QDBusMessage::createMethodCall(service_, objectPath, standardService, QStringLiteral("Notify"));
    QVariantMap hints{{QStringLiteral("suppress-sound"), true}};
    // Id 0 asks for a new notification instead of replacing one, and -1 leaves the expiry to the
    // server. Actions come in pairs of key and label.
    msg << QStringLiteral("Glimra") << uint(0) << QString() << title << body
        << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(msg, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, then] {
        watcher->deleteLater();
        QDBusPendingReply<uint> reply = *watcher;
        uint id = reply.isError() ? 0 : reply.value();
        // Recorded before the completion runs, so owns(id) already holds inside it.
        if (id) posted_.insert(id);
        if (then) then(id);
    });
}

void Notifications::close(uint id) {
    auto msg = QDBusMessage::createMethodCall(service_, objectPath, standardService,
                                              QStringLiteral("CloseNotification"));
    msg << id;
    // The reply is ignored; the id stays in posted_ until the server signals the closing.
    bus_.asyncCall(msg, timeoutMs);
}

void Notifications::onActionInvoked(uint id, const QString& action) {
    if (posted_.contains(id)) Q_EMIT actionInvoked(id, action);
}

void Notifications::onClosed(uint id, uint reason) {
    // Removal succeeds once per id, so a repeated closing signal is dropped.
    if (posted_.remove(id)) Q_EMIT closed(id, reason);
}
