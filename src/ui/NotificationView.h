#pragma once
// The content of the in-app notice, 360 x 52: a translucent rounded plate with a hairline border, a
// pointer listener covering it, and on that an icon or a colour swatch, a title, a message and one
// button.
#include <QColor>
#include <QWidget>

class CtrlButton;
class CtrlMouseListener;
class QLabel;

class NotificationView : public QWidget {
    Q_OBJECT
public:
    explicit NotificationView(QWidget* parent = nullptr);

    static constexpr int viewWidth = 360;
    static constexpr int viewHeight = 52;
    static constexpr double cornerRadius = 16;

    CtrlMouseListener* listener() const { return listener_; }
    QWidget* box() const { return box_; }
    QLabel* image() const { return image_; }
    QLabel* header() const { return header_; }
    QLabel* message() const { return message_; }
    CtrlButton* button() const { return button_; }

    // Set by the notice for the appearance in force.
    bool darkMaterial = false;
    QColor borderColor = QColor(255, 255, 255, 255);
    QColor plateColor = QColor(255, 255, 255, qRound(0.65 * 255));
    QColor swatchColor;

    // Labels show one line (breaks become blanks) and end with an ellipsis when cut.
    static QString oneLine(const QString& text);
    static bool isCut(const QLabel* label);

    // The material's own colour under the plate.
    QColor materialColor() const;

    // Places the parts again (after the button is shown or hidden).
    void layoutContent();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CtrlMouseListener* listener_ = nullptr;
    QWidget* box_ = nullptr;
    QLabel* image_ = nullptr;
    QLabel* header_ = nullptr;
    QLabel* message_ = nullptr;
    CtrlButton* button_ = nullptr;
};
