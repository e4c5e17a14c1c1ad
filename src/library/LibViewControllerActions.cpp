// The library window's file actions: one action on one file, and reveal, copy and delete of the selection.
#include "library/LibViewController.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "library/GalleryDelegate.h"
#include "library/LibraryHost.h"
#include "library/QuickLookWinController.h"
#include "library/ScreenLib.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>

// The popover is held by a QPointer, so a window already destroyed reads as null and this does
// nothing. It is only hidden, so the controller and its selection can be shown again.
void LibViewController::closePopover() {
    if (popover) popover->hide();
}

// Runs one action on one file. The name is matched trimmed and in lower case, so " Copy " works
// like "copy", and a name that matches no branch opens the file in the editor, as "glimra" from
// the context menu does.
void LibViewController::perform(const QString& action, const QUrl& url, const QString& source, QWidget* sender) {
    const QString path = url.toLocalFile();
    const QString name = QFileInfo(path).fileName();
    // A folder fails this test too, and so does a URL that isn't local, because its path comes out
    // empty. Nothing is reported or closed in that case.
    if (!QFileInfo(path).isFile()) {
        Notifier::shared().show(QStringLiteral("File doesn't exist"),
                                QStringLiteral("File ") + name + QStringLiteral(" doesn't seem to exist anymore"),
                                std::nullopt, QString(), true, 5.0);
        QApplication::beep();
        return;
    }
    Telemetry::shared().eventDedup(QStringLiteral("lib:action-") + action, {{"method", source}});
    const QString a = action.trimmed().toLower();
    // The popover goes before the action runs, so it closes even when there is no host to carry
    // the action out. Quick Look keeps it open, since the preview is shown over the library.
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
        // Reported, and the popover goes: there is no information panel.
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
    // The clipboard takes ownership of the mime data, so it must not be deleted here.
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

// focused is an index from before the deletion, m the count after it. With items 3, 4 and 5
// deleted from ten and 5 focused, 5 - 3 + 1 gives 3, the item that moved into the gap. With 8 and
// 9 deleted, 9 - 2 + 1 gives 8, which is past the end of the eight left, so the last one, 7, is
// taken.
std::optional<int> LibViewController::itemAfterDeletion(int focused, int k, int m) {
    if (m <= 0) return std::nullopt;
    const int next = std::max(0, focused - k + 1);
    return next >= m ? m - 1 : next;
}

QList<QUrl> LibViewController::selectedFiles() const {
    QList<QUrl> urls;
    // Items without a file are dropped, so the list can be shorter than the selection.
    for (const std::optional<QUrl>& url : selectedURLs(selectedItems()))
        if (url) urls.append(*url);
    return urls;
}

void LibViewController::deleteSelected(const QString& source) {
    // Everything the choice of the next item needs is taken before anything changes.
    const QList<QUrl> urls = selectedFiles();
    const std::optional<int> focused = focusedIndexPath();
    // Counts selected items rather than files, because the index arithmetic works on grid
    // positions.
    const int k = int(selectedItems().size());
    if (ScreenLib* l = lib()) l->deleteFiles(urls);
    Telemetry::shared().event(QStringLiteral("lib:delete"), {{"method", source}, {"count", urls.size()}});
    reloadGallery();
    if (focused && gallery) {
        // Has to be read after the reload, since it stands for the number of records left in the
        // grid.
        const int m = int(gallery->records().size());
        if (const std::optional<int> next = itemAfterDeletion(*focused, k, m)) {
            gallery->setSelection({*next});
            gallery->scrollToItem(*next, GalleryDelegate::ScrollPosition::NearestEdge);
            gallery->refreshItem(*next);
        } else {
            gallery->setSelection({});
        }
    }
    updateStatus(std::nullopt);
}

// Meant to run once per gallery: a second call would add a second connection, and one double-click
// would then run its action twice.
void LibViewController::connectGalleryActions() {
    if (!gallery) return;
    gallery->setContextMenuSelector([this](const QString& fileName) { selectForContextMenu(fileName); });
    connect(gallery, &GalleryDelegate::itemActivated, this, [this](int item) {
        const QList<std::optional<QUrl>> urls = selectedURLs({item});
        if (urls.isEmpty() || !urls.first()) {
            Telemetry::shared().oops(QStringLiteral("onDoubleClick()"), QStringLiteral("No URL"));
            return;
        }
        // The action comes from the settings, so a double-click can do anything perform() knows,
        // including its fallback to the editor.
        perform(Settings::shared().libAction(), *urls.first(), QStringLiteral("dblClick"), nullptr);
    });
    connect(gallery, &GalleryDelegate::contextMenuRequested, this,
            [this](int item, const QPoint& globalPos) { showContextMenu(item, globalPos); });
}

QMenu* LibViewController::showContextMenu(int item, const QPoint& globalPos) {
    const QList<std::optional<QUrl>> urls = selectedURLs({item});
    const std::optional<QUrl> url = urls.isEmpty() ? std::nullopt : urls.first();
    const qsizetype n = selectedItems().size();
    // At most one menu exists at a time. Deleting through an empty QPointer is harmless.
    delete contextMenu.data();
    auto* menu = new QMenu(this);
    // The menu frees itself on closing, which also clears contextMenu, so the returned pointer is
    // good only while the menu is up.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    contextMenu = menu;
    const QString source = QStringLiteral("contextMenu");
    // The tile's own file: nothing without one.
    const auto onTile = [this, url, source](const QString& action, bool withSender) {
        // Everything is captured by value because the click comes after showContextMenu() has
        // returned.
        return [this, url, source, action, withSender] {
            if (url) perform(action, *url, source, withSender && cvGallery ? cvGallery->window() : nullptr);
        };
    };
    const auto add = [menu](const QString& title, const QKeySequence& key, std::function<void()> run) {
        QAction* a = menu->addAction(title);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutVisibleInContextMenu(true);
        }
        // With the menu as context object, the connection ends when the menu is deleted.
        QObject::connect(a, &QAction::triggered, menu, std::move(run));
        return a;
    };
    add(QStringLiteral("Quick Look"), QKeySequence(Qt::Key_Space), onTile(QStringLiteral("quicklook"), true));
    add(QStringLiteral("Edit in Glimra"), QKeySequence(Qt::Key_Return), onTile(QStringLiteral("glimra"), false));
    add(QStringLiteral("Open in Default App"), {}, onTile(QStringLiteral("open"), false));
    add(QStringLiteral("Show in File Manager"), {}, [this, source] { revealSelected(source); });
    add(QStringLiteral("Copy as Image"), QKeySequence(Qt::CTRL | Qt::Key_C), onTile(QStringLiteral("copy"), false));
    // The count in the title is fixed when the menu is built, while the action reads the selection
    // again when it is clicked.
    add(n < 2 ? QStringLiteral("Copy as File") : QStringLiteral("Copy as Files (%1)").arg(n), {},
        [this, source] { copySelectedFiles(source); });
    add(QStringLiteral("Pin"), QKeySequence(Qt::CTRL | Qt::Key_P), onTile(QStringLiteral("pin"), false));
    add(QStringLiteral("Delete (%1)").arg(n), QKeySequence(Qt::CTRL | Qt::Key_Backspace),
        [this, source] { deleteSelected(source); });
    menu->popup(globalPos);
    return menu;
}
