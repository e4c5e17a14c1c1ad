#include "export/ExportHost.h"

#include "export/Exporter.h"

#include <QPrintDialog>

std::optional<QString> ExportHost::runSavePanel(QFileDialog& panel) {
    return Exporter::execSavePanel(panel);
}

bool ExportHost::runPrintDialog(QPrintDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}
