#pragma once
// The library window: the content of the frameless popover that hangs from the tray icon. Top to bottom:
// the toolbar area (capture tools, more button), the search field, the middle area (the gallery grid, a
// spinner while the library loads, or a big message with icon, text, button and progress bar), the
// progress strip, and the status line with the layout menu, the size toggle and the settings button.
//
// It attaches itself to the library (connectLibrary), shows the newest libLimit records, rescans the
// folder after each load and every 1200 s, offers to index files that are not in the library yet, follows
// an indexing run, searches the recognised text, and sizes its popover from libPopoveerSize.
//
// Threads: everything runs on the GUI thread, except reloadGallery(), which may be called from any
// thread: a background caller copies the records itself and posts them to the GUI thread (it never waits
// for it). Searches run on a worker; each one carries a generation and only the newest request's result
// is shown.
//
// The work is split by job: LibViewController.cpp (building and lifecycle), LibViewControllerIndexing.cpp
// (rescans, the offer, indexing progress), LibViewControllerStatus.cpp (status line, message area,
// visibility), LibViewControllerSearch.cpp (search, layout, size, settings and more buttons),
// LibViewControllerGallery.cpp (what the grid shows and its selection).
#include "library/LibObject.h"
#include "library/LibraryFilters.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class CtrlButton;
class CtrlButtonHover;
class CtrlToolbar;
class GalleryCollectionView;
class GalleryDelegate;
class IndexMachine;
class LibraryHost;
class LibraryShell;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTimer;
class QToolButton;
class QuickLookWinController;
class ScreenLib;

class LibViewController : public QWidget {
    Q_OBJECT
public:
    // shell: the library, the indexer and the program around the window; host: the file actions and
    // capture tools (may be none, then those do nothing). Both outlive the window.
    explicit LibViewController(LibraryShell& shell, LibraryHost* host = nullptr, QWidget* parent = nullptr);
    ~LibViewController() override;

    // --- State --------------------------------------------------------------------------------------------
    GalleryDelegate* gallery = nullptr;
    // What the last load found; nothing in the window reads them.
    QList<FilterEntry> filterMonths;
    QList<FilterEntry> filterDomains;
    QList<FilterEntry> filterDrawings;
    QList<FilterEntry> filterTypes;
    QList<FilterEntry> filterApps;
    // The preview panel; made with the window and never replaced.
    QuickLookWinController* panelPreview = nullptr;
    // Indexing progress also shows in the big message.
    const bool blindIndexing = true;
    // The popover window that shows this controller; set by the tray.
    QPointer<QWidget> popover;
    QTimer* tmTooltip = nullptr;
    // The key filter on the popover's window, present while it is shown.
    QObject* keyMonitor = nullptr;
    QTimer* debounceUnselect = nullptr;
    std::function<void()> messageAction;
    bool isLoading = false;
    bool isBigMsgOn = false;

    // --- Parts of the window ------------------------------------------------------------------------------
    QWidget* stackHousing = nullptr;
    QFrame* boxToolbar = nullptr;
    QLineEdit* tbSearch = nullptr;
    QWidget* vSearchHolder = nullptr;
    QWidget* vGalleryHolder = nullptr;
    // The grid; made by the gallery.
    GalleryCollectionView* cvGallery = nullptr;
    CtrlToolbar* toolbarActions = nullptr;
    CtrlButtonHover* btnToolbarMore = nullptr;
    QFrame* boxTooltip = nullptr;
    QLabel* txTooltip = nullptr;
    QLabel* txTooltipHotkey = nullptr;
    QWidget* vSpinnerHolder = nullptr;
    QProgressBar* vSpinner = nullptr;
    QWidget* vProgressHolder = nullptr;
    QProgressBar* vProgressBar = nullptr;
    QProgressBar* vProgressInMsg = nullptr;
    QLabel* txProgressLabel = nullptr;
    QLabel* txProgressLeft = nullptr;
    CtrlButton* btnProgressAction = nullptr;
    QLabel* txStatus = nullptr;
    QLabel* imgMessageIcon = nullptr;
    QLabel* txMessageLabel = nullptr;
    CtrlButton* btnMessageAction = nullptr;
    QWidget* vMessageHolder = nullptr;
    QWidget* stackStatusIcons = nullptr;
    QComboBox* ddlLayout = nullptr;
    QToolButton* btnPopoverSize = nullptr;
    QToolButton* btnSettings = nullptr;

    // --- Lifecycle (LibViewController.cpp) ----------------------------------------------------------------
    // Ties the window to the current library: load handlers, the rescan timer, a load. Nothing without one.
    void connectLibrary();
    // The load-end handler (GUI thread).
    void libraryDidLoad();
    // Shows the newest libLimit records. Any thread; see the header's note on threads.
    void reloadGallery();
    // newest first; GUI thread.
    void setRecords(const QList<LibObject>& records);
    // The focused selected item: the gallery's last selected item while selected, else the greatest one.
    std::optional<int> focusedIndexPath() const;
    // One entry per item: the file of that gallery record, none when there is no such record.
    QList<std::optional<QUrl>> selectedURLs(const QList<int>& items) const;
    // A tile's context menu opens for the file of that name.
    void selectForContextMenu(const QString& fileName);
    // Sizes the popover as libPopoveerSize says.
    void fitPopoverSize();
    // The size fitPopoverSize() gives for that setting and the available height of the screen (none: -100
    // of room).
    static QSize popoverSize(bool small, std::optional<int> availableHeight);

    // --- Indexing (LibViewControllerIndexing.cpp) ---------------------------------------------------------
    void initIndex();
    void rescan();
    void indexStatusChanged(qint64 processed, qint64 total, const QString& eta, bool canceled);
    void offerPreexisting(qint64 n);
    void showIndexingPrep();
    void showIndexingProgress(qint64 processed, qint64 total, const QString& eta, bool canceled);
    void showIndexingStopping();

    // --- Status line and message area (LibViewControllerStatus.cpp) ---------------------------------------
    // With a text: shows it (hidden when empty); without: the library count or the selection.
    void updateStatus(const std::optional<QString>& text = std::nullopt);
    void showEmptyState();
    void updateMessageVisibility();
    // The progress button: stops a busy indexer, else starts indexing.
    void startOrStopIndexing();
    // Shows the big message; an empty button title hides the button and clears the action.
    void showBigMessage(const QString& icon, const QString& text, const QString& button,
                        std::function<void()> action);
    // Grouped decimal, no fraction ("12,345").
    static QString formatNumber(qint64 n);
    // The status text of one selected file: its capture time and size.
    static QString fileText(qint64 ts, qint64 bytes);

    // --- Search and view controls (LibViewControllerSearch.cpp) -------------------------------------------
    // Runs a search for the text (blanks only: the whole library again).
    void search(const QString& text);
    // The layout by the first letter of the menu item's title.
    void selectLayout(int index);
    void changePopoverSize(bool on);
    void clickSettings();
    void clickMore();
    // Whether a key press is typing meant for the search field.
    static bool isTyping(const QKeyEvent& event);

    // --- Keys, capture tools and file actions (filled by LibViewControllerKeys/Actions/Toolbar.cpp) -------
    void setupActionsToolbar();
    // True when the window used the key.
    bool keyDown(QKeyEvent* event);
    void perform(const QString& action, const QUrl& url, const QString& source, QWidget* sender);
    void revealInFinder(const QList<QUrl>& urls);
    void copyFiles(const QList<QUrl>& urls);
    // The preview panel: whom it belongs to, whether it shows, putting it away.
    void setPreviewCaller(QWidget* caller);
    bool previewShown() const;
    void hidePreview();
    // A click outside the window that lands on the preview or its curtain: it closes the preview, as a
    // click there does, and the window stays (true). The window is a popup, so such clicks come to it.
    bool takeClickOutside(const QPoint& global);

Q_SIGNALS:
    // After the grid got new records (GUI thread).
    void recordsShown(int count);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void viewDidLoad();
    void viewWillAppear();
    void viewDidAppear();
    void viewDidDisappear();
    void buildViews();
    void applyAppearance();
    void onLoadStart();
    // The records to show now: the newest libLimit of the library, newest first.
    QList<LibObject> newestRecords(ScreenLib& lib) const;
    ScreenLib* lib() const;
    IndexMachine* indexer() const;
    bool indexerBusy() const;
    void showSearchResults(const QList<LibObject>& results);
    // The grid (LibViewControllerGallery.cpp): its records, layout and selection.
    void showRecords(const QList<LibObject>& records);
    void relayoutGallery();
    void relayoutKeepingSelection();
    QList<int> selectedItems() const;

    LibraryShell& shell_;
    LibraryHost* host_ = nullptr;
    // One for the window, however often the library connects.
    QTimer* rescanTimer_ = nullptr;
    // The searches and filter counts still on workers; the window waits for them when it goes, since
    // they read the library, which goes after it.
    struct Workers;
    std::shared_ptr<Workers> workers_;
    void onWorker(std::function<void()> work);
    QPointer<ScreenLib> connectedLib_;
    // Each reload or search takes the next number; a result is shown only while its number is the newest.
    std::atomic<quint64> showGeneration_{0};
    std::unique_ptr<QMenu> moreMenu_;
    QPointer<QObject> keyMonitorTarget_;

    // --- File actions, keys and capture tools (LibViewControllerActions/Keys/Toolbar.cpp) -----------------
public:
    // The whole selection in the file manager, on the clipboard as files, in the Trash. source names the
    // trigger for telemetry ("contextMenu", "hotkey:Cmd+C", ...).
    void revealSelected(const QString& source);
    void copySelectedFiles(const QString& source);
    void deleteSelected(const QString& source);
    // The item to select once the focused item of k selected ones went and m items are left; none when
    // nothing is left.
    static std::optional<int> itemAfterDeletion(int focused, int k, int m);
    // A capture tool was clicked, by its title.
    void runToolbarAction(const QString& title);
    void showToolbarTooltip(const QString& title);
    void hideToolbarTooltip();
    // The tool's command key: the title lower-cased without "capture", trimmed.
    static QString toolbarActionKey(const QString& title);
    // The trigger text of a key press: "hotkey:" and the key's name with Shift and Command.
    static QString keySource(const QKeyEvent& event);
    // The file actions of a tile's context menu, for item, whose tile was right-clicked at globalPos; the
    // menu is up when this returns.
    QMenu* showContextMenu(int item, const QPoint& globalPos);
    QPointer<QMenu> contextMenu;

private:
    // The selected files, in selection order, without the items that have none.
    QList<QUrl> selectedFiles() const;
    // The popover goes (the actions that leave the library).
    void closePopover();
    // The preview panel, made on first use.
    QuickLookWinController& preview();
    // The grid's double-click and context menu run the file actions.
    void connectGalleryActions();
    // Where the tool under the pointer sits (its centre in window coordinates): the tooltip goes under it.
    int tooltipCenterX_ = -1;
};
