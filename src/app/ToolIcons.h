#pragma once
// The editor's tool and export icons, drawn in code as small line glyphs and registered under the
// names the tool strip and export bar ask for; and the status menu's 16-point item icons.
#include <QIcon>
#include <QString>

namespace ToolIcons {

void registerAll();
// The library window's capture-tool images, registered when the window is first made: the idle program
// does not keep them.
void registerLibraryTools();

// The status menu's icon of that name ("16-menu-screen", ...), drawn at any size and scale in the
// application's text colour at the time it is painted, so it follows the light or dark look; a null
// icon for any other name.
QIcon menuIcon(const QString& name);

} // namespace ToolIcons
