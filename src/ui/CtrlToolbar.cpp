/*
 * Lays tool buttons out in a row and moves those that do not fit into a menu behind a "more"
 * button. rebuildMoreMenu() gives each tool a button and a menu action at the same index, and
 * layoutButtons(), run again on each resize, shows exactly one of the two. Button clicks and menu
 * choices end in the same callback. When a checked tool is hidden, the "more" button shows the
 * check and the tool's icon for it.
 */
#include "ui/CtrlToolbar.h"

#include "core/Str.h"
#include "ui/CtrlButton.h"
#include "ui/CtrlButtonHover.h"
#include "ui/ImageResource.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>

namespace {

// Matches a key in parentheses with the space before it: "Text (Ctrl+T)" becomes "Text".
// Parentheses with a space inside do not match and stay in the title.
const QString keySuffix = QStringLiteral(" ?\\([^ ]+\\)");

QIcon iconOf(QAbstractButton* b) {
    if (auto* c = qobject_cast<CtrlButton*>(b)) return c->imageMain;
    if (auto* h = qobject_cast<CtrlButtonHover*>(b)) return QIcon(h->normalImage);
    return b->icon();
}

} // namespace

CtrlToolbar::CtrlToolbar(QWidget* parent) : QWidget(parent) {
    backupMenu = new QMenu(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMouseTracking(true);
}

CtrlToolbar::~CtrlToolbar() = default;

QString CtrlToolbar::plainTitle(const QString& title) {
    QString t = title;
    t.remove(QRegularExpression(keySuffix, QRegularExpression::CaseInsensitiveOption));
    return t;
}

QAbstractButton* CtrlToolbar::makeButton(const QString& image, const QString& title) {
    QAbstractButton* button = nullptr;
    if (isHoverStyle) {
        auto* b = new CtrlButtonHover(this);
        b->normalImage = ImageResource::named(image);
        b->hoverImage = ImageResource::named(image + QStringLiteral("-hl"));
        b->setImage(b->normalImage);
        button = b;
    } else {
        auto* b = new CtrlButton(this);
        b->backgroundColor = QColor(Qt::transparent);
        b->backgroundColorHover = DynColor::grey(0.06);
        b->backgroundColorPressed = DynColor::grey(0.1);
        b->backgroundColorSelected = DynColor::grey(0.1);
        b->cornerRadius = 6;
        b->setImage(QIcon(ImageResource::named(image)));
        b->setIconSize(QSize(20, 20));
        button = b;
    }
    button->setFocusPolicy(Qt::NoFocus);
    // Pointer moves over a button reach the button, not the strip: the strip watches them for its
    // tooltip reports.
    button->setMouseTracking(true);
    button->installEventFilter(this);
    button->setCheckable(selectable);
    button->setText(title);
    // The full title is kept as a property because an icon-only button loses its text below.
    // Clicks, select() and the tooltip reports all read it from here.
    button->setProperty("toolTitle", title);
    if (auto* c = qobject_cast<CtrlButton*>(button)) c->setText(QString()); // icon only; title kept below
    button->setAccessibleName(title);
    button->setGeometry(int(std::lround(totalWidth)), int(std::lround((height() - itemHeight) / 2)),
                        int(itemWidth), int(itemHeight));
    connect(button, &QAbstractButton::clicked, this, [this, button] { theClick(button); });
    button->show();
    // totalWidth is the x of the next button, so the order of calls is the order in the row.
    totalWidth += itemWidth + padding;
    return button;
}

void CtrlToolbar::rebuildMoreMenu(const QList<Tool>& tools) {
    for (const Tool& tool : tools) {
        QAbstractButton* b = makeButton(tool.image, tool.title);
        tools_.append(b);

        // For "Text (Ctrl+T)" the key is "ctrl+t"; the prefix becomes the Control modifier and "T"
        // remains. A title without a key gives an empty string and no shortcut.
        QString key =
            Str::firstGroup(QStringLiteral("\\(([^ ]+)\\)"), tool.title).value_or(QString()).toLower();
        Qt::KeyboardModifiers mods;
        // Command keys read "Ctrl+A" on this desktop; "⌘A" is taken too.
        if (key.startsWith(QStringLiteral("ctrl+"))) {
            mods |= Qt::ControlModifier;
            key.remove(0, 5);
        } else if (key.contains(QChar(0x2318))) {
            mods |= Qt::ControlModifier;
            key.remove(QChar(0x2318));
        }
        auto* item = new QAction(QIcon(ImageResource::named(tool.image)), plainTitle(tool.title), backupMenu);
        if (!key.isEmpty()) {
            const QKeySequence base(key.toUpper());
            // Only a text that parses as a single key press becomes a shortcut.
            if (base.count() == 1) item->setShortcut(QKeySequence(QKeyCombination(mods, base[0].key())));
        }
        item->setShortcutVisibleInContextMenu(true);
        // Hidden until layoutButtons() hides the matching button.
        item->setVisible(false);
        connect(item, &QAction::triggered, this, [this, item] { theMenu(item); });
        // Actions must be added in the same order as tools_, since menuItem() finds them by the
        // button's index.
        backupMenu->addAction(item);
    }
    // Made last, so it takes the slot after all tools. It stays out of tools_, which is why loops
    // over all the buttons add it by hand.
    btnMore = makeButton(QStringLiteral("20-more"), QStringLiteral("More tools"));
    btnMore->hide();
    updateGeometry();
    updateTint();
    layoutButtons();
}

QAction* CtrlToolbar::menuItem(int index) const {
    const auto items = backupMenu->actions();
    return index >= 0 && index < items.size() ? items[index] : nullptr;
}

QSize CtrlToolbar::sizeHint() const {
    // One item's width is taken off for the "more" button, which is not needed when all tools fit.
    return QSize(int(std::lround(totalWidth - itemWidth)), 26);
}

QSize CtrlToolbar::minimumSizeHint() const {
    // Room for one item, enough for the "more" button alone.
    return QSize(int(std::lround(itemWidth)), 26);
}

void CtrlToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutButtons();
}

void CtrlToolbar::setMoreImage(const QIcon& icon) {
    // The cast of a null btnMore gives null, so nothing happens before the buttons exist.
    if (auto* c = qobject_cast<CtrlButton*>(btnMore))
        c->setImage(icon);
    else if (auto* h = qobject_cast<CtrlButtonHover*>(btnMore))
        h->setImage(icon.pixmap(24, 20));
}

void CtrlToolbar::setMoreOn(bool on) {
    if (selectable && btnMore) btnMore->setChecked(on);
}

QIcon CtrlToolbar::compositeMoreImage(QAbstractButton* selected) const {
    QPixmap pm(24, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap tool = iconOf(selected).pixmap(20, 20);
    // The tool's icon is shifted 2 pixels off the left edge and the overlay covers x 4 to 24, so
    // both share the 24-pixel canvas.
    p.drawPixmap(QRect(-2, 0, 20, 20), tool);
    p.drawPixmap(QRect(4, 0, 20, 20), ImageResource::named(QStringLiteral("20-more-overlay")));
    // Painting has to end before the pixmap is copied into the icon.
    p.end();
    QIcon icon(pm);
    return icon;
}

void CtrlToolbar::layoutButtons() {
    // Resizes can arrive before the tools have been made.
    if (!btnMore) return;
    // The last button needs no gap after it, hence the added padding. With 24-pixel items and
    // 4-pixel gaps, for example, a width of 108 gives 112 / 28 = 4.
    const int fit = int(std::floor(width() + padding) / (padding + itemWidth));
    int cap = std::min(maxCapacity, fit);
    const int n = int(tools_.size()) + 1;
    const int y = int(std::lround((height() - itemHeight) / 2));
    // n - 1 is the number of tools. If they do not all fit, one slot goes to the "more" button:
    // with 6 tools and room for 4, tools 0 to 2 stay, "more" takes the fourth slot and tools 3 to
    // 5 go to the menu. With no room at all cap becomes -1, and the lower bound of 0 keeps "more"
    // at the left edge.
    if (cap < n - 1) {
        cap -= 1;
        btnMore->show();
        btnMore->move(int(std::lround(std::max(0.0, (itemWidth + padding) * cap))), y);
    } else {
        btnMore->hide();
    }
    for (int k = 0; k < tools_.size(); ++k) {
        QAbstractButton* tool = tools_[k];
        tool->move(tool->x(), y);
        const bool hide = k >= cap;
        // Only a checked tool that changes sides alters the "more" button: it takes on the tool's
        // icon when the tool disappears and its plain one when the tool returns. isHidden() is the
        // button's own flag, so this also works while the toolbar itself is not on screen.
        if (hide != tool->isHidden() && tool->isChecked()) {
            if (hide) {
                setMoreImage(compositeMoreImage(tool));
                setMoreOn(true);
            } else {
                setMoreImage(QIcon(ImageResource::named(QStringLiteral("20-more"))));
                setMoreOn(false);
            }
        }
        tool->setHidden(hide);
        if (selectable && tool->isChecked() && hide) setMoreOn(true);
        if (QAction* item = menuItem(k)) item->setVisible(hide);
    }
}

void CtrlToolbar::theClick(QAbstractButton* sender) {
    if (sender == btnMore) {
        // Opening the menu is not a tool choice, so the callback is not called.
        backupMenu->popup(moreMenuPosition());
        return;
    }
    if (selectable)
        for (QAbstractButton* b : tools_ + QList<QAbstractButton*>{btnMore})
            if (b && b != sender) b->setChecked(false);
    if (callback) callback(sender, sender->property("toolTitle").toString());
}

QPoint CtrlToolbar::moreMenuPosition() const {
    if (!btnMore) return QPoint();
    return btnMore->mapToGlobal(QPoint(0, 0)) + QPoint(-11, 8);
}

void CtrlToolbar::theMenu(QAction* sender) {
    // A name found in no title unchecks all tools. As only a match touches the "more" button, that
    // one keeps its state.
    if (selectable) select(QStringLiteral("nothing"));
    // The action's text has no key suffix, while a button click passes the full title; the
    // callback has to cope with both.
    if (callback) callback(sender, sender->text());
}

void CtrlToolbar::select(const QString& name) {
    if (!selectable) return;
    const QString needle = name.toLower();
    for (QAbstractButton* b : tools_) {
        // Matches any part of the title regardless of case, so a name contained in two titles
        // checks both.
        const bool match = b->property("toolTitle").toString().toLower().contains(needle);
        if (match && !b->isHidden()) {
            setMoreImage(QIcon(ImageResource::named(QStringLiteral("20-more"))));
            setMoreOn(false);
        } else if (match) {
            setMoreImage(compositeMoreImage(b));
            setMoreOn(true);
        }
        b->setChecked(match);
    }
}

void CtrlToolbar::flashSelected() {
    // Paints the present state at once, before the flash begins.
    repaint();
    for (QAbstractButton* b : tools_ + QList<QAbstractButton*>{btnMore}) {
        if (!b) continue;
        if (b->isChecked()) {
            b->setChecked(false);
            b->setChecked(true);
            b->setDown(true);
            // The button may be deleted within the 10 ms.
            QPointer<QAbstractButton> guard(b);
            QTimer::singleShot(10, b, [guard] {
                if (guard) guard->setDown(false);
            });
        }
        b->update();
    }
}

void CtrlToolbar::updateTint() {
    const bool active = QApplication::activeWindow() != nullptr && window() && window()->isActiveWindow();
    // The active group's colour is used in both cases; only the opacity tells an inactive window
    // apart.
    QColor c = palette().color(QPalette::Active, QPalette::WindowText);
    c.setAlphaF(active ? 0.85f : 0.26f);
    tint_ = c;
    for (QAbstractButton* b : tools_ + QList<QAbstractButton*>{btnMore})
        if (auto* cb = qobject_cast<CtrlButton*>(b)) {
            cb->contentTint = c;
            cb->update();
        }
}

void CtrlToolbar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::PaletteChange) updateTint();
}

bool CtrlToolbar::event(QEvent* event) {
    // Child widgets learn of their window's activation through these, not through ActivationChange.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) updateTint();
    return handled;
}

void CtrlToolbar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTint();
}

bool CtrlToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove && watched->parent() == this) {
        auto* me = static_cast<QMouseEvent*>(event);
        // Moves with a mouse button held go on to the button as usual. The others are reported in
        // the strip's coordinates and end here.
        if (me->buttons() == Qt::NoButton) {
            reportPointer(static_cast<QWidget*>(watched)->mapToParent(me->position()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CtrlToolbar::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    reportPointer(event->position());
}

void CtrlToolbar::reportPointer(const QPointF& p) {
    if (!tooltipCallback || !window()->isActiveWindow()) return;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // A pointer in a gap between buttons matches no child, so no report is made there.
        if (child->isHidden() || !QRectF(child->geometry()).contains(p)) continue;
        auto* b = qobject_cast<QAbstractButton*>(child);
        const double cx = QRectF(child->geometry()).center().x();
        // The button's centre in window coordinates: a centre at 40 in a strip that starts at 100
        // is reported as 140.
        const double wx = cx + mapTo(window(), QPoint(0, 0)).x();
        tooltipCallback(b ? b->property("toolTitle").toString() : QString(), int(std::round(wx)));
    }
}

void CtrlToolbar::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Qt sends no leave event when the pointer merely moves onto a child button, so this runs on
    // leaving the whole strip.
    if (tooltipCallbackHide) tooltipCallbackHide();
}
