#pragma once
// The text-recognition languages as the menus name them, and the ones this machine can recognise: a code
// is offered when the recogniser's data for it is installed.
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace OcrLanguages {

// (code, label) in the order the menus list them; every label occurs once.
const QList<std::pair<QString, QString>>& table();
// The label of a code; the code itself when the table has none.
QString label(const QString& code);
// The code whose label this is; the text itself when no label matches.
QString code(const QString& label);
// The codes whose language data is installed, in the table's order (the traditional Chinese scripts have
// no row: they are never offered).
QStringList supported(const QStringList& installedData);

} // namespace OcrLanguages
