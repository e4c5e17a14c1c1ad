// The library window's side of indexing: rescans, the offer to add files, and the looks of a run
// (preparing, progress, stopping, ended) in the progress strip and the big message.
#include "library/LibViewController.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "core/Trace.h"
#include "library/IndexMachine.h"
#include "library/LibraryShell.h"
#include "library/ScreenLib.h"
#include "ui/CtrlButton.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>

// Runs indexing and mirrors it in the window. A start shows the preparing look, progress reports
// from the index machine then update the strip and the big message together, and a report with a
// total of 0 ends the run. That last report reloads the gallery and triggers a rescan, which can
// in turn offer files found on disk. Scans are not started while the indexer is busy.
void LibViewController::initIndex() {
    ScreenLib* l = lib();
    if (!l || !Settings::shared().libEnabled()) return;
    IndexMachine* ix = indexer();
    if (indexerBusy()) {
        qCDebug(lcTrace) << "! ! ! initIndex() while the indexMachine is busy";
        return;
    }
    hidePreview();
    Telemetry::shared().event("lib:indexStart", {{"queuedFiles", ix ? ix->queuedFiles() : 0},
                                                 {"availableFiles", ix ? ix->availableFiles() : 0}});
    timerStart("lib:index");
    if (ix) {
        // The callback can outlive the controller, so it holds a guarded pointer. It is set before
        // the scan starts, so that no early report is missed.
        QPointer<LibViewController> self(this);
        ix->setStatusUpdate([self](qint64 processed, qint64 total, const QString& eta, bool canceled) {
            if (self) self->indexStatusChanged(processed, total, eta, canceled);
        });
        ix->scan(true);
    }
    showIndexingPrep();
}

void LibViewController::indexStatusChanged(qint64 processed, qint64 total, const QString& eta, bool canceled) {
    showIndexingProgress(processed, total, eta, canceled);
    // A total of 0 marks the end of the run; every other report just updates the display.
    if (total != 0) return;
    const IndexMachine* ix = indexer();
    Telemetry::shared().event("lib:indexEnd", {{"queuedFiles", processed},
                                               {"availableFiles", ix ? ix->availableFiles() : 0},
                                               {"timer", timerText("lib:index")},
                                               {"canceled", canceled}});
    rescan();
}

// Scans without indexing. A request made while the indexer is busy is dropped, not queued.
void LibViewController::rescan() {
    if (!lib()) return;
    IndexMachine* ix = indexer();
    if (!ix) return;
    if (indexerBusy()) {
        qCDebug(lcTrace) << "! ! ! rescan() while the indexMachine is busy";
        return;
    }
    QPointer<LibViewController> self(this);
    ix->scan(false, [self](qint64 queued, bool changed) {
        if (!self) return;
        // The two results are independent: one scan can both offer queued files and reload the
        // grid.
        if (queued > 0) self->offerPreexisting(queued);
        if (changed) self->reloadGallery();
    });
}

// With images already in the library the offer goes into the progress strip, so the grid stays
// usable. An empty library has the room for the big message.
void LibViewController::offerPreexisting(qint64 n) {
    if (!Settings::shared().libAllowPreexisting()) return;
    ScreenLib* l = lib();
    if (l && l->activeCount() > 0) {
        vProgressBar->hide();
        btnProgressAction->setText("Add Files");
        btnProgressAction->show();
        txProgressLeft->clear();
        txProgressLabel->setText(formatNumber(n) + " new images found. Do you want\nto add them to the library?");
        updateMessageVisibility();
        return;
    }
    showBigMessage("lib-148-images",
                   formatNumber(n) + " pre-existing screenshots found.\nDo you want to add them to the library?",
                   "Add Screenshots", [this] { initIndex(); });
}

void LibViewController::showIndexingPrep() {
    txProgressLeft->clear();
    txProgressLabel->setText("Preparing to index");
    vProgressBar->setValue(0);
    vProgressInMsg->setValue(0);
    vProgressBar->show();
    btnProgressAction->setText("Cancel");
    // The button gets its label now but stays hidden until the first progress report shows it.
    btnProgressAction->hide();
    tbSearch->setEnabled(false);
    tbSearch->clear();
    isBigMsgOn = false;
    // The stop is a request: the window shows the finishing look until the indexer sends its last
    // report.
    showBigMessage("lib-148-folder", "Preparing to index your files...", "Stop", [this] {
        if (IndexMachine* ix = lib() ? indexer() : nullptr) ix->requestStop();
        showIndexingStopping();
    });
}

void LibViewController::showIndexingProgress(qint64 processed, qint64 total, const QString& eta, bool canceled) {
    // After a stop, late progress reports would overwrite the finishing look. The last one, with
    // total 0, must still pass, as it restores the search field and the gallery.
    if (canceled && total > 0) return;
    txProgressLabel->setText("Indexing: " + formatNumber(processed) + " of " + formatNumber(total));
    txProgressLeft->setText(eta);
    // The final report has no total: the bars are put away then, so they show a full run.
    const int p = total > 0 ? int(double(processed) * 100 / double(total)) : 100;
    vProgressBar->setValue(p);
    vProgressBar->show();
    txMessageLabel->setText("\n\n" + txProgressLabel->text() + (eta.isEmpty() ? QString() : "\n" + eta + " left"));
    vProgressInMsg->setValue(p);
    vProgressInMsg->show();
    btnProgressAction->show();
    // Undoes the dimming that showIndexingStopping() left on the bar, which would otherwise carry
    // over into the next run.
    if (auto* dim = qobject_cast<QGraphicsOpacityEffect*>(vProgressBar->graphicsEffect())) dim->setOpacity(1);
    if (total > 0) return;
    reloadGallery();
    showEmptyState();
    tbSearch->setEnabled(true);
}

void LibViewController::showIndexingStopping() {
    btnProgressAction->hide();
    txProgressLeft->clear();
    txProgressLabel->setText("Finishing indexing");
    // The effect is created at the first stop and reused after that; the bar owns it.
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(vProgressBar->graphicsEffect());
    if (!dim) {
        dim = new QGraphicsOpacityEffect(vProgressBar);
        vProgressBar->setGraphicsEffect(dim);
    }
    dim->setOpacity(0.5);
    txMessageLabel->setText(txProgressLabel->text());
    vProgressInMsg->hide();
    tbSearch->setEnabled(true);
}
