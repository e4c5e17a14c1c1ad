// Rebuilding the backdrop from its configuration: on, laid out, the background drawn, saved, shown.
#include "document/Backdrop.h"

#include "document/Document.h"
#include "render/Transaction.h"

void Backdrop::setup(bool light) {
    Transaction t;
    t.setDisableActions(true);
    c.isOn = 1;
    updateCanvasPaddings();
    applyPaddings(c.ratio, scale() * c.padding);
    // The background is drawn into a frame of the new size.
    const Rect frame = doc_.canvasFrameWithBackdrop();
    lbackdrop->setBounds(QRectF(0, 0, frame.width, frame.height));
    // The shadows take their colour and strength from what the background derived; the layout draws them.
    background.setup(light);
    saveConfig();
    doc_.objects.layers.lcanvas->setBackgroundColor(bestCanvasColor());
    doc_.view().repaintNow(false);
    // The size shown in the editor includes the frame.
    doc_.view().backdropRestored();
}
