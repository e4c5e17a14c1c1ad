// glimra-scrollpage: a window with a long page of numbered rows in a scroll area, for the scrolling
// capture tests. One wheel click moves the page --click pixels (the distance is the application's
// choice on X11); optional fixed bars above and below the page sit inside the same window.
//
//   glimra-scrollpage [--rows N] [--click PX] [--header PX] [--footer PX] [--at-end] [--scroll-bar]
//                     [--lag MS] X Y WIDTH HEIGHT
//
// --lag: a busy application, which shows each wheel click that many milliseconds late.
//
// Once the window is placed it prints "page x y w h" (the page's visible part, global coordinates) and
// "offset N" whenever the page has moved.
#include "PageContent.h"

#include <QApplication>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdio>

namespace {

// Holds every wheel click back for a while, then moves the page by it.
class Lag : public QObject {
public:
    Lag(QScrollBar* bar, int click, int ms) : bar_(bar), click_(click), ms_(ms) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Wheel) return false;
        const int notches = -static_cast<QWheelEvent*>(e)->angleDelta().y() / 120;
        QTimer::singleShot(ms_, bar_,
                           [bar = bar_, d = notches * click_] { bar->setValue(bar->value() + d); });
        return true;
    }

private:
    QScrollBar* bar_;
    int click_, ms_;
};

class Page : public QWidget {
public:
    explicit Page(int rows) : rows_(rows) { setFixedHeight(rows * PageContent::rowHeight); }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        const int first = std::max(0, e->rect().top() / PageContent::rowHeight);
        const int last = std::min(rows_ - 1, e->rect().bottom() / PageContent::rowHeight);
        for (int i = first; i <= last; ++i)
            PageContent::paintRow(p, i,
                                  QRect(0, i * PageContent::rowHeight, width(), PageContent::rowHeight));
    }

private:
    int rows_;
};

class Bar : public QWidget {
public:
    Bar(int height, bool header) : header_(header) { setFixedHeight(height); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        PageContent::paintBar(p, rect(), header_);
    }

private:
    bool header_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // One "line" per wheel click, so that a click moves the page exactly --click pixels.
    QApplication::setWheelScrollLines(1);
    QStringList args = app.arguments().mid(1);
    int rows = 64, click = 30, header = 0, footer = 0, lag = 0;
    bool atEnd = false, scrollBar = false;
    QList<int> geometry;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&] { return i + 1 < args.size() ? args[++i].toInt() : 0; };
        if (a == "--rows")
            rows = value();
        else if (a == "--click")
            click = value();
        else if (a == "--header")
            header = value();
        else if (a == "--footer")
            footer = value();
        else if (a == "--at-end")
            atEnd = true;
        else if (a == "--lag")
            lag = value();
        else if (a == "--scroll-bar")
            scrollBar = true;
        else
            geometry << a.toInt();
    }
    if (geometry.size() != 4) {
        std::fprintf(stderr, "usage: glimra-scrollpage [--rows N] [--click PX] [--header PX] [--footer PX] "
                             "[--at-end] [--scroll-bar] [--lag MS] X Y WIDTH HEIGHT\n");
        return 2;
    }
    QWidget window;
    window.setWindowTitle("Scroll page");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (header > 0) layout->addWidget(new Bar(header, true));
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setWidget(new Page(rows));
    layout->addWidget(area, 1);
    if (footer > 0) layout->addWidget(new Bar(footer, false));
    window.setGeometry(geometry[0], geometry[1], geometry[2], geometry[3]);
    window.show();
    QScrollBar* bar = area->verticalScrollBar();
    bar->setSingleStep(click);
    Lag lagging(bar, click, lag);
    if (lag > 0) area->viewport()->installEventFilter(&lagging);
    QObject::connect(bar, &QScrollBar::valueChanged, [](int v) {
        std::printf("offset %d\n", v);
        std::fflush(stdout);
    });
    // Where the page shows (without the scroll bar), once the window manager has placed the window.
    QTimer::singleShot(400, [&] {
        bar->setSingleStep(click);
        if (atEnd) bar->setValue(bar->maximum());
        window.activateWindow();
        const QPoint at = area->viewport()->mapToGlobal(QPoint());
        std::printf("page %d %d %d %d\n", at.x(), at.y(), area->viewport()->width(),
                    area->viewport()->height());
        std::fflush(stdout);
    });
    return app.exec();
}
