// What the library window's grid shows, its layout and its selection.
#include "library/LibViewController.h"

#include "core/Settings.h"
#include "library/GalleryDelegate.h"

#include <algorithm>

// Passes records to the grid and translates between its selection and the file URLs the rest of
// the controller works with. Items are plain indexes into the grid's current record list, so they
// hold only until other records are set. Without a grid the methods do nothing or give back empty
// answers.
void LibViewController::showRecords(const QList<LibObject>& records) {
    if (!gallery) return;
    gallery->setRecords(records);
}

// The layout follows the settings: the layout menu and the popover's size.
void LibViewController::relayoutGallery() {
    if (!gallery) return;
    Settings& s = Settings::shared();
    gallery->setGalleryLayout(galleryLayoutFor(s.libLayout(), s.libPopoveerSize()));
}

// Takes a copy of the selection before the layout changes, sets it again afterwards and brings the
// lowest selected item to the top.
void LibViewController::relayoutKeepingSelection() {
    if (!gallery) return;
    const QSet<int> selected = gallery->selection();
    relayoutGallery();
    gallery->setSelection(selected);
    if (!selected.isEmpty())
        gallery->scrollToItem(*std::min_element(selected.begin(), selected.end()),
                              GalleryDelegate::ScrollPosition::Top);
}

// The set has no order of its own; sorting gives callers ascending grid positions.
QList<int> LibViewController::selectedItems() const {
    if (!gallery) return {};
    QList<int> items = gallery->selection().values();
    std::sort(items.begin(), items.end());
    return items;
}

// The item selected last wins while it is still selected, otherwise the highest index: {2, 5, 7}
// with last 3 gives 7.
std::optional<int> LibViewController::focusedIndexPath() const {
    if (!gallery) return std::nullopt;
    const QSet<int> selected = gallery->selection();
    if (selected.isEmpty()) return std::nullopt;
    const int last = gallery->lastSelectedItem();
    if (last >= 0 && selected.contains(last)) return last;
    return *std::max_element(selected.begin(), selected.end());
}

// The result keeps one entry per requested item, in the same order; an index outside the records
// gives nullopt.
QList<std::optional<QUrl>> LibViewController::selectedURLs(const QList<int>& items) const {
    QList<std::optional<QUrl>> out;
    for (const int item : items) {
        if (!gallery || item < 0 || item >= gallery->records().size())
            out << std::nullopt;
        else
            out << gallery->records().at(item).url;
    }
    return out;
}

void LibViewController::selectForContextMenu(const QString& fileName) {
    if (!gallery) return;
    const QList<LibObject>& records = gallery->records();
    int found = -1;
    for (int i = 0; i < records.size(); ++i) {
        if (records.at(i).url.fileName() == fileName) {
            found = i;
            break;
        }
    }
    // A file the grid doesn't show leaves the selection as it was.
    if (found < 0) return;
    QSet<int> selected = gallery->selection();
    // A right click on another tile replaces a single selection and joins a selection of several.
    if (selected.size() == 1) selected.clear();
    selected.insert(found);
    gallery->setSelection(selected);
    gallery->scrollToItem(found, GalleryDelegate::ScrollPosition::NearestEdge);
    gallery->refreshItem(found);
    updateStatus(std::nullopt);
}
