// Reveal in the file manager over the session bus, against a stand-in file manager registered here.
#include "platform/Workspace.h"
#include "support/SpinUntil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <gtest/gtest.h>

namespace {

class FakeFileManager : public QDBusVirtualObject {
public:
    QStringList shown;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "ShowItems" || message.arguments().isEmpty()) return false;
        shown += message.arguments().first().toStringList();
        connection.send(message.createReply());
        return true;
    }
};

} // namespace

TEST(RevealX11, AsksTheFileManagerToShowTheFile) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    if (bus.interface()->isServiceRegistered(Workspace::fileManagerService))
        GTEST_SKIP() << "a real file manager owns the name on this bus";
    FakeFileManager fm;
    ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/FileManager1", &fm));
    ASSERT_TRUE(bus.registerService(Workspace::fileManagerService));
    Workspace::revealFile("/tmp/some dir/shot.png");
    EXPECT_TRUE(spinUntil([&] { return !fm.shown.isEmpty(); }));
    ASSERT_EQ(fm.shown.size(), 1);
    EXPECT_EQ(fm.shown.first().toStdString(), "file:///tmp/some%20dir/shot.png");
    bus.unregisterService(Workspace::fileManagerService);
}
