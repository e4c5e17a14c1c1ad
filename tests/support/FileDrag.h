#pragma once
// A file dragged with the real pointer from another program: glimra-dragsource, an X client of its own
// that starts a file drag from its window when the button goes down there.
#include "support/SpinUntil.h"
#include "support/XInput.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QWidget>

class FileDragSource {
public:
    ~FileDragSource() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

    // Starts the program offering `file` with its window at the screen point; its X window id once it
    // is mapped, empty when it never shows.
    QString start(const QString& file, QPoint at) {
        process_.start(GLIMRA_BINARY_DIR "/tests/glimra-dragsource",
                       {file, QString::number(at.x()), QString::number(at.y())});
        if (!process_.waitForStarted(5000)) return {};
        QProcess search;
        search.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Drag Source$"});
        if (!search.waitForFinished(10000)) return {};
        id_ = QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).value(0);
        return id_;
    }

    // Presses in the source's window and drops at the screen point `target`, over `receiver`. The pointer
    // goes in steps, so each window on the way hears the drag; over the target each step waits until the
    // receiver heard it, so the source has its answer before the button goes up.
    ::testing::AssertionResult dropOn(QWidget* receiver, QPoint target) {
        if (id_.isEmpty()) return ::testing::AssertionFailure() << "the drag source window never showed";
        if (!xinput::run({"mousemove", "--sync", "--window", id_, "60", "40"}) ||
            !xinput::run({"mousedown", "1"}))
            return ::testing::AssertionFailure() << "xdotool could not press in the drag source";
        Heard heard;
        receiver->installEventFilter(&heard);
        const QPoint start = QCursor::pos();
        for (int i = 1; i <= 12; ++i) {
            const QPoint p = i <= 10 ? start + (target - start) * i / 10 : target + QPoint(i - 10, 0);
            const int before = heard.moves;
            if (!xinput::run({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())}))
                return ::testing::AssertionFailure() << "xdotool could not move the pointer";
            if (i < 10)
                QCoreApplication::processEvents();
            else if (!spinUntil([&] { return heard.moves > before; }, 3000))
                return ::testing::AssertionFailure() << "the drop target never heard the drag";
        }
        receiver->removeEventFilter(&heard);
        if (!xinput::run({"mouseup", "1"}))
            return ::testing::AssertionFailure() << "xdotool could not release";
        return ::testing::AssertionSuccess();
    }

    // What the program wrote so far (it says "dropped" when the drop was taken).
    QString said() { return QString::fromLatin1(process_.readAllStandardOutput()).trimmed(); }

private:
    // Counts the drag moves a widget hears; it only looks.
    struct Heard : QObject {
        int moves = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::DragMove || e->type() == QEvent::DragEnter) ++moves;
            return false;
        }
    };

    QProcess process_;
    QString id_;
};
