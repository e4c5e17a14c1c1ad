/*
 * Carries out commands on the open document that also need export, text recognition or notices.
 * Flattening and uncropping act at once and return whether they worked, while connectSelection
 * wires the selection tool's signals to the hub for the lifetime of an editor window.
 */
#include "app/ImageCommands.h"

#include "app/App.h"
#include "app/AppLogic.h"
#include "app/OcrCommands.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "editor/EditCommands.h"
#include "editor/EditorSession.h"
#include "editor/MainWindowController.h"
#include "export/ExportCommands.h"
#include "export/Exporter.h"
#include "ui/Alerts.h"
#include "ui/Notifier.h"

#include <QApplication>

bool ImageCommands::rasterize() {
    AppLogic& hub = app_.logic();
    Document& doc = hub.document();
    // Read before loadImage replaces the screenshot, so the event describes the document as it was
    // before flattening.
    const QVariantMap props = Exporter::imageTelemetryProperties(doc);
    const std::optional<QImage> image = Exporter::compileImage(doc, false);
    // The checks run left to right, so loadImage is reached just with a real image; a failure at
    // any of them falls through to the notice and the beep.
    if (image && !image->isNull() && hub.loadImage(*image, true)) {
        Telemetry::shared().event("rasterize", props);
        return true;
    }
    Notifier::shared().show("Something went wrong", "Not sure what though", std::nullopt, QString(), true, 5);
    QApplication::beep();
    return false;
}

bool ImageCommands::uncrop(bool fromKey) {
    EditorSession* session = app_.logic().session();
    // Without an editor session there is nothing to uncrop, and no telemetry is sent.
    if (!session) return false;
    session->keys.release(6);
    session->keys.release(16);
    // Has to follow the two releases, because the cursor is chosen anew once the keys no longer
    // count as held.
    session->handlers.updateCursor();
    Telemetry::shared().preset("uncrop", {{"method", fromKey ? "shortcut:keyEquivalent" : "menu"}});
    const bool done = EditCommands::uncrop(*session);
    // Runs whether or not the uncrop succeeded; the result is kept in done until the repaint is
    // through.
    session->painter.flushRepaint();
    return done;
}

// The window is the context of the connections, so they vanish with it and a new window needs its
// own call. The lambdas hold the hub, the document and this by reference or pointer, so these have
// to outlive the window.
void ImageCommands::connectSelection(MainWindowController* window) {
    AppLogic& hub = app_.logic();
    Document& doc = hub.document();
    CropTool& crop = doc.selection;
    QObject::connect(&crop, &CropTool::copyAreaRequested, window,
                     [&hub, &doc] { hub.exportCommands().copyImage(doc, true, false); });
    QObject::connect(&crop, &CropTool::copyColorRequested, window,
                     [&hub](const QString& text, const QString& title, const QString& message,
                            const QColor& color) { hub.copyTextWithNotice(text, title, message, color); });
    QObject::connect(&crop, &CropTool::alertRequested, window,
                     [](const QString& title, const QString& message) { showAlert(title, message); });
    // Shared by two sources, the selection tool's own request and the window's action with tag 2;
    // other tags are ignored here.
    const auto ocr = [this] { app_.ocr().ocrSelection(); };
    QObject::connect(&crop, &CropTool::ocrRequested, window, ocr);
    QObject::connect(window, &MainWindowController::selectionActionRequested, window, [ocr](int tag) {
        if (tag == 2) ocr();
    });
}
