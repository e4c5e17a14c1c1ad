#pragma once
// One library record: text values under text keys, as one line of the record file keeps it. Numbers are
// decimal text, times Unix seconds; a key a record lacks reads through GrabData's defaults. Keys the program
// does not know are kept as they came and ignored.
#include <QHash>
#include <QString>

using LibraryRecord = QHash<QString, QString>;

namespace LibraryKey {
inline const QString filename = QStringLiteral("filename");
inline const QString ts = QStringLiteral("ts");
inline const QString gone = QStringLiteral("gone");
inline const QString bytes = QStringLiteral("bytes");
inline const QString width = QStringLiteral("width");
inline const QString height = QStringLiteral("height");
inline const QString ocr = QStringLiteral("ocr");
inline const QString domains = QStringLiteral("domains");
inline const QString colors = QStringLiteral("colors");
inline const QString basecolor = QStringLiteral("basecolor");
inline const QString app = QStringLiteral("app");
inline const QString window = QStringLiteral("window");
inline const QString mode = QStringLiteral("mode");
inline const QString labels = QStringLiteral("labels");
inline const QString objects = QStringLiteral("objects");
inline const QString dpr = QStringLiteral("dpr");
} // namespace LibraryKey
