// The library window: building it, showing and hiding it, attaching it to the library, filling the grid,
// sizing the popover and the selection operations.
#include "library/LibViewController.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "library/GalleryDelegate.h"
#include "library/IndexMachine.h"
#include "library/LibImages.h"
#include "library/LibraryShell.h"
#include "library/ScreenLib.h"
#include "platform/Appearance.h"
#include "platform/Dispatch.h"
#include "ui/CtrlButton.h"
#include "ui/CtrlButtonHover.h"
#include "ui/CtrlToolbar.h"
#include "ui/ImageResource.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <condition_variable>
#include <mutex>

namespace {

// Hands every key press of the popover's window to the controller first; what it uses goes no further.
class KeyMonitor : public QObject {
public:
    KeyMonitor(LibViewController& owner, QObject* parent) : QObject(parent), owner_(owner) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The type test comes first: it makes the cast valid and keeps other events away from
        // keyDown.
        if (event->type() == QEvent::KeyPress && owner_.keyDown(static_cast<QKeyEvent*>(event))) return true;
        return QObject::eventFilter(watched, event);
    }

private:
    LibViewController& owner_;
};

QColor rgb(double r, double g, double b, double a = 1.0) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// The rule is bound to the widget's object name ("#boxToolbar { ... }"), so its children do not
// take on the fill. The name must therefore be set before the call. The fill keeps its alpha,
// while the border is written without one.
void setFill(QWidget* w, const QColor& fill, const std::optional<QColor>& border = std::nullopt) {
    QString css = QStringLiteral("background-color: %1;").arg(fill.name(QColor::HexArgb));
    if (border) css += QStringLiteral(" border: 1px solid %1; border-radius: 6px;").arg(border->name());
    w->setStyleSheet(QStringLiteral("#%1 { %2 }").arg(w->objectName(), css));
}

QLabel* label(const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

} // namespace

// Counts the jobs still running for the window. Each job holds its own shared_ptr to this, so the
// lock and the condition still exist while a worker finishes its last steps, even if the
// destructor has already seen the count reach 0 and gone on.
struct LibViewController::Workers {
    std::mutex lock;
    std::condition_variable done;
    int running = 0;
};

// The order matters: buildViews asks ImageResource for icons that registerAll provides, and
// viewDidLoad works on the widgets that buildViews makes.
LibViewController::LibViewController(LibraryShell& shell, LibraryHost* host, QWidget* parent)
    : QWidget(parent), shell_(shell), host_(host), workers_(std::make_shared<Workers>()) {
    LibImages::registerAll();
    buildViews();
    viewDidLoad();
}

// Waits for every job started through onWorker. The wait blocks the thread that destroys the
// window, so a job must never wait for the GUI thread itself: each would then wait for the other.
LibViewController::~LibViewController() {
    std::unique_lock lock(workers_->lock);
    workers_->done.wait(lock, [this] { return workers_->running == 0; });
}

// The count goes up before the job is queued, so a destructor that runs before the job has begun
// still waits for it.
void LibViewController::onWorker(std::function<void()> work) {
    {
        std::lock_guard lock(workers_->lock);
        ++workers_->running;
    }
    Dispatch::background(
        [workers = workers_, work = std::move(work)] {
            work();
            std::lock_guard lock(workers->lock);
            if (--workers->running == 0) workers->done.notify_all();
        },
        Dispatch::Priority::UserInitiated);
}

// Asked of the shell each time instead of being kept, since the library can be replaced. It may be
// null, so callers test it.
ScreenLib* LibViewController::lib() const {
    return shell_.screenLib();
}

IndexMachine* LibViewController::indexer() const {
    return shell_.indexMachine();
}

// Without an indexer nothing is busy. The two flags are read without the indexer's state lock, so
// the answer is a snapshot; scan() and indexQueue() make their own test under that lock.
bool LibViewController::indexerBusy() const {
    const IndexMachine* ix = indexer();
    return ix && (ix->indexInProgress() || ix->scanInProgress());
}

// --- Building ---------------------------------------------------------------------------------------------

void LibViewController::buildViews() {
    // The object names set in this method are more than labels: setFill builds its selectors from
    // them and applyAppearance looks up "progressBox" by name, so a rename has to be made in both
    // places.
    setObjectName("libRoot");
    // The same size as popoverSize gives for the small window. viewWillAppear compares the width
    // with this 380 to see whether the larger size still has to be applied.
    setFixedSize(380, 580);
    setAutoFillBackground(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    stackHousing = this;

    boxToolbar = new QFrame(this);
    boxToolbar->setObjectName("boxToolbar");
    boxToolbar->setFixedHeight(44);
    auto* toolbarRow = new QHBoxLayout(boxToolbar);
    toolbarRow->setContentsMargins(8, 4, 6, 4);
    toolbarRow->setSpacing(4);
    toolbarActions = new CtrlToolbar(boxToolbar);
    toolbarActions->isHoverStyle = true;
    toolbarActions->selectable = false;
    toolbarRow->addWidget(toolbarActions, 1);
    btnToolbarMore = new CtrlButtonHover(boxToolbar);
    btnToolbarMore->setObjectName("btnToolbarMore");
    btnToolbarMore->setFixedSize(28, 28);
    btnToolbarMore->setToolTip("More");
    toolbarRow->addWidget(btnToolbarMore);
    root->addWidget(boxToolbar);

    vSearchHolder = new QWidget(this);
    auto* searchRow = new QHBoxLayout(vSearchHolder);
    searchRow->setContentsMargins(10, 8, 10, 4);
    tbSearch = new QLineEdit(vSearchHolder);
    tbSearch->setObjectName("tbSearch");
    tbSearch->setPlaceholderText("Search");
    tbSearch->setClearButtonEnabled(true);
    searchRow->addWidget(tbSearch);
    root->addWidget(vSearchHolder);

    vGalleryHolder = new QWidget(this);
    auto* middle = new QGridLayout(vGalleryHolder);
    middle->setContentsMargins(0, 0, 0, 0);
    gallery = new GalleryDelegate(vGalleryHolder, &shell_.thumbnailCache());
    cvGallery = gallery->collection();
    cvGallery->setObjectName("cvGallery");
    // The grid, the spinner and the message all go into cell (0, 0), so they lie on top of one
    // another and share the same area.
    middle->addWidget(cvGallery, 0, 0);
    connect(gallery, &GalleryDelegate::selectionChanged, this, [this] { updateStatus(std::nullopt); });
    gallery->setContextMenuSelector([this](const QString& fileName) { selectForContextMenu(fileName); });

    vSpinnerHolder = new QWidget(vGalleryHolder);
    auto* spinnerBox = new QVBoxLayout(vSpinnerHolder);
    vSpinner = new QProgressBar(vSpinnerHolder);
    vSpinner->setTextVisible(false);
    vSpinner->setFixedSize(120, 6);
    spinnerBox->addWidget(vSpinner, 0, Qt::AlignCenter);
    middle->addWidget(vSpinnerHolder, 0, 0);

    vMessageHolder = new QWidget(vGalleryHolder);
    auto* message = new QVBoxLayout(vMessageHolder);
    message->setContentsMargins(24, 12, 24, 12);
    message->setSpacing(10);
    message->addStretch(1);
    imgMessageIcon = label("imgMessageIcon", vMessageHolder);
    imgMessageIcon->setFixedSize(96, 96);
    // The message icons are drawn at 148 points and scaled down to the 96 of this label.
    imgMessageIcon->setScaledContents(true);
    message->addWidget(imgMessageIcon, 0, Qt::AlignHCenter);
    txMessageLabel = label("txMessageLabel", vMessageHolder);
    txMessageLabel->setAlignment(Qt::AlignCenter);
    txMessageLabel->setWordWrap(true);
    message->addWidget(txMessageLabel);
    vProgressInMsg = new QProgressBar(vMessageHolder);
    vProgressInMsg->setObjectName("vProgressInMsg");
    vProgressInMsg->setRange(0, 100);
    vProgressInMsg->setTextVisible(false);
    vProgressInMsg->setFixedSize(200, 6);
    message->addWidget(vProgressInMsg, 0, Qt::AlignHCenter);
    btnMessageAction = new CtrlButton(vMessageHolder);
    btnMessageAction->setObjectName("btnMessageAction");
    btnMessageAction->setMinimumWidth(140);
    message->addWidget(btnMessageAction, 0, Qt::AlignHCenter);
    message->addStretch(1);
    middle->addWidget(vMessageHolder, 0, 0);
    // The only row with a stretch factor: it takes the height the other rows leave and grows with
    // the popover.
    root->addWidget(vGalleryHolder, 1);

    vProgressHolder = new QWidget(this);
    auto* strip = new QVBoxLayout(vProgressHolder);
    strip->setContentsMargins(8, 4, 8, 4);
    auto* stripBox = new QFrame(vProgressHolder);
    stripBox->setObjectName("progressBox");
    strip->addWidget(stripBox);
    auto* stripGrid = new QGridLayout(stripBox);
    stripGrid->setContentsMargins(10, 6, 8, 6);
    stripGrid->setHorizontalSpacing(8);
    txProgressLabel = label("txProgressLabel", stripBox);
    txProgressLabel->setWordWrap(true);
    stripGrid->addWidget(txProgressLabel, 0, 0);
    txProgressLeft = label("txProgressLeft", stripBox);
    stripGrid->addWidget(txProgressLeft, 0, 1);
    btnProgressAction = new CtrlButton(stripBox);
    btnProgressAction->setObjectName("btnProgressAction");
    stripGrid->addWidget(btnProgressAction, 0, 2);
    vProgressBar = new QProgressBar(stripBox);
    vProgressBar->setObjectName("vProgressBar");
    vProgressBar->setRange(0, 100);
    vProgressBar->setTextVisible(false);
    vProgressBar->setFixedHeight(6);
    stripGrid->addWidget(vProgressBar, 1, 0, 1, 3);
    // The label takes the spare width; the time left and the button stay as wide as they need, and
    // the bar below spans all three columns.
    stripGrid->setColumnStretch(0, 1);
    root->addWidget(vProgressHolder);

    auto* statusRow = new QWidget(this);
    auto* status = new QHBoxLayout(statusRow);
    status->setContentsMargins(10, 4, 8, 6);
    status->setSpacing(4);
    txStatus = label("txStatus", statusRow);
    // With no minimum width and an ignored size hint, a long status text is cut short instead of
    // pushing the controls on its right out of the row.
    txStatus->setMinimumWidth(0);
    QSizePolicy statusPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The controls right of it keep their place while it is hidden.
    statusPolicy.setRetainSizeWhenHidden(true);
    txStatus->setSizePolicy(statusPolicy);
    status->addWidget(txStatus, 1);
    stackStatusIcons = new QWidget(statusRow);
    auto* icons = new QHBoxLayout(stackStatusIcons);
    icons->setContentsMargins(0, 0, 0, 0);
    status->addWidget(stackStatusIcons);
    ddlLayout = new QComboBox(statusRow);
    ddlLayout->setObjectName("ddlLayout");
    // The order is fixed by use: viewWillAppear selects these entries by index, 0 to 3, and
    // selectLayout is given the index of the chosen one.
    ddlLayout->addItems({"Filenames", "Squares", "Medium", "Large"});
    ddlLayout->setToolTip("Layout");
    status->addWidget(ddlLayout);
    btnPopoverSize = new QToolButton(statusRow);
    btnPopoverSize->setObjectName("btnPopoverSize");
    btnPopoverSize->setCheckable(true);
    btnPopoverSize->setAutoRaise(true);
    btnPopoverSize->setIcon(QIcon(ImageResource::named("lib-20-size")));
    btnPopoverSize->setToolTip("Larger window");
    status->addWidget(btnPopoverSize);
    btnSettings = new QToolButton(statusRow);
    btnSettings->setObjectName("btnSettings");
    btnSettings->setAutoRaise(true);
    btnSettings->setIcon(QIcon(ImageResource::named("lib-20-settings")));
    btnSettings->setToolTip("Settings");
    status->addWidget(btnSettings);
    root->addWidget(statusRow);

    // A child of the window but in none of its layouts, so showing it over the other widgets moves
    // nothing.
    boxTooltip = new QFrame(this);
    boxTooltip->setObjectName("boxTooltip");
    auto* tip = new QHBoxLayout(boxTooltip);
    tip->setContentsMargins(8, 4, 8, 4);
    txTooltip = label("txTooltip", boxTooltip);
    txTooltipHotkey = label("txTooltipHotkey", boxTooltip);
    tip->addWidget(txTooltip);
    tip->addWidget(txTooltipHotkey);
    boxTooltip->hide();
    tmTooltip = new QTimer(this);
    tmTooltip->setSingleShot(true);

    // Starting a single-shot timer again restarts its wait, so a burst of starts less than 40 ms
    // apart ends in one timeout.
    debounceUnselect = new QTimer(this);
    debounceUnselect->setSingleShot(true);
    debounceUnselect->setInterval(40);

    // textEdited is not sent when code calls setText, so the field can be changed from code
    // without starting a search.
    connect(tbSearch, &QLineEdit::textEdited, this, [this](const QString& text) { search(text); });
    connect(btnProgressAction, &QPushButton::clicked, this, [this] { startOrStopIndexing(); });
    // The action is looked up at the click, so the button does what was set last, and nothing
    // while none is set.
    connect(btnMessageAction, &QPushButton::clicked, this, [this] {
        if (messageAction) messageAction();
    });
    // activated reports the user's choice only, so setCurrentIndex in viewWillAppear does not come
    // back here. The same goes for clicked on the size button below, which setChecked does not
    // send.
    connect(ddlLayout, &QComboBox::activated, this, [this](int index) { selectLayout(index); });
    connect(btnPopoverSize, &QToolButton::clicked, this, [this](bool on) { changePopoverSize(on); });
    connect(btnSettings, &QToolButton::clicked, this, [this] { clickSettings(); });
    // Reacts when the mouse button goes down, without waiting for its release.
    connect(btnToolbarMore, &QAbstractButton::pressed, this, [this] { clickMore(); });
}

// --- Lifecycle --------------------------------------------------------------------------------------------

void LibViewController::viewDidLoad() {
    vProgressHolder->hide();
    setupActionsToolbar();
    updateStatus(QString());
    btnToolbarMore->normalImage = ImageResource::named("lib-tool-28-more");
    btnToolbarMore->hoverImage = ImageResource::named("lib-tool-28-more-hl");
    btnToolbarMore->setImage(btnToolbarMore->normalImage);
    moreMenu_.reset(shell_.makeSecondaryMenu());
    tbSearch->addAction(QIcon(ImageResource::named("20-searchbar-lens")), QLineEdit::LeadingPosition);
    // With a library the window connects to it and has it load. Without one, a missing folder is
    // shown as the empty state. With a folder but no library neither branch runs, and the grid
    // stays unfilled until connectLibrary is called with a library in place.
    if (lib()) {
        connectLibrary();
    } else if (!Settings::shared().defaultFolderURL()) {
        updateStatus(std::nullopt);
        showEmptyState();
    }
    updateMessageVisibility();
}

// Colours, size and layout choice are settled before the base class handles the event; the key
// filter and the focus follow after it.
void LibViewController::showEvent(QShowEvent* event) {
    viewWillAppear();
    QWidget::showEvent(event);
    viewDidAppear();
}

void LibViewController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    viewDidDisappear();
}

void LibViewController::applyAppearance() {
    // Read again before each showing, so a switch between light and dark made while the window was
    // hidden is picked up. The toolbar and the tooltip get a dark fill in both cases.
    const bool dark = Appearance::isDark(vProgressHolder);
    // buildViews keeps this frame only in a local variable, hence the lookup by name.
    if (auto* box = vProgressHolder->findChild<QFrame*>("progressBox"))
        setFill(box, dark ? rgb(0.2, 0.24, 0.3) : rgb(0.9, 0.95, 0.98),
                dark ? rgb(0.25, 0.28, 0.31) : rgb(0.82, 0.86, 0.88));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, dark ? rgb(0.19, 0.2, 0.2) : rgb(0.98, 0.98, 0.98));
    setPalette(pal);
    setFill(boxToolbar, dark ? rgb(0.15, 0.16, 0.16) : rgb(0.16, 0.16, 0.17));
    // An alpha of 13 out of 255 is about 5 percent: a light veil on dark, a dark one on light.
    const QColor pressed = dark ? QColor(255, 255, 255, 13) : QColor(0, 0, 0, 13);
    btnProgressAction->backgroundColorPressed = pressed;
    btnMessageAction->backgroundColorPressed = pressed;
    btnProgressAction->updateLook();
    btnMessageAction->updateLook();
    setFill(boxTooltip, dark ? rgb(0.12, 0.13, 0.13) : rgb(0.22, 0.23, 0.24));
}

void LibViewController::viewWillAppear() {
    applyAppearance();
    tmTooltip->stop();
    boxTooltip->hide();
    const bool small = Settings::shared().libPopoveerSize() == Choice::LibPopoveerSize::Small;
    // A width of 380 with the larger size in the settings means that size has not been applied
    // yet, as at the first showing. Once it has been, the width differs and showing the window
    // does not fit it again.
    if (width() == 380 && !small) fitPopoverSize();
    btnPopoverSize->setChecked(!small);
    switch (Settings::shared().libLayout()) {
    case Choice::LibLayout::List: ddlLayout->setCurrentIndex(0); break;
    case Choice::LibLayout::Square80: ddlLayout->setCurrentIndex(1); break;
    case Choice::LibLayout::Large: ddlLayout->setCurrentIndex(3); break;
    // Any layout without a case of its own selects "Medium".
    default: ddlLayout->setCurrentIndex(2); break;
    }
}

void LibViewController::viewDidAppear() {
    setPreviewCaller(window());
    // A second showing without a hide in between keeps the filter it has; another one would offer
    // each unused key to the controller twice.
    if (!keyMonitor) {
        // The window's own handle sees every key press before the focused widget does.
        QObject* target = window()->windowHandle() ? static_cast<QObject*>(window()->windowHandle()) : window();
        keyMonitor = new KeyMonitor(*this, this);
        target->installEventFilter(keyMonitor);
        // Remembered so that hiding takes the filter off the very object it was put on, even if
        // the widget sits in another window by then.
        keyMonitorTarget_ = target;
    }
    tbSearch->setFocus(Qt::PopupFocusReason);
}

void LibViewController::viewDidDisappear() {
    Telemetry::shared().event("lib:hide", {});
    tmTooltip->stop();
    boxTooltip->hide();
    hidePreview();
    if (keyMonitor) {
        if (keyMonitorTarget_) keyMonitorTarget_->removeEventFilter(keyMonitor);
        delete keyMonitor;
        // Cleared so that the next viewDidAppear installs a new filter.
        keyMonitor = nullptr;
    }
}

// --- The library ------------------------------------------------------------------------------------------

void LibViewController::connectLibrary() {
    ScreenLib* l = lib();
    if (!l) return;
    // Connecting again to the same library adds nothing, since doubled connections would run each
    // handler twice. For another library the old one's signals are cut first, so its loads no
    // longer reach this window.
    if (connectedLib_ != l) {
        if (connectedLib_) disconnect(connectedLib_, nullptr, this, nullptr);
        connect(l, &ScreenLib::loadStarted, this, [this] { onLoadStart(); });
        connect(l, &ScreenLib::loadFinished, this, [this] { libraryDidLoad(); });
        connectedLib_ = l;
    }
    if (!rescanTimer_) {
        // One timer for the window, however often the library connects.
        rescanTimer_ = new QTimer(this);
        // In milliseconds: 1200 seconds, or 20 minutes.
        rescanTimer_->setInterval(1200 * 1000);
        connect(rescanTimer_, &QTimer::timeout, this, [this] {
            // Asked at each timeout, so switching the library off ends the rescans while the timer
            // simply runs on.
            if (Settings::shared().libEnabled()) rescan();
        });
        rescanTimer_->start();
    }
    // A library that was loaded before the window connected has already sent its loadFinished, so
    // the window fills itself directly. load() comes after the connections, so its signals reach
    // the handlers above.
    if (l->loaded()) libraryDidLoad();
    l->load();
}

void LibViewController::onLoadStart() {
    isLoading = true;
    // A big message from before the load must not stay up while records are being read.
    isBigMsgOn = false;
    updateMessageVisibility();
    // libraryDidLoad reads this probe by the same name for its telemetry, so the two strings must
    // match.
    timerStart("lib:load");
}

void LibViewController::libraryDidLoad() {
    // Runs on loadFinished and straight from connectLibrary. The gallery is filled first from the
    // records at hand, the filter lists follow from a worker, and the rescan then looks for what
    // has changed in the folder.
    ScreenLib* l = lib();
    if (!l) return;
    qint64 count = 0;
    {
        // The inner scope lets the lock go as soon as the count is taken, before the gallery reads
        // the library.
        const auto lock = l->lockRecords();
        count = l->recordsLocked().size();
    }
    Telemetry::shared().event("lib:load", {{"timer", timerText("lib:load")}, {"count", count}});
    isLoading = false;
    reloadGallery();
    // The filter lists take a pass over every record: on a worker, handed back to the GUI thread.
    QPointer<LibViewController> self(this);
    onWorker([self, l] {
        LibraryFilters f = l->calcFilters();
        // The worker never touches the window; it passes the lists on. self is tested on the GUI
        // thread, where the window is also destroyed, so the window cannot vanish between the test
        // and the assignments.
        Dispatch::main([self, f = std::move(f)] {
            if (!self) return;
            self->filterMonths = f.months;
            self->filterDrawings = f.drawings;
            self->filterDomains = f.domains;
            self->filterTypes = f.types;
            self->filterApps = f.apps;
        });
    });
    rescan();
}

// Called on the GUI thread and on workers alike, so it must stay clear of widgets and of the
// window's own state.
QList<LibObject> LibViewController::newestRecords(ScreenLib& l) const {
    return l.convertToLibObjects(l.latestRecords());
}

void LibViewController::reloadGallery() {
    ScreenLib* l = lib();
    if (!l) return;
    // Each reload takes the next number, and a worker's list is shown only if its number is still
    // the latest. If a worker took 7 and another reload took 8 before the list arrived, the list
    // of 7 is dropped, so older records do not replace newer ones.
    const quint64 generation = ++showGeneration_;
    if (Dispatch::isMainThread()) {
        setRecords(newestRecords(*l));
        return;
    }
    // A worker copies the records itself and hands them over; it never waits for the GUI thread, which
    // may be waiting for it.
    QList<LibObject> records = newestRecords(*l);
    // The window is the receiver, so a call still pending when it is destroyed is dropped.
    QMetaObject::invokeMethod(
        this,
        [this, generation, records = std::move(records)] {
            if (generation == showGeneration_) setRecords(records);
        },
        Qt::QueuedConnection);
}

// For the GUI thread only: reloadGallery calls it there directly or through the event queue. The
// signal goes out last, after the grid and the empty state have been brought up to date.
void LibViewController::setRecords(const QList<LibObject>& records) {
    showRecords(records);
    showEmptyState();
    Q_EMIT recordsShown(int(records.size()));
}

// --- Popover size -----------------------------------------------------------------------------------------

QSize LibViewController::popoverSize(bool small, std::optional<int> availableHeight) {
    if (small) return {380, 580};
    // The larger window leaves 100 of the screen's height free but is never lower than 580: a
    // height of 1000 gives 560 by 900, and 600 would leave 500, so it gives 560 by 580. With no
    // screen known the -100 loses to the minimum as well.
    const int room = availableHeight ? *availableHeight - 100 : -100;
    return {560, std::max(room, 580)};
}

void LibViewController::fitPopoverSize() {
    // The screen of the popover; none for a window in no popover that is not on screen.
    const QWidget* win = popover ? popover.data() : (isVisible() ? window() : nullptr);
    // Without a screen the height stays unknown, and popoverSize falls back to its minimum for the
    // larger window.
    const QScreen* screen = win ? win->screen() : nullptr;
    const std::optional<int> available =
        screen ? std::optional<int>(screen->availableGeometry().height()) : std::nullopt;
    const QSize size =
        popoverSize(Settings::shared().libPopoveerSize() == Choice::LibPopoveerSize::Small, available);
    setFixedSize(size);
    if (popover) {
        // The popover fits itself to its content, so this has to follow setFixedSize and come
        // before its frame is measured.
        popover->adjustSize();
        // A wider window stays on its screen.
        if (screen) {
            const QRect room = screen->availableGeometry();
            QRect g = popover->frameGeometry();
            // Right is corrected before left and bottom before top, so for a popover larger than
            // the screen the later move wins and its top left corner stays in view.
            if (g.right() > room.right()) g.moveRight(room.right());
            if (g.left() < room.left()) g.moveLeft(room.left());
            if (g.bottom() > room.bottom()) g.moveBottom(room.bottom());
            if (g.top() < room.top()) g.moveTop(room.top());
            popover->move(g.topLeft());
        }
    }
    // The grid is laid out again a moment later, from the event loop, when the new size has had
    // time to reach the layouts. The call is bound to the window and is dropped if the window goes
    // first.
    QTimer::singleShot(10, this, [this] { relayoutGallery(); });
}
