#pragma once
// The window's live text view: a plain-text editor laid over the canvas where a text annotation is
// being edited or re-wrapped, its font, insets and geometry scaled by the canvas zoom. Escape and Tab go
// to the editor window's key handling (its event filter), everything else is typing.
#include "document/TextEditorView.h"

#include <QPlainTextEdit>

class EditorSession;

class SharedTextEditor : public QPlainTextEdit, public TextEditorView {
    Q_OBJECT
public:
    // window hosts the view; canvas is the widget whose canvas pixels place() is given.
    SharedTextEditor(EditorSession& session, QWidget* canvas, QWidget* window);

    QString text() const override;
    void setText(const QString& text) override;
    void place(QPointF topLeftCanvas, QSizeF sizePoints, double zoom, const Look& look) override;
    void setEditing(bool on) override;
    void hide() override;
    bool isShown() const override;
    void discardUndo() override;

protected:
    // Pastes and drops: text beyond ObjText::maxLength is left out, with a notice.
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The characters that may still be added in place of the selection.
    qsizetype room() const;
    EditorSession& session_;
    QWidget* canvas_;
    bool settingText_ = false;
    QString lastStyle_;
};
