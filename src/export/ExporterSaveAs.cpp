// Save As: the Save panel with its png/jpeg choice, and the writer of the chosen file.
#include "export/Exporter.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "platform/Dispatch.h"
#include "platform/ImageIO.h"
#include "ui/DialogSlot.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

// Looks at the last suffix alone, in any letter case: "a.PNG" is PNG, "a.png.txt" and a name with
// no suffix are not. saveToFileAs writes whatever fails this test as JPEG.
bool Exporter::isPngPath(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
}

// A typed extension wins over the chosen filter: "shot.jpg" stays as it is under the PNG filter.
// Other suffixes count as part of the name, so "v1.2" under the JPEG filter becomes "v1.2.jpeg"
// and not "v1.jpeg".
QString Exporter::pathOfChosenType(const QString& path, const QString& filter) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("png") || ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return path;
    return path + (filter == jpegFilter ? QStringLiteral(".jpeg") : QStringLiteral(".png"));
}

// A filter other than jpegFilter is taken as PNG. The default suffix is changed first, so that a
// name without an extension follows the type too.
void Exporter::saveAsChangeFileType(QFileDialog& panel, const QString& filter) {
    const QString ext = filter == jpegFilter ? QStringLiteral("jpeg") : QStringLiteral("png");
    panel.setDefaultSuffix(ext);
    // The name follows the type when it carries one of the two types' extensions; any other name is the
    // user's and stays as typed.
    auto* edit = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // The field is looked up by the object name Qt gives it inside its own dialog; without it the
    // default suffix alone follows the type.
    if (!edit) return;
    static const QRegularExpression known(QStringLiteral("\\.(png|jpe?g)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString name = edit->text();
    // The dot belongs to the match, so "shot.JPG" becomes "shot.png" when PNG is picked.
    if (name.contains(known)) edit->setText(name.replace(known, "." + ext));
}

void Exporter::prepareSavePanel(QFileDialog& panel, const std::optional<QString>& folder,
                                const QString& name) {
    panel.setWindowTitle(QStringLiteral("Save As"));
    panel.setObjectName(QStringLiteral("SavePanel"));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    // Qt's own panel: the same everywhere, and tests can drive it.
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
    panel.setNameFilters({pngFilter, jpegFilter});
    // The proposed name decides the starting type; a name without a JPEG extension starts as PNG.
    const QString ext = QFileInfo(name).suffix().toLower();
    const bool jpeg = ext == QLatin1String("jpeg") || ext == QLatin1String("jpg");
    panel.selectNameFilter(jpeg ? jpegFilter : pngFilter);
    panel.setDefaultSuffix(jpeg ? QStringLiteral("jpeg") : QStringLiteral("png"));
    if (folder && !folder->isEmpty()) panel.setDirectory(*folder);
    panel.selectFile(name);
    // The panel is also the connection's context, so the lambda holding a reference to it is
    // dropped when the panel is destroyed.
    QObject::connect(&panel, &QFileDialog::filterSelected, &panel,
                     [&panel](const QString& filter) { saveAsChangeFileType(panel, filter); });
}

bool Exporter::openSavePanel(QFileDialog* panel, QObject* context,
                             std::function<void(QFileDialog& panel, std::optional<QString> chosen)> done) {
    // Static, so that calls from different places share one slot.
    static DialogSlot slot;
    return slot.open(panel, context, [done = std::move(done)](QDialog& dialog, int result) {
        auto& panel = static_cast<QFileDialog&>(dialog);
        // A cancelled panel and an empty selection both reach done as nullopt.
        const QStringList files = result == QDialog::Accepted ? panel.selectedFiles() : QStringList();
        if (done) done(panel, files.isEmpty() ? std::nullopt : std::optional<QString>(files.first()));
    });
}

void Exporter::saveToFileAs(Document& doc, const QString& path, bool replace,
                            std::function<void(SaveResult)> done) {
    // The document's values are read here, before the work is handed over; the lambda captures
    // plain copies and no document.
    const double dpr = doc.view().dpr();
    // An image with an openedURL keeps its pixel size whatever the setting says.
    const bool downscale = Settings::shared().downscaleOnSave() && doc.openedURL.isEmpty() && dpr >= 2;
    saveInBackground(
        doc, "saveToFileAs(url:)",
        [downscale, dpr, path, replace](const QImage& flattened) {
            QImage image = flattened;
            if (downscale) image = resize(image, image.width() / 2, 0);
            ImageIO::Options o;
            o.format = isPngPath(path) ? ImageIO::Format::Png : ImageIO::Format::Jpeg;
            // Computed after the downscale, from the image that is really encoded.
            o.dpi = resolutionDpi(image, dpr);
            o.quality = 0.85;
            const auto data = ImageIO::encode(image, o);
            // Starts as the encoding failure, which stands unless there is data to write.
            SaveResult saved = SaveResult::failed(QStringLiteral("The image could not be encoded."));
            if (data) {
                // When replacing, the whole file name goes in with an empty extension and lands on
                // exactly that path. Otherwise it is split, so that a number goes before the
                // extension: a taken "a.b.png" becomes "a.b-2.png".
                const QFileInfo info(path);
                // A name kept as chosen replaces (the panel asked); a name given its extension here was
                // never asked about.
                saved = replace ? writeAtomically(*data, info.absolutePath(), info.fileName(), QString(),
                                                  true, true)
                                : writeAtomically(*data, info.absolutePath(), info.completeBaseName(),
                                                  QLatin1Char('.') + info.suffix(), false, true);
            }
            if (!saved) Telemetry::shared().oops("saveToFileAs(url:)", "Save error " + saved.error);
            return saved;
        },
        std::move(done));
}
