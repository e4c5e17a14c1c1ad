#pragma once
// Arming a drawing tool, the one way the tool strip, the tool letters and the menu choose one.
#include "document/ObjectKind.h"

#include <QString>

class EditorSession;

class ToolCommands {
public:
    // Makes the kind the tool a click on the session's canvas creates, unless a mouse button is down, no
    // screenshot is loaded or a selection is on screen; marks it in the tool strip.
    static void selectTool(EditorSession& session, ObjectKind kind, const QString& method);
    // The tool strip's name of a kind, which its button's title holds: Conceal → "blur".
    static QString stripName(ObjectKind kind);
};
