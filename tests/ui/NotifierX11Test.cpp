// The notice and system notifications in the real desktop session of the test run: Xvfb with openbox
// and a top panel, the session bus with the notification server (started by D-Bus activation).
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "platform/Compositor.h"
#include "platform/Notifications.h"
#include "ui/CtrlButton.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"
#include "ui/WinNotifier.h"

#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusError>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The window's position on the X server itself.
QPoint xPosition(QWidget* w) {
    QProcess p;
    p.start("xwininfo", {"-id", QString::number(w->winId())});
    p.waitForFinished(5000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    auto x = QRegularExpression("Absolute upper-left X:\\s+(-?\\d+)").match(out);
    auto y = QRegularExpression("Absolute upper-left Y:\\s+(-?\\d+)").match(out);
    if (!x.hasMatch() || !y.hasMatch()) return QPoint(-99999, -99999);
    return QPoint(x.captured(1).toInt(), y.captured(1).toInt());
}

// The top of the work area the window manager publishes (space left by panels with struts).
int workAreaTop() {
    QProcess p;
    p.start("xprop", {"-root", "_NET_WORKAREA"});
    p.waitForFinished(5000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const auto m = QRegularExpression("=\\s*-?\\d+,\\s*(-?\\d+),").match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -99999;
}

// How many notifications dunst has on screen.
int dunstShows() {
    QProcess p;
    p.start("dunstctl", {"count", "displayed"});
    if (!p.waitForFinished(5000)) return -1;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toInt();
}

bool queued(const QString& name, const QString& title) {
    for (const QVariant& v : Telemetry::shared().queueSnapshot()) {
        const QString json = QString::fromUtf8(QJsonDocument::fromVariant(v.toMap()).toJson());
        if (json.contains(name) && json.contains(title)) return true;
    }
    return false;
}

// A session bus of our own with no services at all: nothing answers for notifications.
class EmptyBus {
public:
    EmptyBus() {
        const QString conf = dir.filePath("bus.conf");
        QFile f(conf);
        f.open(QIODevice::WriteOnly);
        f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                "eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        f.close();
        daemon.start("dbus-daemon", {"--config-file=" + conf, "--print-address", "--nofork"});
        daemon.waitForStarted();
        spinUntil([this] { return daemon.canReadLine(); }, 5000);
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~EmptyBus() {
        QDBusConnection::disconnectFromBus("glimra-empty-bus");
        daemon.terminate();
        daemon.waitForFinished(3000);
    }
    QTemporaryDir dir;
    QProcess daemon;
    QString address;
};

// A plain magenta window under where the notice comes to rest: what the desktop shows around the card.
struct Backdrop : QWidget {
    explicit Backdrop(const QRect& area)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::magenta);
        setPalette(pal);
        setGeometry(area);
        show();
    }
};

bool nearMagenta(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) > 200;
}

// Shows a notice that stays, at rest over a magenta backdrop, and grabs the screen around it.
QImage noticeOverBackdrop(Notifier& notifier, QPoint& windowTopLeft) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect rest = Notifier::finalFrame(screen->geometry(), screen->availableGeometry());
    Backdrop backdrop(rest.adjusted(-10, -10, 10, 10));
    if (!WaitFor::windowSettled(&backdrop) || !WaitFor::painted(&backdrop)) return {};
    QCursor::setPos(screen->geometry().bottomLeft() + QPoint(5, -5));
    notifier.show("Copied", "Image copied to the clipboard", std::nullopt, QString(), false, 0.0);
    if (!spinUntil([&] { return xPosition(notifier.window()) == rest.topLeft(); }, 3000)) return {};
    if (!WaitFor::painted(notifier.window())) return {};
    windowTopLeft = rest.topLeft();
    return screen->grabWindow(0).toImage();
}

} // namespace

TEST(NotifierX11Test, WithoutACompositorTheNoticeIsCutToItsRoundedCard) {
    if (Compositor::running().value_or(true)) GTEST_SKIP() << "a compositing manager runs";
    Notifier notifier;
    QPoint at;
    const QImage shot = noticeOverBackdrop(notifier, at);
    ASSERT_FALSE(shot.isNull());
    const QRectF plate = notifier.window()->plateRect.translated(at);
    // Just outside each rounded corner, and in the margin where the shadow would be: the desktop, not black.
    for (const QPointF& p :
         {plate.topLeft() + QPointF(1.5, 1.5), plate.topRight() + QPointF(-2.5, 1.5),
          plate.bottomLeft() + QPointF(1.5, -2.5), plate.bottomRight() + QPointF(-2.5, -2.5),
          QPointF(at) + QPointF(4, 4), plate.bottomLeft() + QPointF(40, 12)})
        EXPECT_TRUE(nearMagenta(shot.pixel(p.toPoint())))
            << p.x() << "," << p.y() << " is " << QColor(shot.pixel(p.toPoint())).name().toStdString();
    // The card itself is drawn, light and opaque (right of the text, where nothing else is).
    const QRgb middle = shot.pixel(QPointF(plate.right() - 15, plate.center().y()).toPoint());
    EXPECT_FALSE(nearMagenta(middle));
    EXPECT_GT(qGray(middle), 180);
    notifier.hideNow();
}

TEST(NotifierX11Test, WithACompositorTheNoticeKeepsItsTranslucentMargins) {
    const QString xcompmgr = QStandardPaths::findExecutable("xcompmgr");
    if (xcompmgr.isEmpty()) GTEST_SKIP() << "xcompmgr is not installed";
    QProcess manager;
    manager.start(xcompmgr, {});
    ASSERT_TRUE(spinUntil([] { return Compositor::running().value_or(false); }, 5000));
    Notifier notifier;
    QPoint at;
    const QImage shot = noticeOverBackdrop(notifier, at);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(notifier.window()->mask().isEmpty());
    // The margin blends with the desktop: magenta under a faint shadow, never black.
    EXPECT_GT(qRed(shot.pixel(at + QPoint(4, 4))), 150);
    notifier.hideNow();
    manager.terminate();
    manager.waitForFinished(3000);
}

TEST(NotifierX11Test, SlidesInAtTheTopCentreBelowThePanelAndHoldsUnderThePointer) {
    Notifier notifier;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    QCursor::setPos(screen->geometry().bottomLeft() + QPoint(5, -5));
    // Long enough to reach the pointer under a loaded machine; the hover then keeps it well past that.
    notifier.show("Copied", "Image copied to the clipboard", std::nullopt, QString(), false, 2.0);
    QElapsedTimer sinceShown;
    sinceShown.start();
    const QRect expected = Notifier::finalFrame(screen->geometry(), screen->availableGeometry());
    ASSERT_TRUE(spinUntil([&] { return xPosition(notifier.window()) == expected.topLeft(); }, 3000))
        << "at " << xPosition(notifier.window()).x() << "," << xPosition(notifier.window()).y();
    // Below whatever the desktop reserves at the top: the window manager's work area.
    EXPECT_EQ(expected.top(), workAreaTop());
    EXPECT_EQ(expected.center().x(), screen->geometry().center().x());

    // The pointer on the notice keeps it past its own 2 s: that time passing is what shows it, so the
    // wait is for the clock, from the moment the notice knows the pointer is on it.
    QCursor::setPos(notifier.window()->mapToGlobal(QPoint(100, 50)));
    ASSERT_TRUE(WaitFor::condition([&] { return notifier.window()->underMouse(); }, "the pointer on the notice"));
    spinUntil([&] { return sinceShown.elapsed() > 2000 + int(Notifier::fadeDuration * 1000) + 300; }, 10000);
    EXPECT_TRUE(notifier.window()->isVisible());
    // 0.8 s after the pointer leaves, it fades out: on leaving it is still up, its fade to come.
    QCursor::setPos(screen->geometry().bottomLeft() + QPoint(5, -5));
    ASSERT_TRUE(WaitFor::condition([&] { return !notifier.window()->underMouse(); }, "the pointer off the notice"));
    EXPECT_TRUE(notifier.window()->isVisible());
    EXPECT_EQ(notifier.state(), "closing");
    EXPECT_TRUE(WaitFor::condition([&] { return !notifier.window()->isVisible(); }, "the notice to fade out"));
    EXPECT_EQ(notifier.state(), "hidden");
}

TEST(NotifierX11Test, SystemNotificationClickRunsTheNoticesAction) {
    ASSERT_FALSE(QStandardPaths::findExecutable("dunstctl").isEmpty());
    Settings::shared().setNotificationType(Choice::NotificationType::System);
    Notifier notifier;
    Notifications notifications(QDBusConnection::sessionBus(), Notifications::standardService);
    notifier.setNotifications(&notifications);
    QString ran;
    // Ours must be the one the click below goes to: nothing else on screen.
    QProcess::execute("dunstctl", {"close-all"});
    notifier.showResult("Saved", "SCR-20260101-abc.png", std::nullopt, "Open Folder",
                        [&] { ran = "reveal"; });
    ASSERT_TRUE(spinUntil([&] { return notifier.lastSystemNotificationId() != 0; }, 10000));
    EXPECT_EQ(notifier.state(), "hidden"); // the server shows it, not our notice

    // A click, as the server reports it: dunst runs the notification's default action once it shows it.
    ASSERT_TRUE(WaitFor::condition([] { return dunstShows() > 0; }, "dunst to show the notification"));
    QProcess::execute("dunstctl", {"action", "0"});
    ASSERT_TRUE(spinUntil([&] { return !ran.isEmpty(); }, 5000));
    EXPECT_EQ(ran, "reveal");
    notifications.close(notifier.lastSystemNotificationId());
}

TEST(NotifierX11Test, WithoutANotificationServerTheNoticeFallsBack) {
    EmptyBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QDBusConnection conn = QDBusConnection::connectToBus(bus.address, "glimra-empty-bus");
    ASSERT_TRUE(conn.isConnected()) << bus.address.toStdString() << conn.lastError().message().toStdString();
    Settings::shared().setNotificationType(Choice::NotificationType::System);
    Notifier notifier;
    Notifications notifications(conn, Notifications::standardService);
    notifier.setNotifications(&notifications);
    notifier.showResult("Uploaded", "Link copied");
    ASSERT_TRUE(spinUntil([&] { return notifier.state() != "hidden"; }, 8000));
    EXPECT_TRUE(notifier.window()->isVisible());
    EXPECT_TRUE(notifier.view()->message()->text().endsWith(
        "P.S. Glimra doesn't have permission to show System Notifications"));
    EXPECT_TRUE(queued("alert-fallback", "Uploaded"));
    notifier.hideNow();
}

TEST(NotifierX11Test, ALongTitleAndPathAreShownWholeOnAsManyLinesAsTheyTake) {
    Notifier notifier;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    QCursor::setPos(screen->geometry().bottomLeft() + QPoint(5, -5));
    const QString title = "Saved to the folder chosen under Settings, Export, Save location";
    const QString path = "/home/someone/Pictures/Screenshots/Glimra/2026-12-27/"
                         "Screenshot_of_the_preferences_window_with_a_long_name_2026-12-27_15.52.09.png";
    notifier.show(title, path, std::nullopt, "Show", false, 0.0);
    WinNotifier* win = notifier.window();
    const QRect rest = Notifier::finalFrame(screen->geometry(), screen->availableGeometry(), win->height());
    ASSERT_TRUE(spinUntil([&] { return xPosition(win) == rest.topLeft(); }, 3000));
    ASSERT_TRUE(WaitFor::painted(win));
    NotificationView* view = notifier.view();
    EXPECT_EQ(view->width(), NotificationView::viewWidth);
    EXPECT_GT(view->height(), NotificationView::viewHeight) << "taller for the long texts";
    EXPECT_TRUE(QRect(QPoint(0, 0), win->size()).contains(view->geometry()));
    EXPECT_TRUE(screen->geometry().contains(win->frameGeometry()));
    const QImage shot = screen->grabWindow(0).toImage();
    for (const auto& [label, text] : {std::pair{view->header(), title}, std::pair{view->message(), path}}) {
        SCOPED_TRACE(text.toStdString());
        // What the label draws, line by line, is the whole text.
        const QStringList lines =
            NotificationView::wrappedLines(label->text(), label->font(), label->width());
        EXPECT_EQ(lines.join(QString()), text);
        EXPECT_GT(lines.size(), 1);
        EXPECT_FALSE(NotificationView::isCut(label));
        EXPECT_TRUE(view->rect().contains(label->geometry()));
        EXPECT_LT(label->geometry().right(), view->button()->geometry().left()) << "beside the button";
        // Every line is drawn: dark glyph pixels in each line's band on the screen.
        const int spacing = label->fontMetrics().lineSpacing();
        const QPoint origin = label->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
        for (int i = 0; i < lines.size(); ++i) {
            int ink = 0;
            for (int y = origin.y() + i * spacing; y < origin.y() + (i + 1) * spacing; ++y)
                for (int x = origin.x(); x < origin.x() + label->width(); ++x)
                    ink += qGray(shot.pixel(x, y)) < 110;
            EXPECT_GT(ink, 10) << "line " << i << " is not drawn";
        }
    }
    notifier.hideNow();
}
