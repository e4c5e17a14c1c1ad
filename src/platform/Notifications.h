#pragma once
// System notifications through the desktop's notification server (org.freedesktop.Notifications on the
// session bus). "Authorisation" here means that a server answers; a click on a notification arrives as
// actionInvoked for the ids this object posted.
#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class Notifications : public QObject {
    Q_OBJECT
public:
    static inline const QString standardService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

    // The session bus and the standard service; another bus or name serves tests.
    static Notifications& shared();
    Notifications(const QDBusConnection& bus, const QString& service, QObject* parent = nullptr);

    // Completion on the main thread: true when a notification server answered.
    void requestAuthorization(std::function<void(bool granted)> then);
    // Posts title and body without sound; a click is the "default" action. Completion on the main thread
    // with the server's id, 0 when the server refused.
    void post(const QString& title, const QString& body, std::function<void(uint id)> then = {});
    void close(uint id);

    bool owns(uint id) const { return posted_.contains(id); }
    int timeoutMs = 3000;

Q_SIGNALS:
    void actionInvoked(uint id, const QString& action);
    void closed(uint id, uint reason);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    QString service_;
    QSet<uint> posted_;
};
