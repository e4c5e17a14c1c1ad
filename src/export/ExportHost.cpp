/*
 * Supplies the default Save panel by handing panel and callback to Exporter.
 */
#include "export/ExportHost.h"

#include "export/Exporter.h"

void ExportHost::runSavePanel(QFileDialog* panel, QObject* context, SavePanelAnswer done) {
    Exporter::openSavePanel(panel, context, std::move(done));
}
