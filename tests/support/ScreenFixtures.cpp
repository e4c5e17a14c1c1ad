#include "support/ScreenFixtures.h"

#include "platform/WindowServer.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QPainter>
#include <QProcess>
#include <QTimer>

namespace ScreenFixtures {

Quadrants::Quadrants() { setCursor(Qt::ArrowCursor); }

void Quadrants::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width() / 2, h = height() / 2;
    p.fillRect(0, 0, w, h, red);
    p.fillRect(w, 0, width() - w, h, green);
    p.fillRect(0, h, w, height() - h, blue);
    p.fillRect(w, h, width() - w, height() - h, yellow);
}

QRect Quadrants::globalRect() const {
    return QRect(WindowServer::rootToGlobal(mapToGlobal(QPoint(0, 0))), size());
}

QPoint Quadrants::quadrantCentre(int i) const {
    const QRect r = globalRect();
    return r.topLeft() + QPoint((i % 2) * r.width() / 2 + r.width() / 4, (i / 2) * r.height() / 2 + r.height() / 4);
}

std::unique_ptr<Quadrants> showQuadrants(QRect geometry, const QString& title) {
    auto w = std::make_unique<Quadrants>();
    w->setWindowTitle(title);
    w->setGeometry(geometry);
    w->show();
    w->raise();
    w->activateWindow();
    spinUntil([&] { return w->isVisible() && WindowServer::activeWindow() != 0; }, 3000);
    EXPECT_TRUE(WaitFor::windowSettled(w.get()));
    EXPECT_TRUE(WaitFor::painted(w.get()));
    return w;
}

bool overlayShows() {
    const auto screen = WindowServer::mainScreen();
    for (const WindowInfo& w : WindowServer::windowList())
        if (!w.managed && screen && w.bounds == screen->frame) return true;
    return false;
}

void xdotoolWhenOverlayShows(const QStringList& args) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, args] {
        if (!overlayShows()) return;
        timer->stop();
        timer->deleteLater();
        QTimer::singleShot(300, qApp, [args] { QProcess::startDetached("xdotool", args); });
    });
    timer->start();
}

QStringList drag(QPoint from, QPoint to) {
    const auto n = [](int v) { return QString::number(v); };
    return {"mousemove", n(from.x()), n(from.y()), "sleep", "0.2", "mousedown", "1", "sleep", "0.1",
            "mousemove", n((from.x() + to.x()) / 2), n((from.y() + to.y()) / 2), "sleep", "0.1",
            "mousemove", n(to.x()), n(to.y()), "sleep", "0.2", "mouseup", "1"};
}

} // namespace ScreenFixtures
