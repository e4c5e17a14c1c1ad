#pragma once
// What the editor's saves mean for the screenshot library: a capture saved into the library's folder is
// indexed with its capture metadata, and a Save As into it is analysed again (or indexed when the library
// does not know the file yet). The work runs on the indexer's workers, never on the GUI thread.
#include <QMap>
#include <QString>

class ExportCommands;
class HubParts;
class QObject;

namespace LibraryShots {

// Follows the saves of exports for as long as context lives; parts outlives context.
void follow(ExportCommands& exports, HubParts& parts, QObject* context);

void indexSavedShot(HubParts& parts, const QString& file, const QMap<QString, QString>& metadata);
void indexSavedAs(HubParts& parts, const QString& file);

} // namespace LibraryShots
