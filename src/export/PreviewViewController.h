#pragma once
// The content of the post-capture thumbnail: the picture in its rounded box, the action buttons along the
// bottom, and in "manual" closing mode a grip and a close button along the top. It paints its own rounded
// background (material, tinted curtain, hairline border); the window decides whether the corners are
// translucent or cut by a window shape. Buttons only ask: the window controller runs the commands.
// Geometry in points, widget coordinates.
#include "ui/CtrlDragOutView.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class CtrlButton;
class CtrlHelper;
class PreviewImageView;
class QLabel;

// The grip: a press on it moves the window, as a press on the window's background does.
class ImageViewNoHit : public QWidget {
    Q_OBJECT
public:
    explicit ImageViewNoHit(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class PreviewViewController : public QWidget {
    Q_OBJECT
public:
    enum class Button { Copy, Save, Edit, Ocr, Upload, Pin, Close };
    Q_ENUM(Button)

    explicit PreviewViewController(QWidget* parent = nullptr);

    static constexpr int contentWidth = 204;
    static constexpr int maxBoxWidth = 186;
    static constexpr int maxBoxHeight = 190;
    // Space under the picture for the button row.
    static constexpr int buttonRowHeight = 45;

    // The picture and the box it sits in (box size from the window's size rules).
    void setImage(const QImage& image, QSize box);
    void clearImage();
    bool hasImage() const;

    // Closing mode, appearance colours and the Upload button's visibility, from the settings now.
    void applySettings();
    // Every action button back to its normal look.
    void resetButtons();
    // Shows the hint panel for a tooltip text ("Copy (Ctrl+C)": label, then the key hint).
    void showButtonTooltip(const QString& text);

    CtrlButton* button(Button which) const;

    PreviewImageView* imgPreview = nullptr;
    CtrlButton* btnCopy = nullptr;
    CtrlButton* btnSave = nullptr;
    CtrlButton* btnEdit = nullptr;
    CtrlButton* btnOCR = nullptr;
    CtrlButton* btnUpload = nullptr;
    CtrlButton* btnPin = nullptr;
    CtrlButton* btnClose = nullptr;
    ImageViewNoHit* viewGrip = nullptr;
    CtrlHelper* ctrlHelperTooltip = nullptr;
    QLabel* labelTooltip = nullptr;
    QLabel* labelTooltipKey = nullptr;
    // 9 in "auto" closing mode, 25 in "manual".
    int paddingTop = 25;

    // The look in force after applySettings().
    bool dark = false;
    QColor borderColor;
    QColor curtainColor;
    QColor curtainBorder;
    QColor materialColor;
    // No compositor: the background is painted opaque (the window cuts its corners).
    bool opaque = false;

Q_SIGNALS:
    void clicked(PreviewViewController::Button button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CtrlButton* makeButton(const QString& icon, const QString& fallback, const QString& tip, Button which);
    void layoutContent();
    // The hint for the pointer at a point of this view; hides the panel over no button.
    void mouseMovedTo(QPointF point);
    void watchMoves(QWidget* widget);

    QSize box_;
};

// The picture, scaled to fit its box with the aspect ratio kept, in rounded corners with a faint shadow;
// dragging it drags the screenshot out as a file.
class PreviewImageView : public CtrlDragOutView {
    Q_OBJECT
public:
    explicit PreviewImageView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
