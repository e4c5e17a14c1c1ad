#pragma once
// What the export commands need of the application around them: hiding and bringing it forward, the
// hint after a first hide, the default folder, and the Save panel. The command hub implements it; a test
// implements it to answer the Save panel without a dialog on screen.
#include <QString>

#include <functional>
#include <optional>

class QFileDialog;

class ExportHost {
public:
    virtual ~ExportHost() = default;

    virtual void hideApp() = 0;
    // Brings the application forward (after a failure, to show why).
    virtual void activateApp() = 0;
    // The hint shown once after the first copy that hides the application.
    virtual void showFirstHideHint() = 0;
    // Asks the user for a default folder; whenReady runs with it, never when the user cancels.
    // why: what went wrong with the folder so far, for the chooser's title (empty: the usual title);
    // whenCancelled runs instead of whenReady when the user cancels.
    virtual void selectDefaultFolder(std::function<void(const QString& folder)> whenReady,
                                     const QString& why = QString(),
                                     std::function<void()> whenCancelled = {}) = 0;
    // The folder chosen this run, when the setting keeps none.
    virtual std::optional<QString> folderWithAccess() const = 0;
    // Runs a Save panel set up by Exporter::prepareSavePanel: the chosen path, none when cancelled.
    // By default the panel runs modally.
    virtual std::optional<QString> runSavePanel(QFileDialog& panel);
};
