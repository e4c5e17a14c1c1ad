/*
 * Turns the library window's requests into calls on the application's command objects, reached
 * through the App reference on each call. Most requests are forwarded at once on the calling
 * thread. Copying an image is the exception: it decodes on a background worker, then returns to
 * the main thread for the notice or the clipboard, and reports through its callback.
 */
#include "app/AppLibraryHost.h"

#include "app/App.h"
#include "app/AppLogic.h"
#include "app/CaptureCommands.h"
#include "app/HubParts.h"
#include "app/OcrCommands.h"
#include "capture/CaptureMode.h"
#include "export/Exporter.h"
#include "export/PinCommands.h"
#include "platform/Dispatch.h"
#include "platform/Hotkeys.h"
#include "platform/Workspace.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QImageReader>
#include <QObject>
#include <QPointer>

bool AppLibraryHost::openInEditor(const QString& path) {
    // The callback holds a guarded pointer, so an answer that comes after the hub is gone does
    // nothing.
    QPointer<AppLogic> logic(&app_.logic());
    return app_.capture().openImage(path, [logic](bool opened) {
        if (opened && logic) logic->activate(true);
    });
}

void AppLibraryHost::pinFile(const QString& path) {
    app_.parts().pins().pinImage(path);
}

// The fixed words are tested first; other names count only if they name a capture mode, and an
// unknown command is ignored silently.
void AppLibraryHost::runCapture(const QString& command, const QString& method) {
    if (command == QLatin1String("show")) {
        app_.logic().activate(true);
    } else if (command == QLatin1String("scrolling")) {
        app_.capture().grabScrolling(-1, method, std::nullopt);
    } else if (command == QLatin1String("scrolling-up")) {
        app_.capture().grabScrolling(1, method, std::nullopt);
    } else if (command == QLatin1String("ocr")) {
        app_.ocr().instantOCR(method);
    } else if (command == QLatin1String("clipboard")) {
        app_.capture().loadFromClipboard(method);
    } else if (const auto mode = captureModeFromName(command)) {
        app_.capture().grabScreenshot(*mode, method, std::nullopt);
    }
}

void AppLibraryHost::revealFiles(const QList<QUrl>& files) {
    QStringList paths;
    // Non-local URLs have no path to reveal and are dropped, so the list passed on can be empty.
    for (const QUrl& url : files)
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    Workspace::revealFiles(paths);
}

void AppLibraryHost::copyImageFile(const QString& path, std::function<void(bool copied)> done) {
    // The file is read away from the GUI thread; the clipboard is set back on it.
    Dispatch::background(
        [path, done = std::move(done)] {
            QImageReader reader(path);
            // Applies the orientation stored in the file, so a rotated photo is copied upright.
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            Dispatch::main([image, done] {
                // A missing or undecodable file gives a null image; the clipboard is then left as
                // it was.
                if (image.isNull()) {
                    Notifier::shared().show(QStringLiteral("Can't copy image"),
                                            QStringLiteral("Something went wrong. Is the image file okay?"),
                                            std::nullopt, QString(), true, 5.0);
                    QApplication::beep();
                    if (done) done(false);
                    return;
                }
                // Success is reported from the exporter's own callback, not when this call
                // returns.
                Exporter::copyToClipboard(image, 1.0, [done] {
                    if (done) done(true);
                });
            });
        },
        Dispatch::Priority::UserInitiated);
}

QString AppLibraryHost::shortcutText(const QString& hotkeyName) {
    const auto s = Hotkeys::shared().shortcut(hotkeyName);
    return s ? s->displayText() : QString();
}
