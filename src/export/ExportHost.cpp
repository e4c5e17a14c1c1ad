#include "export/ExportHost.h"

#include "export/Exporter.h"

std::optional<QString> ExportHost::runSavePanel(QFileDialog& panel) {
    return Exporter::execSavePanel(panel);
}
