#pragma once
// The program's one private folder for temporary files (captures on their way in, exports on their way
// out). Lives in core so that every room above may write there.
#include <QString>

#include <optional>

namespace TempFolder {

inline const QString name = QStringLiteral("cc.tolvek.glimra");

// The folder "cc.tolvek.glimra", made with mode 0700 under $XDG_RUNTIME_DIR (or the user's cache folder
// when that is unset or unsafe). None when it cannot be made, is not ours, is a link, or is open to
// others: then nothing may be written there.
std::optional<QString> path();
// Where the folder is made: $XDG_RUNTIME_DIR when it is a private folder of ours, else the cache folder.
QString parent();
// True when path is a real folder (not a link) owned by this user and closed to everyone else.
bool isPrivate(const QString& path);

} // namespace TempFolder
