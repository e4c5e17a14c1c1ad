#pragma once
// What the export commands need of the application around them: hiding and bringing it forward, the
// hint after a first hide, the default folder, and the Save panel. The command hub implements it; a test
// implements it to answer the Save panel without a dialog on screen.
#include <QString>

#include <functional>
#include <optional>

class QFileDialog;
class QObject;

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
    // whenCancelled runs instead of whenReady when the user cancels. Returns at once: the answer comes
    // later, on the GUI thread, and never once context (when given) is gone. Asked while the chooser is
    // open, the open one comes forward and this question is dropped.
    virtual void selectDefaultFolder(std::function<void(const QString& folder)> whenReady,
                                     const QString& why = QString(), std::function<void()> whenCancelled = {},
                                     QObject* context = nullptr) = 0;
    // The folder chosen this run, when the setting keeps none.
    virtual std::optional<QString> folderWithAccess() const = 0;
    // Shows a Save panel set up by Exporter::prepareSavePanel (taken) and returns at once: done gets the
    // panel and the chosen path (none when cancelled) on the GUI thread, never once context is gone. A
    // Save panel already open comes forward instead, and this one is dropped unanswered.
    using SavePanelAnswer = std::function<void(QFileDialog& panel, std::optional<QString> chosen)>;
    virtual void runSavePanel(QFileDialog* panel, QObject* context, SavePanelAnswer done);
};
