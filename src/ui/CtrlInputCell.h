#pragma once
// A text field that draws its own rounded, lightly filled box: a hairline while idle, the control
// colour with a 2-point accent-tinted border while the user types; the text stays vertically centred.
#include <QColor>
#include <QLineEdit>

class CtrlInputCell : public QLineEdit {
    Q_OBJECT
public:
    explicit CtrlInputCell(QWidget* parent = nullptr);
    explicit CtrlInputCell(const QString& text, QWidget* parent = nullptr);

    QColor borderColor = QColor(Qt::black); // kept for callers; the drawing does not use it
    double cornerRadius = 5;

    bool isEditing() const { return hasFocus(); }
    // The drawn box, its fill, stroke and line width for the current editing state.
    QRectF boxRect() const;
    QColor fillColor() const;
    QColor strokeColor() const;
    double lineWidth() const { return isEditing() ? 2 : 0.5; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
