/*
 * Lays out and paints the content of a notice: a rounded plate, an icon or swatch, two wrapped
 * texts and an optional button. One line-breaking routine serves both measuring and painting, so
 * the height asked for is the height the text takes up. Button visibility decides the text width,
 * which decides the line count and with it the preferred height. After changing texts or the
 * button, a caller sets the height and runs the layout again.
 */
#include "ui/NotificationView.h"

#include "ui/CtrlButton.h"
#include "ui/CtrlMouseListener.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace {

// The colour swatch in place of the icon.
class Swatch : public QWidget {
public:
    Swatch(NotificationView* owner, QWidget* parent) : QWidget(parent), owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 0, 0, 50), 0.5));
        p.setBrush(owner_->swatchColor);
        // The inset is half the 0.5 pen width, which keeps the outline inside the widget instead
        // of clipping its outer half.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
    }

private:
    NotificationView* owner_;
};

// A label that shows its whole text, wrapped to its width.
class WrappedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Draws the lines itself, with the same breaks and line step as textHeight(); QLabel's own
    // wrapping could differ from the measured height. The first baseline lies one ascent below the
    // top.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics fm(font());
        double y = fm.ascent();
        for (const QString& line : NotificationView::wrappedLines(text(), font(), width())) {
            p.drawText(QPointF(0, y), line);
            y += fm.lineSpacing();
        }
    }
};

} // namespace

NotificationView::NotificationView(QWidget* parent) : QWidget(parent) {
    // Runs before the children exist. Qt holds the resize event back until the widget is shown, so
    // layoutContent() does not meet null pointers here; the constructor calls it once at the end.
    resize(viewWidth, viewHeight);
    listener_ = new CtrlMouseListener(this);
    box_ = new Swatch(this, listener_);
    box_->hide();
    image_ = new QLabel(listener_);
    header_ = new WrappedLabel(listener_);
    message_ = new WrappedLabel(listener_);
    for (QLabel* l : {header_, message_}) {
        l->setAttribute(Qt::WA_AlwaysShowToolTips);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
    }
    QFont bold = header_->font();
    bold.setBold(true);
    bold.setPixelSize(13);
    header_->setFont(bold);
    QFont small = message_->font();
    small.setPixelSize(12);
    message_->setFont(small);
    button_ = new CtrlButton(listener_);
    button_->cornerRadius = 6;
    button_->hide();
    layoutContent();
}

QStringList NotificationView::wrappedLines(const QString& text, const QFont& font, int width) {
    QStringList lines;
    if (text.isEmpty()) return lines;
    QTextOption option;
    // A path has no blanks to break at: it breaks where the line is full.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& paragraph : text.split('\n')) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // textWidth() can be 0 in a narrow view; the line width stays at least 1.
            line.setLineWidth(std::max(1, width));
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        if (paragraph.isEmpty()) lines << QString();
    }
    return lines;
}

int NotificationView::textHeight(const QLabel* label, int width) {
    const qsizetype n = wrappedLines(label->text(), label->font(), width).size();
    return int(n) * QFontMetrics(label->font()).lineSpacing();
}

// Compares against the label's present geometry, so the answer counts only after layoutContent()
// has placed the labels.
bool NotificationView::isCut(const QLabel* label) {
    return textHeight(label, label->width()) > label->height();
}

int NotificationView::textWidth() const {
    // The right margin is 12, with a gap of 10 before the button. At width 360 the text gets 348 -
    // 48 = 300, and with a button 80 wide 348 - 90 - 48 = 210.
    int right = width() - 12;
    if (!button_->isHidden()) right -= button_->sizeHint().width() + 10;
    return std::max(0, right - textLeft);
}

int NotificationView::preferredHeight() const {
    const int w = textWidth();
    const int m = message_->text().isEmpty() ? 0 : textHeight(message_, w);
    // With a title of 16 and a message of 30 this gives 16 + 16 + 30 = 62; a message of 15 would
    // need 47 and gets the minimum of 52.
    return std::max(viewHeight, 2 * textTop + textHeight(header_, w) + m);
}

QColor NotificationView::materialColor() const {
    return darkMaterial ? QColor(0x1E, 0x1F, 0x21, 235) : QColor(0xF2, 0xF2, 0xF4, 235);
}

void NotificationView::resizeEvent(QResizeEvent*) {
    layoutContent();
}

void NotificationView::layoutContent() {
    listener_->setGeometry(rect());
    const int h = height();
    // The icon stays beside the title when the text takes several lines.
    const int iconTop = std::min((h - 24) / 2, 14);
    box_->setGeometry(14, iconTop, 24, 24);
    image_->setGeometry(14, iconTop, 24, 24);
    // isHidden() reads the button's own flag, so the layout is right even while the window is not
    // on screen, when isVisible() would be false.
    if (!button_->isHidden()) {
        QSize s = button_->sizeHint();
        s.setHeight(std::min(s.height(), 28));
        button_->setGeometry(width() - 12 - s.width(), (h - s.height()) / 2, s.width(), s.height());
    }
    const int w = textWidth();
    const int hh = textHeight(header_, w);
    const int mh = message_->text().isEmpty() ? 0 : textHeight(message_, w);
    // The two texts as one block, centred in a notice that is taller than they need.
    const int top = std::max(textTop, (h - hh - mh) / 2);
    header_->setGeometry(textLeft, top, w, hh);
    message_->setGeometry(textLeft, top + hh, w, mh);
    message_->setVisible(true);
}

void NotificationView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    p.fillPath(shape, materialColor());
    // The plate colour is translucent and tints the material below it, so the order of the two
    // fills matters.
    p.fillPath(shape, plateColor);
    QPainterPath edge;
    edge.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius - 0.25,
                        cornerRadius - 0.25);
    p.setPen(QPen(borderColor, 0.5));
    p.drawPath(edge);
}
