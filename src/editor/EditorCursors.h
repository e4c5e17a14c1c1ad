#pragma once
// The editor's own pointer shapes, drawn in code: move, edge and corner resizes, point, zoom and pen.
#include <QCursor>
#include <QImage>
#include <QMap>
#include <QString>

class EditorCursors {
public:
    // The named picture ("cursor-move", "cursor-l-resize", "cursor-t-resize", "cursor-tl-resize",
    // "cursor-bl-resize", "cursor-point", "cursor-zoom", "cursor-pen"); a null image for any other name.
    static QImage image(const QString& name);
    // Every shape as a cursor under the name the editor asks for ("move", "l-resize", ... "pen").
    static QMap<QString, QCursor> load();
};
