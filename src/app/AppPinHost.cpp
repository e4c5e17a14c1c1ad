#include "app/AppPinHost.h"

#include "app/AppLogic.h"
#include "app/HubParts.h"
#include "capture/Capturer.h"
#include "document/Document.h"
#include "editor/EditorSession.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

Document& AppPinHost::document() {
    return AppLogic::shared().document();
}

QWidget* AppPinHost::anchorWindow() const {
    AppLogic& appl = AppLogic::shared();
    if (appl.winMain && appl.winMain->isVisible()) return appl.winMain;
    if (appl.wcPreview && appl.wcPreview->isVisible()) return appl.wcPreview;
    return nullptr;
}

void AppPinHost::hideApp() {
    AppLogic::shared().hideApp();
}

bool AppPinHost::editImage(const QImage& image) {
    AppLogic& appl = AppLogic::shared();
    // The pin's pixels come back at the scale of the screen they were captured on.
    double scale = 1.0;
    if (hubParts().lastCapture().screen)
        scale = hubParts().lastCapture().screen->scale;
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
