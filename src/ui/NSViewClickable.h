#pragma once
// A flat, borderless button around whatever child widgets it holds, with its own radius per corner so
// that several can join into one rounded group. Grey under the pointer (active window only), darker
// while pressed; it acts on release.
#include <QPainterPath>
#include <QWidget>

class NSViewClickable : public QWidget {
    Q_OBJECT
public:
    explicit NSViewClickable(QWidget* parent = nullptr);

    double cornerTR() const { return tr_; }
    double cornerTL() const { return tl_; }
    double cornerBR() const { return br_; }
    double cornerBL() const { return bl_; }
    void setCornerTR(double r);
    void setCornerTL(double r);
    void setCornerBR(double r);
    void setCornerBL(double r);

    // The outline for the current size and radii; it masks the view and its children.
    QPainterPath maskPath() const { return mask_; }
    void updateMask();
    // The highlight now shown (transparent when none).
    QColor highlight() const { return highlight_; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHighlight(const QColor& c);
    void markNeedsLayout();

    double tr_ = 3, tl_ = 3, br_ = 3, bl_ = 3;
    QPainterPath mask_;
    QColor highlight_ = QColor(Qt::transparent);
    bool layoutPending_ = false;
};
