#pragma once
// The plain icon button of hover-style tool strips: draws only its image, centred at its own size,
// swaps to the highlighted image under the pointer (in the active window), and acts on mouse press.
#include <QAbstractButton>
#include <QPixmap>

class CtrlButtonHover : public QAbstractButton {
    Q_OBJECT
public:
    explicit CtrlButtonHover(QWidget* parent = nullptr);

    QPixmap normalImage;
    QPixmap hoverImage;

    QPixmap image() const { return image_; }
    void setImage(const QPixmap& image);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap image_;
};
