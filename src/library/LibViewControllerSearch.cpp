// The library window's search field and view controls: layout menu, size toggle, settings and more.
#include "library/LibViewController.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "library/LibraryShell.h"
#include "library/ScreenLib.h"
#include "platform/Dispatch.h"
#include "ui/CtrlButtonHover.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace {

// Turns search text into grid contents and applies the view controls. Text of blanks and tabs, or
// none, brings back the whole gallery; other text is searched on a worker, and the results return
// to the main thread before they touch the window. A shared generation number decides whether they
// are still wanted. The view controls write their choice to the settings first and then refit the
// window from there.
bool onlyBlanks(const QString& text) {
    for (const QChar c : text)
        if (c != u' ' && c != u'\t') return false;
    return true;
}

} // namespace

void LibViewController::search(const QString& text) {
    ScreenLib* l = lib();
    if (!l) return;
    if (onlyBlanks(text)) {
        reloadGallery();
        return;
    }
    updateMessageVisibility();
    // Searches are not cancelled; each carries its number, and only the newest request is shown.
    const quint64 generation = ++showGeneration_;
    // The worker just carries this guarded pointer; it is checked and used on the main thread,
    // after the search.
    QPointer<LibViewController> self(this);
    onWorker([self, l, text, generation] {
        QElapsedTimer timer;
        timer.start();
        QList<LibObject> results = l->search(text);
        const QString elapsed = QString::number(double(timer.nsecsElapsed()) / 1e6, 'f', 2);
        Dispatch::main([self, generation, results = std::move(results), elapsed] {
            if (!self) return;
            // Reported before the generation check, so outdated searches reach telemetry too.
            Telemetry::shared().eventDedup("lib:search", {{"count", results.size()}, {"timer", elapsed}});
            if (generation != self->showGeneration_) return;
            self->showSearchResults(results);
        });
    });
}

// An empty result leaves the old records in the grid; the big message hides the grid meanwhile.
void LibViewController::showSearchResults(const QList<LibObject>& results) {
    if (results.isEmpty()) {
        showBigMessage("lib-148-notfound", "Nothing found", QString(), {});
        updateStatus(QString());
        return;
    }
    setRecords(results);
    updateStatus(formatNumber(results.size()) + " images found");
}

// All characters must belong to one class: "a1" counts as typing, "a." does not, and neither does
// a key without text.
bool LibViewController::isTyping(const QKeyEvent& event) {
    const QString chars = event.text();
    if (chars.isEmpty()) return false;
    const auto all = [&chars](bool (QChar::*test)() const) {
        for (const QChar c : chars)
            if (!(c.*test)()) return false;
        return true;
    };
    return all(&QChar::isLetterOrNumber) || all(&QChar::isPunct) || all(&QChar::isSpace);
}

// The first letter of the menu title picks the layout. A missing title or a bad index falls back
// to S, Square80; an unknown letter keeps the stored layout.
void LibViewController::selectLayout(int index) {
    const QString title = index >= 0 && index < ddlLayout->count() ? ddlLayout->itemText(index) : QString();
    const QChar first = title.isEmpty() ? QChar(u'S') : title.at(0).toUpper();
    Settings& s = Settings::shared();
    if (first == u'F')
        s.setLibLayout(Choice::LibLayout::List);
    else if (first == u'S')
        s.setLibLayout(Choice::LibLayout::Square80);
    else if (first == u'M')
        s.setLibLayout(Choice::LibLayout::Medium);
    else if (first == u'L')
        s.setLibLayout(Choice::LibLayout::Large);
    relayoutKeepingSelection();
    updateStatus(std::nullopt);
}

void LibViewController::changePopoverSize(bool on) {
    Settings::shared().setLibPopoveerSize(on ? Choice::LibPopoveerSize::Medium : Choice::LibPopoveerSize::Small);
    fitPopoverSize();
}

void LibViewController::clickSettings() {
    shell_.openPreferences();
}

void LibViewController::clickMore() {
    if (!moreMenu_) return;
    // The point is the button's lower left corner, so the menu opens right below it.
    moreMenu_->popup(btnToolbarMore->mapToGlobal(QPoint(0, btnToolbarMore->height())));
}
