#include "ui/NotificationView.h"

#include "ui/CtrlButton.h"
#include "ui/CtrlMouseListener.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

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
        p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
    }

private:
    NotificationView* owner_;
};

// A one-line label that ends with an ellipsis when its text is too long.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(NotificationView::oneLine(text()), Qt::ElideRight, width()));
    }
};

} // namespace

NotificationView::NotificationView(QWidget* parent) : QWidget(parent) {
    resize(viewWidth, viewHeight);
    listener_ = new CtrlMouseListener(this);
    box_ = new Swatch(this, listener_);
    box_->hide();
    image_ = new QLabel(listener_);
    header_ = new ElidedLabel(listener_);
    message_ = new ElidedLabel(listener_);
    for (QLabel* l : {header_, message_}) {
        l->setAttribute(Qt::WA_AlwaysShowToolTips);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(false);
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

QString NotificationView::oneLine(const QString& text) {
    return text.simplified();
}

bool NotificationView::isCut(const QLabel* label) {
    return label->fontMetrics().horizontalAdvance(oneLine(label->text())) > label->width();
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
    box_->setGeometry(14, (h - 24) / 2, 24, 24);
    image_->setGeometry(14, (h - 24) / 2, 24, 24);
    int right = width() - 12;
    if (!button_->isHidden()) {
        QSize s = button_->sizeHint();
        s.setHeight(std::min(s.height(), 28));
        button_->setGeometry(right - s.width(), (h - s.height()) / 2, s.width(), s.height());
        right = button_->x() - 10;
    }
    const int x = 48;
    header_->setGeometry(x, 8, std::max(0, right - x), 18);
    message_->setGeometry(x, 26, std::max(0, right - x), 18);
    message_->setVisible(true);
}

void NotificationView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    p.fillPath(shape, materialColor());
    p.fillPath(shape, plateColor);
    QPainterPath edge;
    edge.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius - 0.25,
                        cornerRadius - 0.25);
    p.setPen(QPen(borderColor, 0.5));
    p.drawPath(edge);
}
