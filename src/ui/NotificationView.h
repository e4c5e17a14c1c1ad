#pragma once
// The content of the in-app notice, 360 x 52 at the least: a translucent rounded plate with a hairline
// border, a pointer listener covering it, and on that an icon or a colour swatch, a title, a message and
// one button. Title and message wrap and are shown whole; the notice grows taller for them.
#include <QColor>
#include <QStringList>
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

    // The lines a label of that font and width shows: its text wrapped at blanks, and inside a word (a
    // path) that is longer than a line. Put together they give the whole text.
    static QStringList wrappedLines(const QString& text, const QFont& font, int width);
    // The height the label's lines take at that width.
    static int textHeight(const QLabel* label, int width);
    // Some of the label's lines fall outside it.
    static bool isCut(const QLabel* label);
    // The height that shows the title and the message whole at the view's width (viewHeight at least).
    int preferredHeight() const;

    // The material's own colour under the plate.
    QColor materialColor() const;

    // Places the parts again (after the button is shown or hidden).
    void layoutContent();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int textLeft = 48, textTop = 8;
    int textWidth() const;

    CtrlMouseListener* listener_ = nullptr;
    QWidget* box_ = nullptr;
    QLabel* image_ = nullptr;
    QLabel* header_ = nullptr;
    QLabel* message_ = nullptr;
    CtrlButton* button_ = nullptr;
};
