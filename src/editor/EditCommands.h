#pragma once
// The editing commands that act on the screenshot and the selection: crop and uncrop, the imprints that
// turn the selection into an annotation, erase and the size rulers, and the selection segment's actions.
// Main thread. Each command that changes the document records one undo entry, except where a caller
// records it (crop for the backdrop's smart adjust).
#include "core/Rect.h"
#include "document/ObjectKind.h"

#include <QString>
#include <QtGlobal>

class EditorSession;

class EditCommands {
public:
    // Crops the document to the selection; objects keep their place on the picture.
    static void cropToSelection(EditorSession& session, bool dontRepaint);
    // Makes `absolute` (pixels of the uncropped screenshot, y down) the crop. False, with the crop as it
    // was, when the screenshot cannot be cut there.
    static bool cropAbsolute(EditorSession& session, const Rect& absolute);
    // Back to the whole screenshot, with the former crop as the selection. False when not cropped.
    static bool uncrop(EditorSession& session);
    // The selection becomes an annotation of class `type` (S, R, O, M with a selection).
    static void imprintObject(EditorSession& session, ObjectKind kind, int keyCode, quint32 modifiers);
    // The selection becomes an erase-mode concealment.
    static void eraseSelection(EditorSession& session);
    // Cuts the subject under the selection out of its background: the region becomes an erase-mode
    // concealment at once, and the cut-out, masked on a worker, lands on it as an image object (size 0)
    // with one undo entry for both. A cut-out whose screenshot was replaced meanwhile is dropped; one
    // where nothing could be removed is placed as it is, with a notice saying so.
    static void cutout(EditorSession& session, const QString& method);
    // A vertical and a horizontal ruler beside the selection, measuring it.
    static void imprintSelectionSize(EditorSession& session);
    // The selection segment's actions that the editor carries out itself: 0 adjust, 1 expand, 3 size
    // rulers, 4 erase, 5 cut-out. False for a tag that belongs elsewhere.
    static bool selectionSegment(EditorSession& session, int tag);

    // "(x, y, w, h)", the selection as the failure reports show it.
    static QString rectText(const Rect& r);
};
