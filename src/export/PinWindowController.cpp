/*
 * Holds one pinned image with its natural size in points and turns zoom, key and resize requests
 * into window frames. show() sets the image, ratio and natural size that all later sizing divides
 * by or multiplies, so it has to come first. Zooming goes through setSizeAboutCentre(); the resize
 * that follows reaches resizeEvent(), which refits the content, derives currentZoom_ from the real
 * size and feeds the badge. The close keys and close events both end in closePin(), which gives
 * the window back to the registry.
 */
#include "export/PinWindowController.h"

#include "core/Telemetry.h"
#include "document/Document.h"
#include "export/PinCommands.h"
#include "export/PinGeometry.h"
#include "export/PinHost.h"
#include "export/PinViewController.h"
#include "platform/VirtualKeys.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <cmath>

namespace {

double now() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Virtual key codes of the US keyboard (platform/VirtualKeys).
enum Key {
    kQ = 12,
    kW = 13,
    kEqual = 24,
    k5 = 23,
    kMinus = 27,
    k0 = 29,
    kKeypadPlus = 69,
    kKeypadMinus = 78,
    kKeypad0 = 82,
    kKeypad5 = 87,
    kLeft = 123,
    kRight = 124,
    kDown = 125,
    kUp = 126,
};

} // namespace

PinWindowController::PinWindowController(PinCommands& registry, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), registry_(registry) {
    setWindowTitle(QStringLiteral("Glimra pin"));
    // A close must not delete the window; registry_.remove() in closePin() ends its life.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(int(PinGeometry::minSide), int(PinGeometry::minSide));
    setFocusPolicy(Qt::StrongFocus);
    // resizeEvent() uses controller_ without a null check, so it must exist before the window is
    // first shown.
    controller_ = new PinViewController(registry_, this);
}

PinWindowController::~PinWindowController() {
    // QImage copies share their pixels, which stay in memory until the last copy lets go, so the
    // content's image is dropped along with this one.
    image_ = QImage();
    if (controller_) controller_->clearImage();
}

std::optional<QSizeF> PinWindowController::screenSize() const {
    if (QScreen* s = screen()) return QSizeF(s->geometry().size());
    return std::nullopt;
}

void PinWindowController::show(const QImage& image, QPointF mid, double dpr) {
    image_ = image;
    // A zero or negative ratio counts as 1, which keeps the divisions defined. 800 pixels at ratio
    // 2 give a natural width of 400 points.
    dpr_ = dpr > 0 ? dpr : 1.0;
    width_ = image.width() / dpr_;
    height_ = image.height() / dpr_;
    pinTime_ = now();

    // The screen the pin opens on decides its first scale.
    QScreen* screen = QGuiApplication::screenAt(mid.toPoint());
    // mid can lie outside every screen, for instance in a gap between two.
    if (!screen) screen = QGuiApplication::primaryScreen();
    const std::optional<QSizeF> screenPoints =
        screen ? std::optional<QSizeF>(QSizeF(screen->geometry().size())) : std::nullopt;
    const QSizeF size =
        PinGeometry::bounded(PinGeometry::initialSize(naturalSize(), screenPoints), screenPoints);

    controller_->setImage(image_);
    const QRect frame(int(std::lround(mid.x() - size.width() / 2)),
                      int(std::lround(mid.y() - size.height() / 2)), int(std::lround(size.width())),
                      int(std::lround(size.height())));
    // The natural size is already in place here, because the resize this causes computes the zoom
    // percentage from it.
    setGeometry(frame);
    QWidget::show();
    raise();
    activateWindow();
}

bool PinWindowController::zoom(bool in) {
    const std::optional<int> z = PinGeometry::zoomStep(currentZoom_, naturalSize(), in, screenSize());
    if (!z) return false;
    // The bounds may alter the requested size, so the zoom is not stored here: resizeEvent() works
    // it out from the size the window gets. With a natural size of 400 x 300, a step to 50 asks
    // for 200 x 150.
    setSizeAboutCentre(QSizeF(*z * width_ / 100, *z * height_ / 100));
    Telemetry::shared().eventDedup(in ? "pin:zoomIn" : "pin:zoomOut", {{"scale", currentZoom_}});
    return true;
}

void PinWindowController::zoomTo(int percent) {
    setSizeAboutCentre(QSizeF(percent * width_ / 100, percent * height_ / 100));
}

// Works out the size and reports it, but leaves setting the frame to the caller. With a natural
// width of 0 it returns before the percentages, which divide by the natural size.
QSizeF PinWindowController::userResize(QSizeF proposed) {
    const QSizeF size = PinGeometry::snapResize(proposed, naturalSize(), screenSize());
    if (width_ == 0) return size;
    // The pixels of the new size at the editor's ratio now.
    PinHost* host = registry_.host();
    const double dpr = host ? host->document().view().dpr() : dpr_;
    // The scale is the larger of the two rounded percentages: at a natural 400 x 300, a size of
    // 200 x 153 gives 50 and 51, so 51 is sent.
    const QVariantMap data{{"width", qint64(size.width() * dpr)},
                           {"height", qint64(size.height() * dpr)},
                           {"scale", qint64(std::max(std::lround(100 * size.width() / width_),
                                                     std::lround(100 * size.height() / height_)))}};
    Telemetry::shared().eventDedup("pin:resize", data);
    return size;
}

void PinWindowController::setSizeAboutCentre(QSizeF size) {
    size = PinGeometry::bounded(size, screenSize());
    // QRectF keeps the half point that QRect::center() cuts off at some widths. A frame at x 100
    // and 200 wide is centred on 200; widened to 300 it starts at x 50.
    const QPointF centre = QRectF(geometry()).center();
    setGeometry(QRect(int(std::lround(centre.x() - size.width() / 2)),
                      int(std::lround(centre.y() - size.height() / 2)), int(std::lround(size.width())),
                      int(std::lround(size.height()))));
}

void PinWindowController::moveBy(int dx, int dy) {
    move(pos() + QPoint(dx, dy));
}

void PinWindowController::closePin() {
    // closing_ is never reset, so a repeated close neither sends a second event nor removes the
    // pin twice.
    if (closing_) return;
    closing_ = true;
    hide();
    Telemetry::shared().event("pin:close", {{"duration", qint64(std::llround(now() - pinTime_))}});
    registry_.remove(this);
}

void PinWindowController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    controller_->setGeometry(rect());
    // Until show() has set a natural size there is no percentage to compute.
    if (width_ < 0.5 || height_ <= 0) return;
    const double p = PinGeometry::zoomPercent(QSizeF(size()), naturalSize());
    // The stored zoom is cut off while the badge is rounded: 66.7 % is kept as 66 and shown as 67.
    currentZoom_ = int(p);
    controller_->showZoom(int(std::lround(p)));
}

void PinWindowController::keyPressEvent(QKeyEvent* event) {
    const std::optional<int> code = VirtualKeys::fromEvent(*event);
    // 12 and 126 are the lowest and highest codes handled below; other keys keep Qt's default
    // handling.
    if (!code || *code < 12 || *code > 126) {
        QWidget::keyPressEvent(event);
        return;
    }
    const VirtualKeys::Modifiers m = VirtualKeys::modifiers(event->modifiers());
    const int step = m.shift ? 10 : 1;
    const auto transparency = [this](int percent) {
        Telemetry::shared().preset("pin:transparency", {{"method", "pin:shortcut"}});
        controller_->setTransparency(percent);
    };
    switch (*code) {
    case kW:
    case kQ:
        // Without the command modifier W and Q do nothing, yet the press is still accepted after
        // the switch.
        if (m.command) closePin();
        break;
    case kEqual:
    case kKeypadPlus:
        zoom(true);
        break;
    case kMinus:
    case kKeypadMinus:
        zoom(false);
        break;
    case k5:
    case kKeypad5:
        transparency(50);
        break;
    case k0:
    case kKeypad0:
        transparency(100);
        break;
    case kLeft:
        moveBy(-step, 0);
        break;
    case kRight:
        moveBy(step, 0);
        break;
    case kDown:
        moveBy(0, step);
        break;
    case kUp:
        moveBy(0, -step);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PinWindowController::closeEvent(QCloseEvent* event) {
    // Every way of closing (the window manager's too) goes through closePin.
    event->ignore();
    closePin();
}

void PinWindowController::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // ActivationChange arrives on both gaining and losing activation; isActiveWindow() picks out
    // the loss.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) controller_->hideToolbar();
}
