#include "editor/ToolCommands.h"

#include "core/Telemetry.h"
#include "document/Document.h"
#include "editor/EditorSession.h"

QString ToolCommands::stripName(const QString& tool) {
    QString n = tool;
    n.remove("Obj");
    n = n.toLower();
    n.replace("conceal", "blur");
    return n;
}

void ToolCommands::selectTool(EditorSession& session, const QString& tool, const QString& method) {
    Document& doc = session.doc;
    ObjectHandlers& objects = doc.objects;
    objects.deselectAll();
    if (session.handlers.pressedMouseButtons.value(0) || !doc.imgPrecompiled || doc.selection.on) return;
    Telemetry::shared().preset("draw", {{"method", method}});
    objects.createOnClick = tool;
    session.painter.repaint(false);
    Q_EMIT session.status.selectTool(stripName(tool));
}
