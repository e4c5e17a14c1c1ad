#pragma once
// The export commands of the command hub (copy, save, Save As) with their notices, retries and
// telemetry, on the document they are given. What they need of the application (hiding it, bringing it
// forward, the default folder, the Save panel) they ask of their host; the status item follows them
// through the two signals. One instance for the run, made by the composition root.
#include "export/Exporter.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

class Document;
class ExportHost;

class ExportCommands : public QObject {
    Q_OBJECT
public:
    explicit ExportCommands(ExportHost& host, QObject* parent = nullptr);

    // Copies the compiled document (selection: only the selected part, without backdrop). Hides the
    // application unless selection or dontHide.
    void copyImage(Document& doc, bool selection, bool dontHide);
    void copyImageFinished(const Document& doc);

    // Saves into the default folder (asking for one when none is known, saying so when the configured one
    // is gone); a screenshot opened from a file goes to Save As instead.
    void saveImage(Document& doc, bool quiet, bool dontHide);
    void saveImageToFolder(Document& doc, const QString& folder, bool quiet, bool dontHide);
    // The result of a save into folder, on the main thread. A first failure asks for a folder again,
    // saying why, and saves there with the same flags (while the document lives); the next one, or a
    // cancelled question, tells the user. Only a folder that is gone is forgotten.
    void backgroundSaveFinished(Document* doc, const QString& folder, const SaveResult& result, bool quiet,
                                bool dontHide);
    void revealSavedFile(const QString& file);

    void saveImageAs(Document& doc, const std::optional<QString>& folder, const QString& name);
    void saveImageAsFinished(const SaveResult& result);

    // Failed saves in a row; the second one is told to the user.
    qint64 saveAttempts() const { return saveAttempts_; }
    // Another failed save of any kind (the Before/After GIF shares the count): the count now.
    qint64 countFailedSave() { return ++saveAttempts_; }
    void resetSaveAttempts() { saveAttempts_ = 0; }

    // The notice that offers the saved file; macOS's "Finder" is the file manager here.
    static inline const QString savedTitle = QStringLiteral("Click to open in the file manager");
    static inline const QString savedButton = QStringLiteral("File Manager");
    // The notice when the user cancels the folder question after a failure.
    static inline const QString notSavedTitle = QStringLiteral("Screenshot not saved");
    static inline const QString notSavedMessage = QStringLiteral("It stays open in the editor.");
    // Why a save failed, and why the folder is asked for again.
    static QString saveFailedText(const QString& folder, const QString& error);
    static QString folderGoneText(const QString& folder);

Q_SIGNALS:
    // The status item flashes: a copy reached the clipboard, or a save ended (either way).
    void flashSuccess();
    // The status item shows work in progress: a large save with a backdrop has started.
    void animateProgress();
    // A copy or save has ended: its worker has let go of the image and the encoder's buffers.
    void workFinished();
    // A save has written file, with the capture's metadata (on the GUI thread; the library indexes it on a
    // worker of its own).
    void shotSaved(const QString& file, const QMap<QString, QString>& metadata);
    // Save As has written file.
    void shotSavedAs(const QString& file);

private:
    void offerSavedFile(const QString& file);
    // The folder chooser, titled with why when a save failed; its choice saves with the same flags.
    void askForFolder(Document& doc, const QString& why, bool quiet, bool dontHide);
    void tellNotSaved(const QString& why);

    ExportHost& host_;
    qint64 saveAttempts_ = 0;
};
