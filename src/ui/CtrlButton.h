#pragma once
// The application's own push button: its whole look is painted from a few colours (normal, hover,
// pressed, selected), a corner radius, a border, a title colour and an optional hover image. Hover only
// shows while the button's window is active.
#include "ui/DynColor.h"

#include <QIcon>
#include <QPushButton>

#include <optional>

class CtrlButton : public QPushButton {
    Q_OBJECT
public:
    explicit CtrlButton(QWidget* parent = nullptr);
    explicit CtrlButton(const QString& title, QWidget* parent = nullptr);

    double cornerRadius = 4;
    DynColor backgroundColor = QColor(0, 0, 0, qRound(0.06 * 255));
    DynColor backgroundColorHover = QColor(0, 0, 0, qRound(0.06 * 255));
    DynColor backgroundColorPressed = QColor(0, 0, 0, qRound(0.1 * 255));
    std::optional<DynColor> backgroundColorSelected;
    DynColor borderColor = QColor(0, 0, 0, qRound(0.2 * 255));
    double borderWidth = 0;
    std::optional<DynColor> textColor;
    QIcon imageHover;
    QIcon imageMain;
    QString mouseState = QStringLiteral("normal");
    // The icon tint (template images); none draws icons as they are.
    std::optional<QColor> contentTint;

    // The shown image; setting it from outside also remembers it as imageMain.
    QIcon image() const { return image_; }
    void setImage(const QIcon& image);

    QColor resolveColor(const DynColor& color) const { return color.resolve(this); }
    // Applies the look now and repaints.
    void updateLook();

    // The look in force after the last restyle.
    QColor layerBackground() const { return layerBackground_; }
    QColor layerBorderColor() const { return layerBorder_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    QIcon image_;
    QColor layerBackground_;
    QColor layerBorder_;
};
