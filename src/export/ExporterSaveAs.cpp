// Save As: the Save panel with its png/jpeg choice, and the writer of the chosen file.
#include "export/Exporter.h"

#include "app/AppLogic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "editor/Framer.h"
#include "platform/Dispatch.h"
#include "platform/ImageIO.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

bool Exporter::isPngPath(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
}

void Exporter::saveAsChangeFileType(QFileDialog& panel, const QString& filter) {
    const QString ext = filter == jpegFilter ? QStringLiteral("jpeg") : QStringLiteral("png");
    panel.setDefaultSuffix(ext);
    // The name follows the type when it carries one of the two types' extensions; any other name is the
    // user's and stays as typed.
    auto* edit = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) return;
    static const QRegularExpression known(QStringLiteral("\\.(png|jpe?g)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString name = edit->text();
    if (name.contains(known)) edit->setText(name.replace(known, "." + ext));
}

std::optional<QString> Exporter::showSavePanel(const std::optional<QString>& folder, const QString& name) {
    QFileDialog panel(nullptr, QStringLiteral("Save As"));
    panel.setObjectName(QStringLiteral("SavePanel"));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    // Qt's own panel: the same everywhere, and tests can drive it.
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
    panel.setNameFilters({pngFilter, jpegFilter});
    const QString ext = QFileInfo(name).suffix().toLower();
    const bool jpeg = ext == QLatin1String("jpeg") || ext == QLatin1String("jpg");
    panel.selectNameFilter(jpeg ? jpegFilter : pngFilter);
    panel.setDefaultSuffix(jpeg ? QStringLiteral("jpeg") : QStringLiteral("png"));
    if (folder && !folder->isEmpty()) panel.setDirectory(*folder);
    panel.selectFile(name);
    QObject::connect(&panel, &QFileDialog::filterSelected, &panel,
                     [&panel](const QString& filter) { saveAsChangeFileType(panel, filter); });
    if (runSavePanel) return runSavePanel(panel);
    if (panel.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = panel.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.first();
}

void Exporter::saveToFileAs(const QString& path, std::function<void(std::optional<QString>)> done) {
    setLastError(QString());
    AppLogic& app = AppLogic::shared();
    const bool downscale =
        Settings::shared().downscaleOnSave() && app.openedURL.isEmpty() && Framer::shared().dpr.get() >= 2;
    saveInBackground(
        "saveToFileAs(url:)",
        [downscale, path](const QImage& flattened) {
            QImage image = flattened;
            if (downscale) image = resize(image, image.width() / 2, 0);
            ImageIO::Options o;
            o.format = isPngPath(path) ? ImageIO::Format::Png : ImageIO::Format::Jpeg;
            o.dpi = resolutionDpi(image);
            o.quality = 0.85;
            const auto data = ImageIO::encode(image, o);
            std::optional<QString> saved;
            QString why = QStringLiteral("The image could not be encoded.");
            if (data) {
                const QFileInfo info(path);
                saved = writeAtomically(*data, info.absolutePath(), info.fileName(), QString(), true, true, &why);
            }
            if (!saved) {
                Telemetry::shared().oops("saveToFileAs(url:)", "Save error " + why);
                setLastError(why);
            }
            return saved;
        },
        std::move(done));
}
