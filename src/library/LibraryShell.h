#pragma once
// What the library window needs of the program around it, given by the tray that owns the window: the
// library and its indexer as they are now (either may come later, when a folder is first chosen), the
// gallery's thumbnail cache, the folder picker, the preferences, the tray's popover and its secondary
// menu.
#include <QUrl>

#include <functional>

class IndexMachine;
class QMenu;
class ScreenLib;
class ThumbnailCache;

class LibraryShell {
public:
    virtual ~LibraryShell() = default;

    // None while no screenshot folder is known.
    virtual ScreenLib* screenLib() = 0;
    virtual IndexMachine* indexMachine() = 0;
    virtual ThumbnailCache& thumbnailCache() = 0;
    // Lets the user pick the screenshot folder; whenReady gets it once chosen (not on cancel).
    virtual void selectDefaultFolder(std::function<void(const QUrl&)> whenReady) = 0;
    virtual void openPreferences() = 0;
    // Shows the library popover under the tray icon (again).
    virtual void showLibraryPopover() = 0;
    // A new menu with the tray's secondary commands; the caller owns it.
    virtual QMenu* makeSecondaryMenu() = 0;
};
