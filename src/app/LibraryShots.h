#pragma once
// What the editor's saves mean for the screenshot library: a capture saved into the library's folder is
// indexed with its capture metadata, and a Save As into it is analysed again (or indexed when the library
// does not know the file yet). The work runs on the indexer's workers, never on the GUI thread.
#include <QMap>
#include <QString>

#include <functional>

class ExportCommands;
class HubParts;
class QObject;

namespace LibraryShots {

// Follows the saves of exports for as long as context lives; parts outlives context. indexed runs on the
// worker once a saved file is in the library (the library window shows it then).
void follow(ExportCommands& exports, HubParts& parts, QObject* context, std::function<void()> indexed = {});

void indexSavedShot(HubParts& parts, const QString& file, const QMap<QString, QString>& metadata,
                    std::function<void()> indexed = {});
void indexSavedAs(HubParts& parts, const QString& file, std::function<void()> indexed = {});

} // namespace LibraryShots
