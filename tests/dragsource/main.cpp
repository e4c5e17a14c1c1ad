// glimra-dragsource: a small window of another program that drags a file, for the drop tests. A press on
// the window starts a drag of the file's URL, as a file manager does.
//
//   glimra-dragsource FILE X Y
//
// The window is titled "Drag Source"; when a drag has ended it prints "dropped" or "refused".
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class Source : public QWidget {
public:
    explicit Source(QString file) : file_(std::move(file)) {
        setWindowTitle("Drag Source");
        setFixedSize(120, 80);
        setStyleSheet("background: #3060c0");
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(file_)});
        drag->setMimeData(mime);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::printf("%s\n", done == Qt::IgnoreAction ? "refused" : "dropped");
        std::fflush(stdout);
    }

private:
    QString file_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) return 2;
    Source w(args[1]);
    w.move(args[2].toInt(), args[3].toInt());
    w.show();
    return app.exec();
}
