/*
 * Carries out copy, save and Save As for a document: each command checks for an image, hands the
 * work to Exporter with a callback, and reports the outcome through signals, notices and
 * telemetry. A plain save settles on a folder, passes through saveImageToFolder and ends in
 * backgroundSaveFinished, which may loop back once through askForFolder. saveAttempts_ carries the
 * failure count between rounds of that loop. The document can be destroyed while a worker or a
 * dialog is busy, so callbacks hold it in a QPointer and test it first.
 */
#include "export/ExportCommands.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "core/Trace.h"
#include "document/Document.h"
#include "export/ExportHost.h"
#include "export/Exporter.h"
#include "platform/Dispatch.h"
#include "platform/Workspace.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <cstdio>

namespace {

void note(const char* text) {
    if (tracing()) std::printf("%s\n", text);
    std::fflush(stdout);
}

// An unset image and a null one both count as none; callers dereference imgPrecompiled only after
// this test.
bool hasImage(const Document& doc) {
    return doc.imgPrecompiled && !doc.imgPrecompiled->isNull();
}

// The screenshot folder as stored, also when it is gone (defaultFolderURL then reads none).
QString configuredFolder() {
    const auto kept = Settings::shared().storage().dataForKey(QStringLiteral("defaultFolderBookmark"));
    return kept ? QString::fromUtf8(*kept) : QString();
}

} // namespace

ExportCommands::ExportCommands(ExportHost& host, QObject* parent) : QObject(parent), host_(host) {}

void ExportCommands::offerSavedFile(const QString& file) {
    // The notifier may run the action after this object is gone (at quit): it then does nothing.
    Notifier::shared().showResult(savedTitle, file, std::nullopt, savedButton,
                                  [self = QPointer<ExportCommands>(this), file] {
                                      if (self) self->revealSavedFile(file);
                                  });
}

void ExportCommands::copyImage(Document& doc, bool selection, bool dontHide) {
    if (!hasImage(doc)) {
        note("NOTE: No image to copy");
        if (!dontHide) host_.hideApp();
        return;
    }
    // Only a copy that hides gets a completion. Its telemetry comes from copyImageFinished with
    // the elapsed time; the other copies send theirs at the end of this method, so a copy is never
    // counted twice.
    const bool hides = !selection && !dontHide;
    std::function<void()> completion;
    if (hides) {
        host_.hideApp();
        host_.showFirstHideHint();
        completion = [self = QPointer<ExportCommands>(this), live = QPointer<Document>(&doc)] {
            if (self && live) self->copyImageFinished(*live);
        };
    }
    if (!Exporter::copyCompiled(doc, selection, completion)) return;
    if (!hides) Telemetry::shared().event("copyImage", Exporter::imageTelemetryProperties(doc));
}

// Runs as the completion of a hiding copy, after the clipboard write, so the timer is read at the
// end of the work rather than when it was queued.
void ExportCommands::copyImageFinished(const Document& doc) {
    Telemetry::shared().event(
        "copyImage", Exporter::imageTelemetryProperties(doc, {{"timer", timerElapsed("copyImage")}}));
    Q_EMIT flashSuccess();
    Q_EMIT workFinished();
}

void ExportCommands::saveImage(Document& doc, bool quiet, bool dontHide) {
    if (!hasImage(doc)) {
        note("NOTE: No image to save");
        return;
    }
    // An opened /a/b/shot.png leads to a panel in /a/b with shot.png filled in. The quiet and
    // dontHide flags have no effect on this path.
    if (!doc.openedURL.isEmpty()) {
        Telemetry::shared().event("saveImage", Exporter::imageTelemetryProperties(doc));
        const QFileInfo opened(doc.openedURL);
        saveImageAs(doc, opened.absolutePath(), opened.fileName());
        return;
    }
    // The stored default folder comes first, then the host's folder for this run. An empty string
    // counts as none, because toLocalFile gives one for a URL that is not a local file.
    std::optional<QString> folder;
    if (const auto url = Settings::shared().defaultFolderURL()) folder = url->toLocalFile();
    if (!folder || folder->isEmpty()) folder = host_.folderWithAccess();
    if (!folder || folder->isEmpty()) {
        // A configured folder that is gone reads as none: say so rather than ask as if none was set.
        QString why;
        // A non-empty reason changes the question twice: it titles the chooser, and it makes
        // cancelling show a notice.
        if (const QString kept = configuredFolder(); !kept.isEmpty()) {
            why = folderGoneText(kept);
            Settings::shared().setDefaultFolderURL(std::nullopt);
        }
        askForFolder(doc, why, quiet, dontHide);
        return;
    }
    saveImageToFolder(doc, *folder, quiet, dontHide);
}

// Both values go into one arg call, so a folder name that itself contains %2 is not taken for the
// error's placeholder.
QString ExportCommands::saveFailedText(const QString& folder, const QString& error) {
    return QStringLiteral("Can\u2019t save in \u201C%1\u201D: %2").arg(folder, error);
}

QString ExportCommands::folderGoneText(const QString& folder) {
    return QStringLiteral("The folder \u201C%1\u201D no longer exists").arg(folder);
}

void ExportCommands::askForFolder(Document& doc, const QString& why, bool quiet, bool dontHide) {
    auto self = QPointer<ExportCommands>(this);
    auto live = QPointer<Document>(&doc);
    const QString title = why.isEmpty() ? QString() : why + QStringLiteral(" \u2013 choose a folder");
    // The flags are captured by value so that the save after the answer behaves as the first
    // request did. Nothing is saved if the document is gone by then.
    host_.selectDefaultFolder(
        [self, live, quiet, dontHide](const QString& chosen) {
            if (self && live) self->saveImageToFolder(*live, chosen, quiet, dontHide);
        },
        title,
        [self, why] {
            // Cancelling the first question, with nothing gone wrong, is just that.
            if (self && !why.isEmpty()) self->tellNotSaved(why);
        },
        this);
}

void ExportCommands::tellNotSaved(const QString& why) {
    // The cancelled question ends this round, so the next failing save gets its own second chance.
    saveAttempts_ = 0;
    // The screenshot is still only in the editor: keep it there, in front.
    host_.activateApp();
    Notifier::shared().show(notSavedTitle, why + QStringLiteral(".\n") + notSavedMessage, std::nullopt,
                            QString(), true, 5);
    QApplication::beep();
}

void ExportCommands::saveImageToFolder(Document& doc, const QString& folder, bool quiet, bool dontHide) {
    // Tested again because the folder question may be answered long after saveImage made its
    // check.
    if (!hasImage(doc)) return;
    Telemetry::shared().event("saveImage", Exporter::imageTelemetryProperties(
                                               doc, {{"filenameMacros", Exporter::templateCodes()}}));
    if (!dontHide) host_.hideApp();

    const ObjectHandlers& objects = doc.objects;
    // These entries must be in place before the callback below copies the metadata and before the
    // save starts.
    doc.metadata.insert("width", QString::number(doc.imgPrecompiled->width()));
    doc.metadata.insert("height", QString::number(doc.imgPrecompiled->height()));
    doc.metadata.insert("dpr", QString::number(doc.view().dpr(), 'f', 1));
    doc.metadata.insert("labels", objects.allTexts());
    doc.metadata.insert("objects", objects.drawingsSignature());

    const Rect canvas = doc.canvasFrameWithBackdrop();
    // The area must exceed three million: 2500 × 2000 gives 5 and qualifies, 2000 × 1500 gives
    // exactly 3 and does not.
    if (std::abs(canvas.width * canvas.height) / 1000000 > 3 && doc.backdrop.c.isOn == 1)
        Q_EMIT animateProgress();
    // A destroyed document reaches backgroundSaveFinished as null, which rules out a retry there.
    auto finished = [self = QPointer<ExportCommands>(this), live = QPointer<Document>(&doc),
                     started = doc.metadata, folder, quiet, dontHide](const SaveResult& result) {
        if (!self) return;
        // The metadata as the save left it (with the name it gave), or as it was when the save began.
        if (result.path) Q_EMIT self->shotSaved(*result.path, live ? live->metadata : started);
        self->backgroundSaveFinished(live.data(), folder, result, quiet, dontHide);
    };
    Exporter::saveToFolderAsync(doc, folder, std::move(finished));
}

void ExportCommands::backgroundSaveFinished(Document* doc, const QString& folder, const SaveResult& result,
                                            bool quiet, bool dontHide) {
    Q_EMIT flashSuccess();
    Q_EMIT workFinished();
    if (!result) {
        Telemetry::shared().oops("backgroundSaveProcess(url:scopedURL:quiet:)",
                                 "Can't save file, attempt " + QString::number(saveAttempts_));
        host_.activateApp();
        // From 0, a first failure makes the count 1 and asks for a folder; a second makes it 2,
        // shows the notice and resets it. A count already raised through countFailedSave skips the
        // question.
        ++saveAttempts_;
        const QString why = saveFailedText(folder, result.error);
        if (saveAttempts_ > 1 || !doc) {
            Notifier::shared().show("Can't save file", why, std::nullopt, QString(), true, 5);
            QApplication::beep();
            saveAttempts_ = 0;
            return;
        }
        // A folder that is gone is forgotten; one that is there but full or read-only stays the user's
        // choice, to be used again once it has room.
        if (!QFileInfo(folder).isDir()) {
            // Cleaned paths are compared so that /a/b/ matches /a/b. A missing folder other than
            // the configured one leaves the setting alone.
            const QString configured = configuredFolder();
            if (!configured.isEmpty() && QDir::cleanPath(configured) == QDir::cleanPath(folder))
                Settings::shared().setDefaultFolderURL(std::nullopt);
        }
        askForFolder(*doc, why, quiet, dontHide);
        return;
    }
    // Quiet silences only the offer after a success; failures have been reported above.
    if (quiet) return;
    offerSavedFile(*result.path);
}

void ExportCommands::revealSavedFile(const QString& file) {
    Telemetry::shared().event("notificationClick", {{"action", "openFinder"}});
    Workspace::revealFile(file);
    host_.hideApp();
}

void ExportCommands::saveImageAs(Document& doc, const std::optional<QString>& folder, const QString& name) {
    if (!hasImage(doc)) {
        note("NOTE: No image to save");
        return;
    }
    auto* panel = new QFileDialog;
    Exporter::prepareSavePanel(*panel, folder, name);
    // The host takes the panel, so it is not deleted here. Passing this as context keeps the
    // answer from running once this object is gone, which is why the callback can use a plain
    // this.
    host_.runSavePanel(
        panel, this,
        [this, live = QPointer<Document>(&doc)](QFileDialog& panel, std::optional<QString> chosen) {
            if (!chosen || !live) return;
            const QString path = Exporter::pathOfChosenType(*chosen, panel.selectedNameFilter());
            Telemetry::shared().event("saveImageAs", Exporter::imageTelemetryProperties(
                                                         *live, {{"format", QFileInfo(path).suffix()}}));
            host_.hideApp();
            // Replacing is allowed only under the very name the user picked. If shot.webp became
            // shot.webp.png, an existing file of that name stays and the next free name is used.
            Exporter::saveToFileAs(*live, path, path == *chosen,
                                   [self = QPointer<ExportCommands>(this)](const SaveResult& result) {
                                       if (self) self->saveImageAsFinished(result);
                                   });
        });
}

// A failure here is neither counted in saveAttempts_ nor followed by a new question; the user has
// to start Save As again.
void ExportCommands::saveImageAsFinished(const SaveResult& result) {
    if (!result) {
        Telemetry::shared().oops("saveImageAs(folder:name:)", "Can't save file");
        host_.activateApp();
        Notifier::shared().show("Failed to save file", result.error, std::nullopt, QString(), true, 5);
        QApplication::beep();
        return;
    }
    offerSavedFile(*result.path);
    Q_EMIT shotSavedAs(*result.path);
}
