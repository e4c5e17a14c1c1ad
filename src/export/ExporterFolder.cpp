// The screenshot folder: where its chooser opens, and the sweep of files a killed save left aside there.
#include "export/Exporter.h"

#include "core/Settings.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

QString Exporter::folderChooserStart() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
    return QDir::homePath();
}

void Exporter::prepareFolderPanel(QFileDialog& panel, const QString& why) {
    panel.setWindowTitle(why.isEmpty() ? folderPanelTitle : why);
    panel.setObjectName(QStringLiteral("FolderPanel"));
    panel.setSizeGripEnabled(true);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Select Folder"));
    // Never the process's working folder, which is wherever the session happened to start us.
    panel.setDirectory(folderChooserStart());
}

int Exporter::removeStaleSaveFiles(const QString& folder, const QDateTime& now) {
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral(".glimra-save-*")}, QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString& name : names) {
        if (!isSaveTempName(name)) continue;
        const QByteArray native = QFile::encodeName(dir.filePath(name));
        // The entry itself: a link of that name is not ours.
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            continue;
        const qint64 written = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        // A save running now keeps writing its file; one left by a killed run stopped changing.
        if (now.toMSecsSinceEpoch() - written <= saveTempMaxAgeSeconds * 1000) continue;
        if (::unlink(native.constData()) == 0) ++removed;
    }
    return removed;
}

void Exporter::sweepSaveFolder() {
    const auto url = Settings::shared().defaultFolderURL();
    if (!url || !url->isLocalFile()) return;
    Dispatch::background([folder = url->toLocalFile()] { removeStaleSaveFiles(folder); },
                         Dispatch::Priority::Utility);
}
