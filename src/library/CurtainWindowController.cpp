/*
 * Builds the dimming window once, hidden, and then only shows and hides it. A press on its view
 * travels through the view's onClick to the controller's. Each showWindow() fits the window to its
 * screen again and decides anew whether a still of the screen is needed.
 */
#include "library/CurtainWindowController.h"

#include "library/ClickableView.h"
#include "platform/Compositor.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace {

constexpr double kDim = 0.2;

// The curtain's face: black at 20 % over what it covers, or over a still of the screen where the window
// cannot be see-through.
class CurtainView : public ClickableView {
public:
    using ClickableView::ClickableView;
    QImage still;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!still.isNull()) {
            p.drawImage(rect(), still);
            p.fillRect(rect(), QColor(0, 0, 0, int(255 * kDim)));
        } else {
            // Replaces the pixels instead of blending, so repeated paints leave the alpha at 255 *
            // 0.2 = 51 and do not darken further.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(rect(), QColor(0, 0, 0, int(255 * kDim)));
        }
    }
};

} // namespace

CurtainWindowController::CurtainWindowController(QObject* parent) : QObject(parent) {
    auto* w = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    w->setObjectName(QStringLiteral("libCurtain"));
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setAttribute(Qt::WA_TranslucentBackground);
    if (QScreen* s = QGuiApplication::primaryScreen()) w->setGeometry(s->geometry());
    auto* view = new CurtainView(w);
    view->setGeometry(w->rect());
    // The controller may go before a click that is already on its way.
    QPointer<CurtainWindowController> self(this);
    view->onClick = [self] {
        if (self && self->onClick) self->onClick();
    };
    view_ = view;
    window_ = w;
}

CurtainWindowController::~CurtainWindowController() {
    // The window has no parent to delete it; the view goes with it as its child.
    delete window_.data();
}

void CurtainWindowController::showWindow() {
    // The view lives only as long as the window, so this test guards view_ as well.
    if (!window_) return;
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    window_->setGeometry(screen->geometry());
    view_->setGeometry(window_->rect());
    auto* face = static_cast<CurtainView*>(view_);
    // Taken before the window is shown, so that a hidden curtain does not appear in its own still.
    face->still = Compositor::running().value_or(true) ? QImage() : screen->grabWindow(0).toImage();
    window_->show();
    window_->raise();
}

void CurtainWindowController::hide() {
    if (!window_) return;
    window_->hide();
    // Frees the screen-sized picture; the next showWindow() takes a new one if needed.
    static_cast<CurtainView*>(view_)->still = QImage();
}
