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

    // Saves into the default folder (asking for one when none is known); a screenshot opened from a file
    // goes to Save As instead.
    void saveImage(Document& doc, bool quiet, bool dontHide);
    void saveImageToFolder(Document& doc, const QString& folder, bool quiet, bool dontHide);
    // The result of a save, on the main thread: a first failure retries once with a folder chosen again
    // (while the document lives), the next one tells the user.
    void backgroundSaveFinished(Document* doc, const SaveResult& result, bool quiet);
    static void indexSavedShot(const std::optional<QString>& file, const QMap<QString, QString>& metadata);
    void revealSavedFile(const QString& file);

    void saveImageAs(Document& doc, const std::optional<QString>& folder, const QString& name);
    void saveImageAsFinished(const SaveResult& result);

    // Failed saves in a row; the second one is told to the user.
    qint64 saveAttempts() const { return saveAttempts_; }

    // The notice that offers the saved file; macOS's "Finder" is the file manager here.
    static inline const QString savedTitle = QStringLiteral("Click to open in the file manager");
    static inline const QString savedButton = QStringLiteral("File Manager");

Q_SIGNALS:
    // The status item flashes: a copy reached the clipboard, or a save ended (either way).
    void flashSuccess();
    // The status item shows work in progress: a large save with a backdrop has started.
    void animateProgress();

private:
    void offerSavedFile(const QString& file);

    ExportHost& host_;
    qint64 saveAttempts_ = 0;
};
