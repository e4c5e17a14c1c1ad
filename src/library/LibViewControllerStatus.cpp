// The library window's status line, its big message and which pieces of the middle area show.
#include "library/LibViewController.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "library/GalleryCollectionView.h"
#include "library/IndexMachine.h"
#include "library/LibraryShell.h"
#include "library/ScreenLib.h"
#include "ui/CtrlButton.h"
#include "ui/ImageResource.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QTimer>

#include <cmath>

// Decides what the middle area and the status line say. The big message, the loading flag, the
// library count and the indexer's state together determine which pieces show, and
// updateMessageVisibility() applies them all in one place. Code that changes one of these flags
// has to call it afterwards. Status updates also steer the preview, which follows the selection
// and closes some time after it is emptied. Numbers are grouped the US way whatever the system's
// language, as in 12,345.
QString LibViewController::formatNumber(qint64 n) {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString text = english.toString(n);
    return text.isEmpty() ? QString::number(n) : text;
}

// Takes seconds since the epoch and shows local time, with English month names from the C locale.
// Sizes above 1048576 bytes are in mb with one decimal, smaller ones in whole kb, and 0 adds no
// size: 1572864 gives 1.5mb, while exactly 1048576 gives 1024kb.
QString LibViewController::fileText(qint64 ts, qint64 bytes) {
    const QLocale posix = QLocale::c();
    const QString date = posix.toString(QDateTime::fromSecsSinceEpoch(ts), QStringLiteral("MMM d, yyyy 'at' h:mmap"));
    QString size;
    if (bytes > 1048576) {
        // Rounds in tenths: 3000000 bytes are 28.6 tenths, so 29, shown as 2.9mb.
        const double tenths = std::round(double(bytes) * 10 / 1048576);
        size = QStringLiteral("  ∙  ") + QString::number(tenths / 10, 'f', 1) + QStringLiteral("mb");
    } else if (bytes != 0) {
        size = QStringLiteral("  ∙  ") + QString::number(qint64(std::round(double(bytes) / 1024))) +
               QStringLiteral("kb");
    }
    return date + size;
}

void LibViewController::updateStatus(const std::optional<QString>& text) {
    const QList<int> selected = selectedItems();
    const qsizetype n = selected.size();
    ScreenLib* l = lib();
    // A given text wins over the selection, and an empty one hides the line. With nullopt the line
    // is worked out from the selection, or from the library count when nothing is selected.
    if (text) {
        txStatus->setText(*text);
        txStatus->setVisible(!text->isEmpty());
        stackStatusIcons->setVisible(!text->isEmpty());
    } else if (n == 0) {
        const qint64 c = l ? l->activeCount() : 0;
        if (c > 0) {
            txStatus->setText(formatNumber(c) + (c == 1 ? QStringLiteral(" image") : QStringLiteral(" images")));
            txStatus->show();
            stackStatusIcons->show();
        } else {
            txStatus->hide();
        }
    } else {
        QString status = QString::number(n) + QStringLiteral(" images selected");
        if (n == 1) {
            status = QStringLiteral("selected");
            const QList<std::optional<QUrl>> urls = selectedURLs(selected);
            if (l && !urls.isEmpty() && urls.first()) {
                // Without a record for the file, the plain "selected" stays.
                if (const GrabPtr rec = l->record(urls.first()->fileName()))
                    status = fileText(rec->ts(), rec->intValue(LibraryKey::bytes));
            }
        }
        txStatus->setText(status);
        txStatus->show();
        stackStatusIcons->show();
    }

    // Cancels a pending hide and drops the old connection; otherwise each call would add another
    // handler to the same timer.
    debounceUnselect->stop();
    debounceUnselect->disconnect();
    if (n == 0) {
        // A selection replaced at once keeps the preview open.
        connect(debounceUnselect, &QTimer::timeout, this, [this] { hidePreview(); });
        debounceUnselect->start();
    } else if (previewShown()) {
        // An open preview moves on to the focused item, which with several selected is the one
        // selected last.
        if (const std::optional<int> focused = focusedIndexPath()) {
            const QList<std::optional<QUrl>> urls = selectedURLs({*focused});
            if (!urls.isEmpty() && urls.first())
                perform(QStringLiteral("quicklook"), *urls.first(), QStringLiteral("selection"), window());
        }
    }
}

void LibViewController::showBigMessage(const QString& icon, const QString& text, const QString& button,
                                       std::function<void()> action) {
    imgMessageIcon->setPixmap(ImageResource::named(icon));
    txMessageLabel->setText(text);
    btnMessageAction->setText(button);
    // Without a button the action is cleared too, so one from an earlier message can't linger.
    messageAction = button.isEmpty() ? std::function<void()>() : std::move(action);
    btnMessageAction->setVisible(!button.isEmpty());
    // Messages start without the bar; showIndexingProgress() shows it again with the next report.
    vProgressInMsg->hide();
    isBigMsgOn = true;
    updateMessageVisibility();
}

void LibViewController::showEmptyState() {
    ScreenLib* l = lib();
    const IndexMachine* ix = indexer();
    // During blind indexing the window keeps what it shows now.
    if (l && ix && ix->indexInitiated() && blindIndexing) return;
    const qint64 c = l ? l->activeCount() : 0;
    if (c > 0) {
        // Passing the count as text shows it even while items are selected. The big message must
        // be switched off before the visibility update, or the grid would stay hidden.
        updateStatus(formatNumber(c) + (c == 1 ? QStringLiteral(" image") : QStringLiteral(" images")));
        isBigMsgOn = false;
        updateMessageVisibility();
        return;
    }
    if (!Settings::shared().defaultFolderURL()) {
        showBigMessage(QStringLiteral("lib-148-folder"),
                       QStringLiteral("Pick a folder for your screenshots.\nEvery time you save a screenshot "
                                      "with Glimra, it will appear here."),
                       QStringLiteral("Select Folder"), [this] {
                           shell_.selectDefaultFolder([this](const QUrl&) {
                               Telemetry::shared().preset(QStringLiteral("lib:show"),
                                                          {{QStringLiteral("method"), QStringLiteral("folderPicker")}});
                               // The library is shown again once a folder has been chosen.
                               shell_.showLibraryPopover();
                           });
                       });
        return;
    }
    updateStatus(std::nullopt);
    showBigMessage(QStringLiteral("lib-148-pinned"),
                   QStringLiteral("Screenshots that you save\nwith Glimra will appear here"), QString(), {});
}

void LibViewController::updateMessageVisibility() {
    const bool e = Settings::shared().libEnabled();
    const bool b = isBigMsgOn;
    const bool loading = isLoading;
    ScreenLib* l = lib();
    const qint64 c = l ? l->activeCount() : 0;
    const IndexMachine* ix = indexer();
    const bool q = ix && ix->queuedFiles() > 0;
    const bool i = ix && ix->indexInitiated();

    cvGallery->setVisible(e && !b && !loading && c > 0);
    vSearchHolder->setVisible(e && !loading && c > 0 && !i);
    const bool spinning = e && loading;
    vSpinnerHolder->setVisible(spinning);
    // A bar without a range runs by itself: that is the spinner turning.
    vSpinner->setRange(0, spinning ? 0 : 1);
    vMessageHolder->setVisible(b);
    // While indexing, the strip shows unless the run is blind. Otherwise it needs both queued
    // files and a library with images: 12 queued files and an empty library leave it hidden, as
    // the big message makes that offer.
    vProgressHolder->setVisible(e && (i ? !blindIndexing : (q && c > 0)));
    // Comes last and only ever hides: showing the status line again is left to updateStatus().
    if (!(e && !b && !loading && !i)) txStatus->hide();
}

// One action for both directions: a running scan or index is asked to stop, otherwise a new run
// starts.
void LibViewController::startOrStopIndexing() {
    IndexMachine* ix = indexer();
    if (ix && (ix->scanInProgress() || ix->indexInProgress())) {
        ix->requestStop();
        showIndexingStopping();
        return;
    }
    initIndex();
}
