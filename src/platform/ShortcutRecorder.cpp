#include "platform/ShortcutRecorder.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFrame>

ShortcutRecorder::ShortcutRecorder(Hotkeys& hotkeys, Hotkeys::Name name, QWidget* parent)
    : QWidget(parent), hotkeys_(hotkeys), name_(std::move(name)) {
    // Recording starts with a click only: focus handed on by the keyboard or a tab switch would start it
    // unasked, and the hotkeys would stay let go meanwhile.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(&hotkeys_, &Hotkeys::shortcutChanged, this, [this](const QString& n) {
        if (n == name_.name) update();
    });
}

QString ShortcutRecorder::text() const {
    if (hasFocus()) return tr("Type shortcut");
    const auto s = hotkeys_.shortcut(name_);
    return s ? s->displayText() : tr("Record Shortcut");
}

QSize ShortcutRecorder::sizeHint() const {
    return {160, fontMetrics().height() + 10};
}

void ShortcutRecorder::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = 1;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &p, this);
    p.setPen(palette().color(hasFocus() ? QPalette::PlaceholderText : QPalette::Text));
    p.drawText(rect(), Qt::AlignCenter, text());
}

void ShortcutRecorder::mousePressEvent(QMouseEvent*) {
    setFocus(Qt::MouseFocusReason);
}

ShortcutRecorder::~ShortcutRecorder() {
    if (suspending_) hotkeys_.setSuspended(false);
}

// Our own global grabs would take a combination that is already a hotkey before this field sees it.
void ShortcutRecorder::focusInEvent(QFocusEvent*) {
    if (!suspending_) {
        suspending_ = true;
        hotkeys_.setSuspended(true);
    }
    update();
}
void ShortcutRecorder::focusOutEvent(QFocusEvent*) {
    if (suspending_) {
        suspending_ = false;
        hotkeys_.setSuspended(false);
    }
    update();
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    const int key = event->key();
    if (mods == Qt::NoModifier && key == Qt::Key_Escape) {
        clearFocus();
        return;
    }
    if (mods == Qt::NoModifier && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        hotkeys_.setShortcut(name_, std::nullopt);
        clearFocus();
        return;
    }
    const bool functionKey = key >= Qt::Key_F1 && key <= Qt::Key_F20;
    // Shift alone would take a character from every program.
    if (!functionKey && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) return;
    const auto s = Shortcut::fromQt(key, mods, event->nativeScanCode());
    if (!s) return;
    hotkeys_.setShortcut(name_, s);
    clearFocus();
}
