#include "editor/ToolCommands.h"

#include "app/AppLogic.h"
#include "core/Telemetry.h"
#include "document/ObjectHandlers.h"
#include "document/CropTool.h"
#include "editor/EditorStatus.h"
#include "editor/Handlers.h"
#include "editor/Painter.h"

QString ToolCommands::stripName(const QString& tool) {
    QString n = tool;
    n.remove("Obj");
    n = n.toLower();
    n.replace("conceal", "blur");
    return n;
}

void ToolCommands::selectTool(const QString& tool, const QString& method) {
    ObjectHandlers& objects = ObjectHandlers::shared();
    objects.deselectAll();
    if (Handlers::shared().pressedMouseButtons.value(0) || !AppLogic::shared().imgPrecompiled ||
        CropTool::shared().on)
        return;
    Telemetry::shared().preset("draw", {{"method", method}});
    objects.createOnClick = tool;
    Painter::shared().repaint(false);
    if (EditorStatus::window().selectTool) EditorStatus::window().selectTool(stripName(tool));
}
