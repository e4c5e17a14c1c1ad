#include "export/Exporter.h"

#include "core/Settings.h"

#include <QPainter>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

void Exporter::preparePrinter(QPrinter& printer, const QImage& image) {
    QPageLayout::Orientation orientation =
        image.height() > image.width() ? QPageLayout::Portrait : QPageLayout::Landscape;
    const QString choice = Settings::shared().printOrientation().toLower();
    if (choice.startsWith('p'))
        orientation = QPageLayout::Portrait;
    else if (choice.startsWith('l'))
        orientation = QPageLayout::Landscape;
    printer.setPageOrientation(orientation);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

QRectF Exporter::printRect(const QPrinter& printer, QSize image) {
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
    if (image.isEmpty() || area.isEmpty()) return {};
    const double scale = std::min(area.width() / image.width(), area.height() / image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    return QRectF(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2,
                  size.width(), size.height());
}

bool Exporter::printImage(const QImage& image) {
    if (image.isNull()) return false;
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, image);
    QPrintDialog dialog(&printer);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted) return false;
    QPainter p;
    if (!p.begin(&printer)) return false;
    // The painter's origin is the imageable area's top-left corner.
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(printRect(printer, image.size()).translated(-area.topLeft()), image);
    return p.end();
}
