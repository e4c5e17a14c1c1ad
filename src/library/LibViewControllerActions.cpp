// The library window's file actions: one action on one file, and reveal, copy and delete of the selection.
#include "library/LibViewController.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "library/LibraryHost.h"
#include "library/QuickLookWinController.h"
#include "library/ScreenLib.h"
#include "library/LibraryShell.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>

void LibViewController::closePopover() {
    if (popover) popover->hide();
}

void LibViewController::perform(const QString& action, const QUrl& url, const QString& source, QWidget* sender) {
    const QString path = url.toLocalFile();
    const QString name = QFileInfo(path).fileName();
    if (!QFileInfo(path).isFile()) {
        Notifier::shared().show(QStringLiteral("File doesn't exist"),
                                QStringLiteral("File ") + name + QStringLiteral(" doesn't seem to exist anymore"),
                                std::nullopt, QString(), true, 5.0);
        QApplication::beep();
        return;
    }
    Telemetry::shared().eventDedup(QStringLiteral("lib:action-") + action, {{"method", source}});
    const QString a = action.trimmed().toLower();
    if (a != QLatin1String("quicklook")) closePopover();

    if (a == QLatin1String("finder")) {
        if (host_) host_->revealFiles({url});
    } else if (a == QLatin1String("open")) {
        QDesktopServices::openUrl(url);
    } else if (a == QLatin1String("pin")) {
        if (host_) host_->pinFile(path);
    } else if (a == QLatin1String("copy")) {
        if (!host_) return;
        // The notice confirms a copy that happened: a failed one shows its own notice alone.
        host_->copyImageFile(path, [](bool copied) {
            if (copied)
                Notifier::shared().showResult(QStringLiteral("Copied to the clipboard"),
                                              QStringLiteral("As an image"));
        });
    } else if (a == QLatin1String("info")) {
        // Nothing to show yet beyond the report and the popover going.
    } else if (a == QLatin1String("quicklook")) {
        preview().loadImage(path, sender ? sender->window() : nullptr);
        preview().showWindow();
    } else if (host_) {
        host_->openInEditor(path);
    }
}

void LibViewController::revealInFinder(const QList<QUrl>& urls) {
    if (host_) host_->revealFiles(urls);
    closePopover();
}

void LibViewController::copyFiles(const QList<QUrl>& urls) {
    // As file items, so that a file manager pastes the files themselves.
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    QByteArray copied("copy");
    for (const QUrl& url : urls)
        copied += '\n' + url.toEncoded();
    mime->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
    QApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

void LibViewController::revealSelected(const QString& source) {
    const QList<QUrl> urls = selectedFiles();
    revealInFinder(urls);
    Telemetry::shared().event(QStringLiteral("lib:action-finder"), {{"method", source}, {"count", urls.size()}});
}

void LibViewController::copySelectedFiles(const QString& source) {
    const QList<QUrl> urls = selectedFiles();
    copyFiles(urls);
    Telemetry::shared().event(QStringLiteral("lib:copyFiles"), {{"method", source}, {"count", urls.size()}});
}

std::optional<int> LibViewController::itemAfterDeletion(int focused, int k, int m) {
    if (m <= 0) return std::nullopt;
    const int next = std::max(0, focused - k + 1);
    return next >= m ? m - 1 : next;
}

QList<QUrl> LibViewController::selectedFiles() const {
    return {}; // filled once the grid's selection is here
}

void LibViewController::deleteSelected(const QString&) {}
