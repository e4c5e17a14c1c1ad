// The library window's strip of capture tools: its nine items, what a click runs, and the tooltip that
// names a tool and its global hotkey.
#include "library/LibViewController.h"

#include "library/LibraryHost.h"
#include "ui/CtrlToolbar.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace {

struct ToolItem {
    const char* name;
    const char* title;
    const char* image;
    const char* hotkey; // the global hotkey shown in the tooltip; none for ""
};

// The toolbar reports clicks by title: the titles key the commands and tooltips. The last one ends with a
// blank.
const ToolItem kTools[] = {
    {"show", "Show Glimra", "lib-tool-28-glimra", "reopen"},
    {"fullscreen", "Fullscreen Screenshot", "lib-tool-28-fullscreen", "fullscreen"},
    {"area", "Area Capture", "lib-tool-28-area", "area"},
    {"repeat", "Repeat Area Capture", "lib-tool-28-repeat", "repeatArea"},
    {"window", "Window Capture", "lib-tool-28-window", "anyWindow"},
    {"scrolling", "Scrolling Capture", "lib-tool-28-scrolldown", "scrolling"},
    {"scrollingup", "Scrolling Capture (Up)", "lib-tool-28-scrollup", ""},
    {"ocr", "Text/QR Recognition", "lib-tool-28-ocr", "ocr"},
    {"clipboard", "Load From Clipboard ", "lib-tool-28-clipboard", ""},
};

// Command key → what the host runs.
struct ToolCommand {
    const char* key;
    const char* command;
};
const ToolCommand kCommands[] = {
    {"show glimra", "show"},
    {"fullscreen screenshot", "fullscreen"},
    {"area", "interactive"},
    {"repeat area", "interactive-repeat"},
    {"window", "interactive-window"},
    {"scrolling", "scrolling"},
    {"scrolling  (up)", "scrolling-up"},
    {"text/qr recognition", "ocr"},
    {"load from clipboard", "clipboard"},
};

} // namespace

QString LibViewController::toolbarActionKey(const QString& title) {
    return title.toLower().remove(QStringLiteral("capture")).trimmed();
}

void LibViewController::setupActionsToolbar() {
    connectGalleryActions();
    if (!toolbarActions) return;
    toolbarActions->itemWidth = 32;
    toolbarActions->itemHeight = 32;
    toolbarActions->isHoverStyle = true;
    toolbarActions->selectable = false;
    QList<CtrlToolbar::Tool> tools;
    for (const ToolItem& t : kTools)
        tools.append({QString::fromLatin1(t.name), QString::fromLatin1(t.title), QString::fromLatin1(t.image)});
    toolbarActions->rebuildMoreMenu(tools);
    toolbarActions->callback = [this](QObject* sender, const QString& title) {
        // An overflow item's title has lost its parenthesised word ("Scrolling Capture (Up)" reads
        // "Scrolling Capture"): its place in the menu names the tool.
        if (auto* item = qobject_cast<QAction*>(sender)) {
            const int at = int(toolbarActions->backupMenu->actions().indexOf(item));
            if (at >= 0 && at < int(std::size(kTools))) {
                runToolbarAction(QString::fromLatin1(kTools[at].title));
                return;
            }
        }
        runToolbarAction(title);
    };
    if (!tmTooltip) {
        tmTooltip = new QTimer(this);
        tmTooltip->setSingleShot(true);
    }
    toolbarActions->tooltipCallback = [this](const QString& title, int centerX) {
        tooltipCenterX_ = centerX;
        tmTooltip->stop();
        tmTooltip->disconnect();
        if (boxTooltip && boxTooltip->isVisible()) {
            showToolbarTooltip(title);
            return;
        }
        connect(tmTooltip, &QTimer::timeout, this, [this, title] { showToolbarTooltip(title); });
        tmTooltip->start(30);
    };
    toolbarActions->tooltipCallbackHide = [this] { hideToolbarTooltip(); };
    // The tooltip's box is dark in either look: light text on it.
    if (txTooltip) txTooltip->setStyleSheet(QStringLiteral("color: #f2f2f2;"));
    if (txTooltipHotkey) txTooltipHotkey->setStyleSheet(QStringLiteral("color: #a8acb2;"));
    if (boxTooltip) boxTooltip->hide();
}

void LibViewController::runToolbarAction(const QString& title) {
    const QString key = toolbarActionKey(title);
    for (const ToolCommand& c : kCommands) {
        if (key != QLatin1String(c.key)) continue;
        closePopover();
        if (!host_) return;
        const QString command = QString::fromLatin1(c.command);
        if (command == QLatin1String("fullscreen")) {
            // The popover leaves the screen before the screen is taken.
            QPointer<LibViewController> self(this);
            QTimer::singleShot(20, this, [self, command] {
                if (self && self->host_) self->host_->runCapture(command, QStringLiteral("menu"));
            });
        } else {
            host_->runCapture(command, QStringLiteral("menu"));
        }
        return;
    }
}

void LibViewController::showToolbarTooltip(const QString& title) {
    QString hotkey;
    for (const ToolItem& t : kTools)
        if (title == QLatin1String(t.title) && *t.hotkey && host_)
            hotkey = host_->shortcutText(QString::fromLatin1(t.hotkey));
    if (txTooltip) txTooltip->setText(title);
    if (txTooltipHotkey) {
        txTooltipHotkey->setText(hotkey);
        txTooltipHotkey->setVisible(!hotkey.isEmpty());
    }
    if (!boxTooltip) return;
    // Under the strip, centred on the tool, inside the window.
    boxTooltip->adjustSize();
    const QWidget* strip = boxToolbar ? static_cast<QWidget*>(boxToolbar) : toolbarActions;
    const int top = strip ? strip->mapTo(this, QPoint(0, strip->height())).y() + 4 : 0;
    const int centre = tooltipCenterX_ >= 0 ? mapFrom(window(), QPoint(tooltipCenterX_, 0)).x() : width() / 2;
    const int x = std::clamp(centre - boxTooltip->width() / 2, 4, std::max(4, width() - boxTooltip->width() - 4));
    boxTooltip->move(x, top);
    boxTooltip->raise();
    boxTooltip->show();
}

void LibViewController::hideToolbarTooltip() {
    if (tmTooltip) tmTooltip->stop();
    if (boxTooltip) boxTooltip->hide();
}
