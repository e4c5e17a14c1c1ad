/*
 * Puts the four panes into a stack under a tab bar and keeps the window exactly as tall as the
 * current one. Choosing a tab switches the stack and then calls fitToCurrentPane(), as does a
 * height change reported by the upload pane. The size travels from PaneStack's hints through the
 * frame's layout to the window's layout, which fixes the window to it.
 */
#include "preferences/PrefWindowController.h"

#include "core/Telemetry.h"
#include "platform/ActivationPolicy.h"
#include "preferences/PrefAdvancedViewController.h"
#include "preferences/PrefHost.h"
#include "preferences/PrefHotkeyViewController.h"
#include "preferences/PrefUploadViewController.h"
#include "preferences/PrefViewController.h"

#include <QCloseEvent>
#include <QFrame>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// As tall as the pane shown: a stacked widget is as tall as its tallest page.
class PaneStack : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;
    // The minimum size is included because a pane may ask for more than its own layout's hint. An
    // empty stack gives an invalid size.
    QSize sizeHint() const override {
        const QWidget* w = currentWidget();
        return w ? w->sizeHint().expandedTo(w->minimumSize()) : QSize();
    }
    QSize minimumSizeHint() const override {
        const QWidget* w = currentWidget();
        return w ? w->minimumSizeHint().expandedTo(w->minimumSize()) : QSize();
    }
};

} // namespace

PrefWindowController::PrefWindowController(const Needs& needs, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(needs.host) {
    setWindowTitle(tr("Glimra Settings"));
    setObjectName("Preferences");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    // The window takes the layout's size hint as its fixed size: the user can't resize it, and
    // activating the layout resizes it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // A tab bar over a stack of our own rather than a tab widget, which is as tall as its tallest pane.
    tabs_ = new QTabBar(this);
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    layout->addWidget(tabs_, 0, Qt::AlignHCenter);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    stack_ = new PaneStack(frame);
    // The stack's inner layout counts all pages, so it must not constrain the size; the hints of
    // PaneStack decide.
    stack_->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    frameLayout->addWidget(stack_);
    layout->addWidget(frame);
    general_ = new PrefViewController(needs.host);
    hotkeys_ = new PrefHotkeyViewController(needs.hotkeys, needs.hotkeyNames);
    upload_ = new PrefUploadViewController(needs.host);
    advanced_ = new PrefAdvancedViewController(needs.host, needs.installedOcrData);
    const std::pair<QWidget*, QString> panes[] = {{general_, tr("General")},
                                                  {hotkeys_, tr("Hotkeys")},
                                                  {upload_, tr("Upload")},
                                                  {advanced_, tr("Advanced")}};
    for (const auto& [pane, label] : panes) {
        // One width for all panes, so changing tabs alters only the height.
        pane->setFixedWidth(paneWidth);
        // Page and tab are added together because the tab's index is used directly as the page's
        // index. The stack also becomes the parent of the pane, which was made without one.
        stack_->addWidget(pane);
        tabs_->addTab(label);
    }
    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) {
        stack_->setCurrentIndex(i);
        fitToCurrentPane();
    });
    connect(upload_, &PrefUploadViewController::fittingHeightChanged, this, [this] {
        fitToCurrentPane();
        // Once the rows shown or hidden have settled.
        QTimer::singleShot(0, this, &PrefWindowController::fitToCurrentPane);
    });
    fitToCurrentPane();
}

void PrefWindowController::selectTab(const QString& name) {
    // Only the label is lowered, so name must be in lower case already: "up" finds Upload, "Up"
    // finds nothing and leaves the tab unchanged. Labels are compared as translated.
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->tabText(i).toLower().contains(name)) tabs_->setCurrentIndex(i);
}

QWidget* PrefWindowController::currentPane() const {
    return stack_->currentWidget();
}

void PrefWindowController::fitToCurrentPane() {
    // At once, not at the next layout pass: the caches of the layouts in between are dropped first.
    for (QWidget* w = stack_; w && w != this; w = w->parentWidget())
        if (QLayout* l = w->layout()) l->invalidate();
    layout()->invalidate();
    // With the fixed size constraint this resizes the window before the call returns.
    layout()->activate();
}

void PrefWindowController::closeEvent(QCloseEvent* event) {
    Telemetry::shared().preset("hidePrefs", {{"method", "close"}});
    QWidget* editor = host_.editorWindow();
    // The app drops to the accessory policy only if no editor is visible; an open editor keeps the
    // present one.
    if (!editor || !editor->isVisible()) ActivationPolicy::set(ActivationPolicy::Policy::Accessory);
    event->accept();
}
