#include "export/Exporter.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "export/ExportCommands.h"
#include "ui/DialogSlot.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QPdfWriter>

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

namespace {

// The image centred in the area and scaled, up or down, to fill it keeping its proportions.
QRectF centred(const QRectF& area, QSize image) {
    if (image.isEmpty() || area.isEmpty()) return {};
    const double scale = std::min(area.width() / image.width(), area.height() / image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    return QRectF(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2,
                  size.width(), size.height());
}

} // namespace

QRectF Exporter::printRect(const QPrinter& printer, QSize image) {
    return centred(printer.pageLayout().paintRectPixels(printer.resolution()), image);
}

namespace {

// The image centred and scaled on the device's one page; the painter's origin is the imageable area's
// top-left corner.
bool paintPage(QPaintDevice& device, const QPageLayout& layout, int resolution, const QImage& image) {
    QPainter p;
    if (!p.begin(&device)) return false;
    const QRectF area = layout.paintRectPixels(resolution);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(centred(area, image.size()).translated(-area.topLeft()), image);
    return p.end();
}

} // namespace

namespace {

// Prints the image on the printer the dialog set up; a PDF file is written as saves are.
bool printOn(QPrinter& printer, const QImage& image) {
    const QString file = printer.outputFileName();
    if (printer.outputFormat() != QPrinter::PdfFormat || file.isEmpty())
        return paintPage(printer, printer.pageLayout(), printer.resolution(), image);

    // Made in memory, put aside, renamed over the chosen name once complete, so that a full disk or a
    // kill never leaves a broken file under that name.
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(printer.resolution());
        writer.setPageLayout(printer.pageLayout());
        writer.setCreator(printer.creator());
        writer.setTitle(printer.docName());
        if (!paintPage(writer, printer.pageLayout(), printer.resolution(), image)) return false;
    }
    const QFileInfo target(file);
    const QString folder = target.absolutePath();
    const QString name = target.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    const SaveResult written = Exporter::writeAtomically(pdf, folder, base, ext, true, false);
    if (written) return true;
    Telemetry::shared().oops("printImage(_:)", "Can't write the PDF file " + written.error);
    Notifier::shared().show(QStringLiteral("Can't save file"),
                            ExportCommands::saveFailedText(folder, written.error), std::nullopt, QString(),
                            true, 5);
    QApplication::beep();
    return false;
}

// The printer the dialog sets up, living exactly as long as the dialog.
struct PrinterHolder : QObject {
    QPrinter printer{QPrinter::HighResolution};
};

} // namespace

bool Exporter::printImage(const QImage& image, QObject* context, std::function<void(bool printed)> done) {
    if (image.isNull()) return false;
    static DialogSlot slot;
    if (slot.bringForward()) return false;
    auto* holder = new PrinterHolder;
    preparePrinter(holder->printer, image);
    auto* dialog = new QPrintDialog(&holder->printer);
    holder->setParent(dialog);
    dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    return slot.open(dialog, context, [holder, image, done = std::move(done)](QDialog&, int result) {
        const bool printed = result == QDialog::Accepted && printOn(holder->printer, image);
        if (done) done(printed);
    });
}
