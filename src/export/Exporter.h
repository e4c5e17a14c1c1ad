#pragma once
// Compiles, saves and shares the current screenshot. Temporary files of the whole program live in one
// folder private to the user, made and checked here.
#include <QDateTime>
#include <QString>

#include <optional>

class Exporter {
public:
    // The private temporary folder "cc.tolvek.glimra", made with mode 0700 under $XDG_RUNTIME_DIR (or the
    // user's cache folder when that is unset or unsafe). None when the folder cannot be made, is not ours,
    // is a link, or is open to others: then nothing may be written there.
    static std::optional<QString> tempFolder();
    // Removes the files older than one day from the folder (the temporary folder when none is given).
    // Failures go to telemetry and never stop the caller. now: the clock the age is measured against.
    static void cleanTempFolder(const std::optional<QString>& folder = std::nullopt,
                                const QDateTime& now = QDateTime::currentDateTime());

    static inline const QString tempFolderName = QStringLiteral("cc.tolvek.glimra");
    static constexpr qint64 tempFileMaxAgeSeconds = 86400;

    // Where the temporary folder is made: $XDG_RUNTIME_DIR when it is a private folder of ours, else the
    // user's cache folder.
    static QString tempFolderParent();
    // True when path is a real folder (not a link) owned by this user and closed to everyone else.
    static bool isPrivateFolder(const QString& path);
};
