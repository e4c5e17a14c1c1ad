#include "export/ExportCommands.h"

#include "app/AppLogic.h"
#include "document/Backdrop.h"
#include "ui/Notifier.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/ObjectHandlers.h"
#include "editor/Framer.h"
#include "export/Exporter.h"
#include "library/ThumbnailCache.h"
#include "platform/Dispatch.h"
#include "platform/Workspace.h"

#include <QApplication>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

namespace {

void note(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

bool hasImage() {
    const AppLogic& app = AppLogic::shared();
    return app.imgPrecompiled && !app.imgPrecompiled->isNull();
}

void offerSavedFile(const QString& file) {
    Notifier::shared().showResult(ExportCommands::savedTitle, file, std::nullopt, ExportCommands::savedButton,
                                  [file] { ExportCommands::revealSavedFile(file); });
}

} // namespace

void ExportCommands::copyImage(bool selection, bool dontHide) {
    AppLogic& app = AppLogic::shared();
    if (!hasImage()) {
        note("NOTE: No image to copy");
        if (!dontHide) app.hideApp();
        return;
    }
    const bool hides = !selection && !dontHide;
    std::function<void()> completion;
    if (hides) {
        app.hideApp();
        app.showFirstHideHint();
        completion = [] { copyImageFinished(); };
    }
    if (!Exporter::copyCompiled(selection, completion)) return;
    if (!hides) Telemetry::shared().event("copyImage", Exporter::imageTelemetryProperties());
}

void ExportCommands::copyImageFinished() {
    Telemetry::shared().event("copyImage", Exporter::imageTelemetryProperties({{"timer", timerElapsed("copyImage")}}));
    if (flashSuccess) flashSuccess();
}

void ExportCommands::saveImage(bool quiet, bool dontHide) {
    AppLogic& app = AppLogic::shared();
    if (!hasImage()) {
        note("NOTE: No image to save");
        return;
    }
    if (!app.openedURL.isEmpty()) {
        Telemetry::shared().event("saveImage", Exporter::imageTelemetryProperties());
        const QFileInfo opened(app.openedURL);
        saveImageAs(opened.absolutePath(), opened.fileName());
        return;
    }
    std::optional<QString> folder;
    if (const auto url = Settings::shared().defaultFolderURL()) folder = url->toLocalFile();
    if (!folder || folder->isEmpty()) folder = app.folderWithAccessURL;
    if (!folder || folder->isEmpty()) {
        app.selectDefaultFolder([quiet, dontHide](const QString& chosen) { saveImageToFolder(chosen, quiet, dontHide); });
        return;
    }
    saveImageToFolder(*folder, quiet, dontHide);
}

void ExportCommands::saveImageToFolder(const QString& folder, bool quiet, bool dontHide) {
    AppLogic& app = AppLogic::shared();
    if (!hasImage()) return;
    Telemetry::shared().event("saveImage",
                              Exporter::imageTelemetryProperties({{"filenameMacros", Exporter::templateCodes()}}));
    if (!dontHide) app.hideApp();

    const ObjectHandlers& objects = ObjectHandlers::shared();
    app.metadata.insert("width", QString::number(app.imgPrecompiled->width()));
    app.metadata.insert("height", QString::number(app.imgPrecompiled->height()));
    app.metadata.insert("dpr", QString::number(Framer::shared().dpr.get(), 'f', 1));
    app.metadata.insert("labels", objects.allTexts());
    app.metadata.insert("objects", objects.drawingsSignature());

    const Rect canvas = canvasFrameWithBackdrop();
    if (std::abs(canvas.width * canvas.height) / 1000000 > 3 && Backdrop::shared().c.isOn == 1 && animateProgress)
        animateProgress();
    Exporter::saveToFolderAsync(folder, [quiet](std::optional<QString> file) {
        const QMap<QString, QString> metadata = AppLogic::shared().metadata;
        Dispatch::background([file, metadata] { indexSavedShot(file, metadata); },
                             Dispatch::Priority::UserInitiated);
        backgroundSaveFinished(file, quiet);
    });
}

void ExportCommands::indexSavedShot(const std::optional<QString>& file, const QMap<QString, QString>& metadata) {
    if (!file || !Settings::shared().libEnabled()) return;
    timerStart("lib:indexShot");
    // The library's IndexMachine.indexFile(file, metadata) goes here once the screenshot library is built.
    (void)metadata;
    Telemetry::shared().event("lib:indexShot", {{"timer", timerText("lib:indexShot")}});
    ThumbnailCache::shared().remove(*file);
}

void ExportCommands::backgroundSaveFinished(const std::optional<QString>& file, bool quiet) {
    AppLogic& app = AppLogic::shared();
    if (flashSuccess) flashSuccess();
    if (!file) {
        Telemetry::shared().oops("backgroundSaveProcess(url:scopedURL:quiet:)",
                                 "Can't save file, attempt " + QString::number(app.saveAttempts));
        app.activate();
        ++app.saveAttempts;
        if (app.saveAttempts > 1) {
            Notifier::shared().show("Can't save file", Exporter::lastError(), std::nullopt, QString(), true, 5);
            QApplication::beep();
            app.saveAttempts = 0;
        } else {
            // The folder may be gone or closed: forget it and ask again (or use the one chosen this run).
            Settings::shared().setDefaultFolderURL(std::nullopt);
            saveImage(false, false);
        }
        return;
    }
    if (quiet) return;
    offerSavedFile(*file);
}

void ExportCommands::revealSavedFile(const QString& file) {
    Telemetry::shared().event("notificationClick", {{"action", "openFinder"}});
    Workspace::revealFile(file);
    AppLogic::shared().hideApp();
}

void ExportCommands::saveImageAs(const std::optional<QString>& folder, const QString& name) {
    if (!hasImage()) {
        note("NOTE: No image to save");
        return;
    }
    const auto chosen = Exporter::showSavePanel(folder, name);
    if (!chosen) return;
    Telemetry::shared().event("saveImageAs",
                              Exporter::imageTelemetryProperties({{"format", QFileInfo(*chosen).suffix()}}));
    AppLogic::shared().hideApp();
    Exporter::saveToFileAs(*chosen, [](std::optional<QString> file) { saveImageAsFinished(file); });
}

void ExportCommands::saveImageAsFinished(const std::optional<QString>& file) {
    if (!file) {
        Telemetry::shared().oops("saveImageAs(folder:name:)", "Can't save file");
        AppLogic::shared().activate();
        Notifier::shared().show("Failed to save file", Exporter::lastError(), std::nullopt, QString(), true, 5);
        QApplication::beep();
        return;
    }
    offerSavedFile(*file);
    // When the file lands in the default folder, the library re-analyses or adds it here (reindexFile /
    // indexFile and a gallery reload) once the screenshot library is built.
}
