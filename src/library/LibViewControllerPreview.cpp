// The library window's side of the preview panel: made with the window's first use of it, kept above
// the window while it shows, put away with the window.
#include "library/LibViewController.h"

#include "core/Settings.h"
#include "library/CurtainWindowController.h"
#include "library/QuickLookWinController.h"

#include <QWidget>

QuickLookWinController& LibViewController::preview() {
    if (!panelPreview) {
        panelPreview = new QuickLookWinController(Settings::shared(), this);
        panelPreview->onHidden = [this] {
            // Typing goes to the library again.
            if (QWidget* w = window(); w && w->isVisible()) w->activateWindow();
        };
    }
    return *panelPreview;
}

void LibViewController::setPreviewCaller(QWidget* caller) {
    preview().caller = caller;
}

bool LibViewController::previewShown() const {
    return panelPreview && panelPreview->isOn();
}

void LibViewController::hidePreview() {
    if (panelPreview) panelPreview->hide();
}

bool LibViewController::takeClickOutside(const QPoint& global) {
    if (!previewShown()) return false;
    const auto under = [&](const QWidget* w) { return w && w->isVisible() && w->frameGeometry().contains(global); };
    const CurtainWindowController* curtain = panelPreview->curtainController();
    if (!under(panelPreview->window()) && !(curtain && under(curtain->window()))) return false;
    hidePreview();
    return true;
}
