#pragma once
// The live text view that edits a text annotation in place: one per editor window, shared by every text
// of its document. The editor window implements it over its canvas; a document without a window has
// none, and a text then keeps its draft itself.
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>

class TextEditorView {
public:
    // How the view draws the text at zoom 1; the view scales fonts and lengths by the zoom it is given.
    struct Look {
        QFont font; // pixel size in points
        QColor textColor;
        QColor background; // transparent for a text without box
        double lineHeight = 0;
        double cornerRadius = 0;
        double insetH = 0;
        double insetV = 0;
    };

    virtual ~TextEditorView() = default;
    virtual QString text() const = 0;
    // Replaces the text without an undo step of the view.
    virtual void setText(const QString& text) = 0;
    // Puts the view over a box: its top-left corner in canvas pixels (y up), its size in points.
    virtual void place(QPointF topLeftCanvas, QSizeF sizePoints, double zoom, const Look& look) = 0;
    // Editable with the keyboard focus and the caret at the end, or read-only.
    virtual void setEditing(bool on) = 0;
    virtual void hide() = 0;
    virtual bool isShown() const = 0;
    virtual void discardUndo() = 0;
};
