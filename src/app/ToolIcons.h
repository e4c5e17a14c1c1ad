#pragma once
// The editor's tool and export icons, drawn in code as small line glyphs and registered under the
// names the tool strip and export bar ask for.

namespace ToolIcons {

void registerAll();

} // namespace ToolIcons
