/*
 * Forwards the requests of pins to the hub's logic, holding no state but the reference to the app.
 * Opening a pin's image settles the scale first, then loads, labels the document and brings the
 * editor forward; a refused load ends it there.
 */
#include "app/AppPinHost.h"

#include "app/App.h"
#include "app/AppLogic.h"
#include "app/HubParts.h"
#include "capture/Capturer.h"
#include "document/Document.h"
#include "editor/EditorSession.h"
#include "editor/MainWindowController.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

Document& AppPinHost::document() {
    return app_.logic().document();
}

// The editor goes before the thumbnail, and a thumbnail that exists but is hidden does not count;
// with neither shown the result is null.
QWidget* AppPinHost::anchorWindow() const {
    AppLogic& appl = app_.logic();
    if (appl.editorShown()) return appl.mainWindow();
    if (QWidget* preview = appl.previewWidget(); preview && preview->isVisible()) return preview;
    return nullptr;
}

void AppPinHost::hideApp() {
    app_.logic().hideApp();
}

bool AppPinHost::editImage(const QImage& image) {
    AppLogic& appl = app_.logic();
    // The pin's pixels come back at the scale of the screen they were captured on.
    double scale = 1.0;
    if (app_.parts().lastCapture().screen)
        scale = app_.parts().lastCapture().screen->scale;
    else if (QScreen* s = QGuiApplication::primaryScreen())
        scale = s->devicePixelRatio();
    else if (!QApplication::topLevelWidgets().isEmpty())
        scale = QApplication::topLevelWidgets().first()->devicePixelRatioF();
    appl.document().origin.scale = scale;
    if (EditorSession* editor = appl.session()) editor->framer.dpr.set(scale);
    if (!appl.loadImage(image, false)) return false;
    appl.document().metadata.insert("mode", "pin");
    appl.activate(true);
    return true;
}
