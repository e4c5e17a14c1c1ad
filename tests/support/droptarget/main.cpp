// glimra-droptarget: a window of another program that takes drops, for the drag-out tests. It accepts any
// drag, and on the drop asks the source for its data as a receiver does (across the X server) and keeps
// what came in the folder OUT:
//
//   glimra-droptarget OUT X Y WIDTH HEIGHT [COLOUR [frameless]]
//
//   OUT/uri-list    the bytes of "text/uri-list"
//   OUT/text        the bytes of "text/plain"
//   OUT/image.png   the bytes of "image/png"
//   OUT/formats     the formats the drag offered, one a line; written last, so its presence means done
//
// A format the drag did not offer leaves its file out. The window is filled with COLOUR (default
// #2a8c7d), so tests can also use it as a known background of another program ("frameless": without the
// window manager's frame, exactly at its geometry). Once it is mapped and placed it prints
// "ready x y w h" (the client area, global coordinates), and "move" each time a drag moves over it.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

class Receiver : public QWidget {
public:
    Receiver(QString out, QColor fill) : out_(std::move(out)), fill_(fill) {
        setAcceptDrops(true);
        setWindowTitle(QStringLiteral("glimra-droptarget"));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), fill_); }
    void dragEnterEvent(QDragEnterEvent* e) override { e->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* e) override {
        e->acceptProposedAction();
        std::printf("move\n");
        std::fflush(stdout);
    }
    void dropEvent(QDropEvent* e) override {
        e->setDropAction(Qt::CopyAction);
        e->accept();
        const QMimeData* data = e->mimeData();
        const QStringList formats = data->formats();
        const QDir dir(out_);
        const auto keep = [&](const QString& format, const QString& name) {
            if (formats.contains(format)) writeFile(dir.filePath(name), data->data(format));
        };
        keep(QStringLiteral("text/uri-list"), QStringLiteral("uri-list"));
        keep(QStringLiteral("text/plain"), QStringLiteral("text"));
        keep(QStringLiteral("image/png"), QStringLiteral("image.png"));
        writeFile(dir.filePath(QStringLiteral("formats")), formats.join(QLatin1Char('\n')).toUtf8());
    }

private:
    QString out_;
    QColor fill_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: glimra-droptarget OUT X Y WIDTH HEIGHT [COLOUR [frameless]]\n");
        return 2;
    }
    Receiver window(args[1], QColor(args.value(6, QStringLiteral("#2a8c7d"))));
    if (args.value(7) == QLatin1String("frameless")) window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(args[2].toInt(), args[3].toInt(), args[4].toInt(), args[5].toInt());
    window.show();
    // Placed once the window manager has mapped it where it lets it be.
    auto* poll = new QTimer(&window);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll] {
        if (!window.isVisible() || !window.windowHandle() || !window.windowHandle()->isExposed()) return;
        poll->stop();
        const QRect r(window.mapToGlobal(QPoint(0, 0)), window.size());
        std::printf("ready %d %d %d %d\n", r.x(), r.y(), r.width(), r.height());
        std::fflush(stdout);
    });
    poll->start();
    return app.exec();
}
