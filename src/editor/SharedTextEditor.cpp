/*
 * Edits a text annotation's text in a real widget laid over the canvas. The caller loads text with
 * setText, positions and styles the view with place, which also shows it, and switches typing on
 * or off with setEditing. Each change by the user triggers a session repaint, while text set by
 * code does not. From place until hide the painter's animations stay forbidden, so every shown
 * view has to be closed through this class's hide. Typing and pasting both ask room() how much
 * still fits.
 */
#include "editor/SharedTextEditor.h"

#include "document/ObjText.h"
#include "editor/EditorSession.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <cmath>

SharedTextEditor::SharedTextEditor(EditorSession& session, QWidget* canvas, QWidget* window)
    : QPlainTextEdit(window), session_(session), canvas_(canvas) {
    setObjectName("sharedTextEditor");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setUndoRedoEnabled(true);
    setTabChangesFocus(false);
    // The insets come from the style sheet's padding in place(); a document margin would add to
    // them.
    document()->setDocumentMargin(0);
    // The base version, as this class's own hide() would also touch the focus and the painter.
    QWidget::hide();
    // Every keystroke re-lays the box out and moves the view with it.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!settingText_ && isVisible()) session_.repaintNow(false);
    });
}

QString SharedTextEditor::text() const {
    return toPlainText();
}

void SharedTextEditor::setText(const QString& t) {
    // Equal text returns early and so keeps the cursor and the undo history.
    if (toPlainText() == t) return;
    settingText_ = true;
    // Switching undo off empties its stack, so the user cannot undo back past the loaded text.
    setUndoRedoEnabled(false);
    setPlainText(t);
    setUndoRedoEnabled(true);
    moveCursor(QTextCursor::End);
    settingText_ = false;
}

void SharedTextEditor::place(QPointF topLeftCanvas, QSizeF sizePoints, double zoom, const Look& look) {
    const double d = session_.dpr();
    // Canvas pixels (y up) to the canvas widget's points, then to the window's.
    const QPointF widget(topLeftCanvas.x() / d, canvas_->height() - topLeftCanvas.y() / d);
    const QPoint at = canvas_->mapTo(parentWidget(), widget.toPoint());
    // A little room on the right so the view never wraps a line the box holds.
    const QSize sz(int(std::ceil(sizePoints.width() * zoom)) + 4, int(std::ceil(sizePoints.height() * zoom)));
    setGeometry(QRect(at, sz));
    QFont f = look.font;
    // Qt rejects pixel sizes of 0 or less, which a small zoom could round to. The look's font must
    // carry a pixel size, not a point size.
    f.setPixelSize(std::max(1, int(std::lround(look.font.pixelSize() * zoom))));
    if (font() != f) setFont(f);
    const QColor bg = look.background;
    const QString style =
        QString("QPlainTextEdit { background: rgba(%1,%2,%3,%4); color: %5; border-radius: %6px;"
                " padding: %7px %8px 0px %8px; selection-background-color: rgba(0,0,0,77); }")
            .arg(bg.red())
            .arg(bg.green())
            .arg(bg.blue())
            .arg(bg.alpha())
            .arg(look.textColor.name())
            .arg(look.cornerRadius * zoom)
            .arg(look.insetV * zoom)
            .arg(look.insetH * zoom);
    // Setting a style sheet restyles the widget even if the text is the same, and this runs again
    // as the user types.
    if (style != lastStyle_) {
        setStyleSheet(style);
        lastStyle_ = style;
    }
    if (!isVisible()) {
        QWidget::show();
        raise();
    }
    // The canvas must not animate under the live text.
    session_.painter.animationForbidden = true;
}

void SharedTextEditor::setEditing(bool on) {
    setReadOnly(!on);
    if (on) {
        moveCursor(QTextCursor::End);
        setFocus(Qt::OtherFocusReason);
    } else {
        QTextCursor c = textCursor();
        // Without this a selection would stay highlighted in the read-only view.
        c.clearSelection();
        c.setPosition(0);
        setTextCursor(c);
        if (hasFocus() && window()) window()->setFocus(Qt::OtherFocusReason);
    }
}

void SharedTextEditor::hide() {
    // The focus is handed over before hiding, since Qt would otherwise pass it on to the next
    // widget in the tab order.
    if (hasFocus() && window()) window()->setFocus(Qt::OtherFocusReason);
    QWidget::hide();
    session_.painter.animationForbidden = false;
}

qsizetype SharedTextEditor::room() const {
    const QTextCursor c = textCursor();
    // characterCount includes the closing paragraph separator, hence the -1. Selected text is
    // about to be replaced and does not count: 100 characters with 20 selected keep 80.
    const qsizetype kept = document()->characterCount() - 1 - (c.selectionEnd() - c.selectionStart());
    // Text loaded by setText is not limited and may be over the maximum, which would make this
    // negative.
    return std::max<qsizetype>(0, ObjText::maxLength - kept);
}

void SharedTextEditor::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || !source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QString text = source->text();
    const qsizetype fits = room();
    if (text.size() <= fits) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Never half a character: a surrogate pair stays whole or goes.
    qsizetype cut = fits;
    // If 5 units fit and the fifth is the first half of a pair, 4 are kept.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate()) --cut;
    text.truncate(cut);
    // Replaces the selection, as room() assumed, and goes in as plain text.
    textCursor().insertText(text);
    ensureCursorVisible();
    Notifier::shared().show(
        QStringLiteral("Text cut at %1 characters").arg(QLocale().toString(qlonglong(ObjText::maxLength))),
        QStringLiteral("The rest is still on the clipboard."), std::nullopt, QString(), false, 5);
}

void SharedTextEditor::keyPressEvent(QKeyEvent* event) {
    // Typing at the limit adds nothing; keys that move, delete or command still work.
    const QString typed = event->text();
    // Backspace and the like carry unprintable text, and shortcuts carry a modifier, so neither
    // counts as typing. Return arrives as "\r" and is named explicitly because it adds a
    // character.
    const bool types = !isReadOnly() && !typed.isEmpty() && (typed.at(0).isPrint() || typed == "\r") &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (types && room() < typed.size()) {
        QApplication::beep();
        // Accepting stops the key from travelling on to the parent widget.
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool SharedTextEditor::isShown() const {
    return isVisible();
}

void SharedTextEditor::discardUndo() {
    // Drops the history only; the text stays.
    document()->clearUndoRedoStacks();
}
