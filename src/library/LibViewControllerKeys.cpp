// The library window's keys: every key press of its window passes here first. Down and Up move into the
// grid, typing goes to the search field, and a few keys act on the focused screenshot.
#include "library/LibViewController.h"

#include "core/Settings.h"
#include "core/TimingProbes.h"
#include "library/GalleryDelegate.h"
#include "platform/VirtualKeys.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Virtual key codes of the keys used here.
enum Key : int {
    kR = 15,
    kI = 34,
    kP = 35,
    kC = 8,
    kReturn = 36,
    kSpace = 49,
    kBackspace = 51,
    kEscape = 53,
    kForwardDelete = 117,
    kDown = 125,
    kUp = 126,
};

} // namespace

QString LibViewController::keySource(const QKeyEvent& event) {
    const auto code = VirtualKeys::fromEvent(event);
    return QStringLiteral("hotkey:") + keyName(code.value_or(-1), VirtualKeys::modifiers(event.modifiers()));
}

bool LibViewController::keyDown(QKeyEvent* event) {
    const VirtualKeys::Modifiers mods = VirtualKeys::modifiers(event->modifiers());
    const int code = VirtualKeys::fromEvent(*event).value_or(-1);
    const std::optional<int> f = focusedIndexPath();
    const int n = gallery ? int(gallery->records().size()) : 0;
    const int k = int(selectedItems().size());
    const bool searchFocused = tbSearch && tbSearch->hasFocus();

    if (code == kDown && n > 0 && k == 0) {
        gallery->setSelection({0});
        gallery->scrollToItem(0, GalleryDelegate::ScrollPosition::NearestEdge);
        gallery->refreshItem(0);
        if (cvGallery) cvGallery->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if ((code == kDown || code == kUp) && n > 0 && k > 0 && cvGallery) cvGallery->setFocus(Qt::OtherFocusReason);
    if (gallery && cvGallery && cvGallery->hasFocus() && gallery->keyDown(event)) return true;
    // Typing searches: the field takes the focus and then the key itself, once no rule below uses it.
    if (!searchFocused && tbSearch && isTyping(*event) && !mods.control && code != kSpace)
        tbSearch->setFocus(Qt::OtherFocusReason);
    if (code == kR && mods.command && mods.shift) {
        rescan();
        return true;
    }
    if (code == kEscape && previewShown()) {
        hidePreview();
        return true;
    }
    if (!f || !gallery) return false;
    const QList<std::optional<QUrl>> urls = selectedURLs({*f});
    if (urls.isEmpty() || !urls.first()) return false;
    const QUrl u = *urls.first();
    const QString source = keySource(*event);

    if (code == kSpace) {
        if (previewShown())
            hidePreview();
        else
            perform(QStringLiteral("quicklook"), u, source, cvGallery ? cvGallery->window() : nullptr);
        return true;
    }
    if (mods.command) {
        switch (code) {
        case kC: perform(QStringLiteral("copy"), u, source, nullptr); return true;
        case kP: perform(QStringLiteral("pin"), u, source, nullptr); return true;
        case kI: perform(QStringLiteral("info"), u, source, nullptr); return true;
        // The key this keyboard calls Delete, and the one above Return. While the search field has text
        // to edit and the keyboard, they edit it: a word deleted there must not send files to the Trash.
        case kBackspace:
        case kForwardDelete:
            if (searchFocused && !tbSearch->text().isEmpty()) return false;
            deleteSelected(source);
            return true;
        default: break;
        }
    }
    if (code == kReturn) {
        perform(Settings::shared().libAction(), u, source, nullptr);
        return true;
    }
    return false;
}
