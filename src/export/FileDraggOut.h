#pragma once
// Drag-out: the image is written into the private temporary folder under its template name, and that file
// (with the image itself) is dragged out as a copy. The program's own drop targets refuse it: a drag
// they see with a source in this process is ours.
// The app installs initiate as CtrlDragOut::initiateHook for every trigger (the editor's handle and its
// Ctrl-drag on the canvas, a pin's handle, the thumbnail's picture). Main thread.
#include "export/Exporter.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <optional>

class Document;
class ExportHost;
class QMimeData;
class QWidget;

class FileDraggOut {
public:
    // The file a drag hands on: written by the save format into the temporary folder (made first, its old
    // files cleaned), never anywhere else; the name must be one path component. A blocked folder or a
    // failed write gives the reason and no file.
    static SaveResult writeTempFile(const QImage& image, const QString& name, const Exporter::EncodeTraits& traits);
    // What is dragged: the file's URL and the image.
    static QMimeData* mimeData(const QString& file, const QImage& image);

    // The whole drag from view at pos: a CtrlDragOut's held image and name, else the document compiled
    // under a fresh template name. Sends "dragout" and hides the application through host; blocks in the
    // drag until the drop. False when no drag started: no image, no temporary folder, no file (reported,
    // nothing shown, nothing hidden).
    static bool initiate(QWidget* view, QPoint pos, Document& doc, ExportHost& host);

    static inline const QString timerName = QStringLiteral("Save Temp File");
};
