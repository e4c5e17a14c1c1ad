#pragma once
// The export commands of the command hub (copy, save, Save As) with their notices, retries and
// telemetry. The hub's own operations of the same names call these; the status item's success flash
// and busy animation arrive through the two hooks the hub sets.
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

class ExportCommands {
public:
    // Copies the compiled screenshot (selection: only the selected part, without backdrop). Hides the
    // application unless selection or dontHide.
    static void copyImage(bool selection, bool dontHide);
    static void copyImageFinished();

    // Saves into the default folder (asking for one when none is known); a screenshot opened from a file
    // goes to Save As instead.
    static void saveImage(bool quiet, bool dontHide);
    static void saveImageToFolder(const QString& folder, bool quiet, bool dontHide);
    // The result of a save, on the main thread: a first failure retries once with a folder chosen again,
    // the next one tells the user.
    static void backgroundSaveFinished(const std::optional<QString>& file, bool quiet);
    static void indexSavedShot(const std::optional<QString>& file, const QMap<QString, QString>& metadata);
    static void revealSavedFile(const QString& file);

    static void saveImageAs(const std::optional<QString>& folder, const QString& name);
    static void saveImageAsFinished(const std::optional<QString>& file);

    // The status item's success flash and busy animation.
    static inline std::function<void()> flashSuccess;
    static inline std::function<void()> animateProgress;

    // The notice that offers the saved file; macOS's "Finder" is the file manager here.
    static inline const QString savedTitle = QStringLiteral("Click to open in the file manager");
    static inline const QString savedButton = QStringLiteral("File Manager");
};
