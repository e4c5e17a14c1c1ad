#pragma once
// A window of the test that takes any drop of URLs, as another application would, and keeps what it got.
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QString>
#include <QUrl>
#include <QWidget>

class DropTarget : public QWidget {
public:
    explicit DropTarget(const QString& title = QStringLiteral("Drop here")) : QWidget(nullptr, Qt::Window) {
        setAcceptDrops(true);
        setWindowTitle(title);
    }
    QList<QUrl> dropped;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent* e) override {
        dropped = e->mimeData()->urls();
        e->acceptProposedAction();
    }
};
