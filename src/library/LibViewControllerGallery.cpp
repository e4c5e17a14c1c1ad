// What the library window's grid shows, its layout and its selection.
#include "library/LibViewController.h"

#include "library/LibraryShell.h"

void LibViewController::showRecords(const QList<LibObject>& records) {
    shownRecords_ = records;
}

void LibViewController::relayoutGallery() {}

void LibViewController::relayoutKeepingSelection() {}

QList<int> LibViewController::selectedItems() const {
    return {};
}

std::optional<int> LibViewController::focusedIndexPath() const {
    const QList<int> selected = selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    return *std::max_element(selected.begin(), selected.end());
}

QList<std::optional<QUrl>> LibViewController::selectedURLs(const QList<int>& items) const {
    QList<std::optional<QUrl>> out;
    for (const int item : items) {
        if (item < 0 || item >= shownRecords_.size())
            out << std::nullopt;
        else
            out << shownRecords_.at(item).url;
    }
    return out;
}

void LibViewController::selectForContextMenu(const QString&) {}
