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
    if (!light) {
        const QStringList colors = c.colors.split(',', Qt::SkipEmptyParts);
        QColor first = QColor(0x20, 0x20, 0x20);
        if (!colors.isEmpty()) first = QColor("#" + QString(colors.front()).remove('#').trimmed());
        lgradient->setHidden(false);
        lgradient->setColors({first, first});
        lbackdrop->setContents(QImage());
    }
    shadowTargetOpacity = 0.3;
    for (const LayerPtr& l : lshadows) l->setShadowOpacity(float(shadowTargetOpacity));
    saveConfig();
    doc_.view().repaintNow(false);
    doc_.view().backdropRestored();
}
