#pragma once
// The library and indexer the library window reaches, as the tray hands them in, with a count of what
// the window asked of the program around it.
#include "library/IndexMachine.h"
#include "library/LibraryShell.h"
#include "library/ScreenLib.h"
#include "library/ThumbnailCache.h"

#include <QMenu>

#include <memory>

class LibraryShellStandIn : public LibraryShell {
public:
    ScreenLib* screenLib() override { return lib.get(); }
    IndexMachine* indexMachine() override { return indexer.get(); }
    ThumbnailCache& thumbnailCache() override { return thumbnails; }
    void selectDefaultFolder(std::function<void(const QUrl&)>) override { ++folderPicks; }
    void openPreferences() override { ++preferences; }
    void showLibraryPopover() override {}
    QMenu* makeSecondaryMenu() override { return new QMenu(); }

    std::unique_ptr<ScreenLib> lib;
    std::unique_ptr<IndexMachine> indexer;
    ThumbnailCache thumbnails;
    int folderPicks = 0;
    int preferences = 0;
};
