/*
 * Arms a tool by storing its kind name in createOnClick, then tells the tool strip which button to
 * mark. Kinds missing from the registry produce a notice instead.
 */
#include "editor/ToolCommands.h"

#include "core/Telemetry.h"
#include "document/Document.h"
#include "document/ObjectRegistry.h"
#include "editor/EditorSession.h"
#include "ui/Notifier.h"

QString ToolCommands::stripName(ObjectKind kind) {
    if (kind == ObjectKind::Conceal) return QStringLiteral("blur");
    QString n = kindName(kind);
    n.remove("Obj");
    return n.toLower();
}

void ToolCommands::selectTool(EditorSession& session, ObjectKind kind, const QString& method) {
    const QString tool = kindName(kind);
    Document& doc = session.doc;
    ObjectHandlers& objects = doc.objects;
    // Runs before the checks below, so the selected objects are dropped even when no tool is
    // armed.
    objects.deselectAll();
    if (session.handlers.pressedMouseButtons.value(0) || !doc.imgPrecompiled || doc.selection.on) return;
    if (!ObjectRegistry::find(tool)) {
        // A kind that is not built yet says so, instead of arming a tool that draws nothing.
        QString name = stripName(kind);
        // Indexing an empty name would be out of range.
        if (!name.isEmpty()) name[0] = name[0].toUpper();
        Notifier::shared().show("Not available", "The " + name + " tool is not available in this version",
                                std::nullopt, QString(), true, 4.0);
        Q_EMIT session.status.selectTool("crop");
        return;
    }
    Telemetry::shared().preset("draw", {{"method", method}});
    // This takes the registry's name of the kind, while the strip is sent the short lower-case
    // one.
    objects.createOnClick = tool;
    session.painter.repaint(false);
    Q_EMIT session.status.selectTool(stripName(kind));
}
