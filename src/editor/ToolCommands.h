#pragma once
// Arming a drawing tool, the one way the tool strip, the tool letters and the menu choose one.
#include <QString>

class EditorSession;

class ToolCommands {
public:
    // Makes the annotation class `tool` the tool a click on the session's canvas creates, unless a mouse
    // button is down, no screenshot is loaded or a selection is on screen; marks it in the tool strip.
    static void selectTool(EditorSession& session, const QString& tool, const QString& method);
    // The strip item name of a tool class: "ObjConceal" → "blur".
    static QString stripName(const QString& tool);
};
