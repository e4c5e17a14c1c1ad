/*
 * Draws a pinned image and turns mouse input on it into moves, resizes, zoom steps and commands.
 * The view holds the image, its transparency and the state of a drag, while the window it belongs
 * to owns the geometry: zoom and resize requests go to window_, and showZoom() takes the resulting
 * percentage for the badge and the choice of scaling. Toolbar buttons and context menu share the
 * same handlers, differing in the telemetry method they pass. A single-shot timer hides the
 * toolbar, and showing the toolbar cancels it.
 */
#include "export/PinViewController.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "export/Exporter.h"
#include "export/PinCommands.h"
#include "export/PinGeometry.h"
#include "export/PinHost.h"
#include "export/PinWindowController.h"
#include "platform/Compositor.h"
#include "ui/CtrlButton.h"
#include "ui/CtrlDragOut.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr double cornerRadius = 8;
constexpr int edgeMargin = 6;
constexpr int toolbarInset = 6;
constexpr int hideDelayMs = 400;
// Under a see-through pin on a display without a compositor.
const QColor opaqueTint(58, 58, 60);

CtrlButton* toolbarButton(const QString& title, const QString& tip, QWidget* parent) {
    auto* b = new CtrlButton(title, parent);
    b->setToolTip(tip);
    // Clicking a button must not take the keyboard focus away from the pin.
    b->setFocusPolicy(Qt::NoFocus);
    b->textColor = QColor(Qt::white);
    b->backgroundColor = QColor(255, 255, 255, 30);
    b->backgroundColorHover = QColor(255, 255, 255, 60);
    b->backgroundColorPressed = QColor(255, 255, 255, 90);
    b->borderWidth = 0;
    b->setFixedSize(b->fontMetrics().horizontalAdvance(title) + 18, 20);
    // Comes after the last of the look's fields, so that it sees them all.
    b->updateLook();
    return b;
}

} // namespace

// The registry is held by reference and asked for its host at each use, so it must outlive the
// view.
PinViewController::PinViewController(PinCommands& registry, PinWindowController* window)
    : CtrlMouseListener(window), registry_(registry), window_(window) {
    // Moves without a button held are needed for the resize cursors at the edges.
    setMouseTracking(true);
    // When it is unknown whether a compositor runs, one is assumed. The translucency attribute has
    // to be set before the native window is created, since the window's alpha channel is settled
    // then.
    composited_ = Compositor::running().value_or(true);
    if (composited_) window->setAttribute(Qt::WA_TranslucentBackground);

    viewToolbar = new QWidget(this);
    viewToolbar->setObjectName(QStringLiteral("pinToolbar"));
    viewToolbar->setAttribute(Qt::WA_StyledBackground);
    viewToolbar->setStyleSheet(
        QStringLiteral("#pinToolbar { background: rgba(28, 28, 30, 215); border-radius: 5px; }"));
    auto* row = new QHBoxLayout(viewToolbar);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(4);

    btnClose = new CtrlButton(viewToolbar);
    btnClose->setToolTip(tr("Close"));
    btnClose->setFocusPolicy(Qt::NoFocus);
    btnClose->setFixedSize(14, 14);
    btnClose->cornerRadius = 7;
    btnClose->borderWidth = 0.5;
    btnClose->borderColor = QColor(0, 0, 0, qRound(0.4 * 255));
    btnClose->backgroundColor = QColor::fromRgbF(1, 0.37f, 0.34f);
    btnClose->backgroundColorHover = QColor::fromRgbF(1, 0.37f, 0.34f);
    btnClose->backgroundColorPressed = QColor::fromRgbF(0.75f, 0.28f, 0.25f);
    btnClose->updateLook();
    row->addWidget(btnClose);

    btnDragger = new CtrlDragOut(viewToolbar);
    btnDragger->setToolTip(tr("Drag the image out as a file"));
    btnDragger->setFixedSize(28, 20);
    // The handle's dark glyph needs a light backing on the dark toolbar.
    btnDragger->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 200); border-radius: 4px;"));
    row->addWidget(btnDragger);

    btnEdit = toolbarButton(tr("Edit"), tr("Open in the editor"), viewToolbar);
    btnCopy = toolbarButton(tr("Copy"), tr("Copy the image"), viewToolbar);
    row->addWidget(btnEdit);
    row->addWidget(btnCopy);

    viewZoom = new QWidget(viewToolbar);
    auto* badge = new QHBoxLayout(viewZoom);
    badge->setContentsMargins(4, 0, 4, 0);
    textZoom = new QLabel(viewZoom);
    textZoom->setStyleSheet(QStringLiteral("color: white;"));
    badge->addWidget(textZoom);
    row->addWidget(viewZoom);
    viewToolbar->hide();

    // Closing from the view's own handlers works because PinCommands::remove() defers the deletion
    // until they have returned.
    connect(btnClose, &QPushButton::clicked, this, [this] { window_->closePin(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { edit("pin:button"); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { copyImage("pin:button"); });

    menuContextual = new QMenu(this);
    menuContextual->addAction(tr("Edit"), this, [this] { edit("pin:contextmenu"); });
    menuContextual->addAction(tr("Copy"), this, [this] { copyImage("pin:contextmenu"); });
    menuContextual->addSeparator();
    menuContextual->addAction(QStringLiteral("50%"), this, [this] { zoomTo(50); });
    menuContextual->addAction(QStringLiteral("100%"), this, [this] { zoomTo(100); });
    menuContextual->addAction(QStringLiteral("200%"), this, [this] { zoomTo(200); });
    menuContextual->addSeparator();
    miTransparency = menuContextual->addAction(tr("Half Transparent"), this, [this] { menuTransparency(); });
    miTransparency->setCheckable(true);
    menuContextual->addSeparator();
    menuContextual->addAction(tr("Close"), this, [this] { window_->closePin(); });

    tmrHideToolbar_.setSingleShot(true);
    tmrHideToolbar_.setInterval(hideDelayMs);
    connect(&tmrHideToolbar_, &QTimer::timeout, this, [this] { viewToolbar->hide(); });
    // Coming back within the 400 ms stops the countdown, so briefly crossing the border does not
    // make the toolbar flicker.
    mouseInside = [this](bool inside) {
        if (inside)
            showToolbar();
        else
            hideToolbarSoon();
    };
}

void PinViewController::setImage(const QImage& image) {
    image_ = image;
    PinHost* host = registry_.host();
    // Built once and kept; it only supplies a file name when there is no host.
    static const Document noDocument;
    btnDragger->setHoldImage(image, Exporter::fileName(host ? host->document() : noDocument));
    update();
}

// From here on edit() and copyImage() do nothing with the image and painting stops before drawing
// one.
void PinViewController::clearImage() {
    image_ = QImage();
    btnDragger->clearHoldImage();
    update();
}

void PinViewController::showZoom(int percent) {
    textZoom->setText(QString::number(percent) + "%");
    // From 200 % up the image is drawn without smoothing, so its pixels stay sharp squares.
    nearest_ = percent >= 200;
    // The badge is the readout of the step just made: it shows for a moment.
    showToolbar();
    hideToolbarSoon();
    update();
}

void PinViewController::setTransparency(int percent) {
    transparency_ = percent;
    // Setting the check mark from code does not trigger the action, so this cannot loop back into
    // menuTransparency().
    miTransparency->setChecked(percent < 100);
    Telemetry::shared().event("pin:transparency", {{"transparency", percent}});
    update();
}

void PinViewController::menuTransparency() {
    // The preset comes first, giving the method for the event of the same name that
    // setTransparency() sends.
    Telemetry::shared().preset("pin:transparency", {{"method", "pin:context"}});
    // Anything other than 100 returns to fully opaque: 50 goes to 100, and so would 30.
    setTransparency(transparency_ == 100 ? 50 : 100);
}

void PinViewController::edit() {
    if (image_.isNull()) return;
    PinHost* host = registry_.host();
    // The event is sent only when the host has taken the image.
    if (host && host->editImage(image_)) Telemetry::shared().event("pin:edit");
    window_->closePin();
}

void PinViewController::edit(const QString& method) {
    Telemetry::shared().preset("pin:edit", {{"method", method}});
    edit();
}

void PinViewController::copyImage(const QString& method) {
    Telemetry::shared().preset("copyImage", {{"method", method}});
    if (image_.isNull()) return;
    Exporter::copyToClipboard(image_, window_->dpr());
    PinHost* host = registry_.host();
    Telemetry::shared().event("copyImage",
                              host ? Exporter::imageTelemetryProperties(host->document()) : QVariantMap());
}

void PinViewController::zoomTo(int percent) {
    Telemetry::shared().event("pin:zoomTo" + QString::number(percent), {{"method", "pin:context"}});
    window_->zoomTo(percent);
}

bool PinViewController::toolbarVisible() const {
    return viewToolbar->isVisible();
}

void PinViewController::showToolbar() {
    // A countdown still running would hide the toolbar just after it was shown.
    tmrHideToolbar_.stop();
    layoutToolbar();
    viewToolbar->show();
    viewToolbar->raise();
}

// Each call starts the full delay again, so during a run of zoom steps the badge stays until 400
// ms after the last one.
void PinViewController::hideToolbarSoon() {
    tmrHideToolbar_.stop();
    tmrHideToolbar_.start();
}

void PinViewController::hideToolbar() {
    tmrHideToolbar_.stop();
    viewToolbar->hide();
}

void PinViewController::layoutToolbar() {
    const int room = width() - 2 * toolbarInset;
    // The badge is the first to go when the pin is too narrow for the whole row.
    viewZoom->show();
    QSize want = viewToolbar->sizeHint();
    if (want.width() > room) {
        viewZoom->hide();
        want = viewToolbar->sizeHint();
    }
    // The row is squeezed into the room left when it is too wide even without the badge; the inner
    // maximum keeps the width from going negative.
    viewToolbar->setGeometry(toolbarInset, toolbarInset, std::min(want.width(), std::max(room, 0)),
                             want.height());
}

void PinViewController::resizeEvent(QResizeEvent* event) {
    CtrlMouseListener::resizeEvent(event);
    // A hidden toolbar can wait, as showToolbar() lays it out anyway.
    if (viewToolbar->isVisible()) layoutToolbar();
    updateShape();
}

// Without a compositor the corners cannot be transparent, so the window itself is cut to the
// rounded shape. The mask follows the size and has to be made again after each resize.
void PinViewController::updateShape() {
    if (composited_) return;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    window_->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void PinViewController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform, !nearest_);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // Filled before the clip and the opacity are set, so the tint is solid over the whole
    // rectangle and the window's mask does the rounding.
    if (!composited_) p.fillRect(rect(), opaqueTint);
    if (image_.isNull()) return;
    p.setClipPath(clip);
    p.setOpacity(transparency_ / 100.0);
    // Aspect fill: the window keeps the image's proportions, so this only trims rounding.
    const double scale = std::max(width() / double(image_.width()), height() / double(image_.height()));
    const QSizeF shown(image_.width() * scale, image_.height() * scale);
    const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    p.drawImage(target, image_);
}

void PinViewController::wheelEvent(QWheelEvent* event) {
    event->accept();
    // Scrolling that runs on after the fingers have left the touchpad must not keep zooming.
    if (event->phase() == Qt::ScrollMomentum) return;
    // Touchpads send pixel deltas, gathered 20 at a time; a wheel's click is one step.
    const bool continuous = !event->pixelDelta().isNull();
    const double dy = continuous ? event->pixelDelta().y() : event->angleDelta().y();
    if (continuous) {
        // The remainder carries over: two deltas of 12 make 24, which gives one step and leaves 4.
        // An event gives at most one step, so a delta of 50 leaves 30 for the next.
        totalScrollDelta_ += dy;
        if (std::abs(totalScrollDelta_) <= 20) return;
        totalScrollDelta_ += totalScrollDelta_ > 0 ? -20 : 20;
    }
    // The setting swaps which scroll direction zooms in.
    const bool in = Settings::shared().altZoomDirection() ? dy < 0 : dy > 0;
    Telemetry::shared().preset(in ? "pin:zoomIn" : "pin:zoomOut", {{"method", "scroll"}});
    window_->zoom(in);
}

void PinViewController::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // popup() returns at once instead of running an event loop of its own, so a chosen action runs
    // after this handler has finished.
    menuContextual->popup(event->globalPos());
}

// A corner gives two edges, the middle none. At a width of 200, x from 0 to 5 is the left edge and
// from 194 to 199 the right.
Qt::Edges PinViewController::edgesAt(QPoint pos) const {
    Qt::Edges edges;
    if (pos.x() < edgeMargin) edges |= Qt::LeftEdge;
    if (pos.x() >= width() - edgeMargin) edges |= Qt::RightEdge;
    if (pos.y() < edgeMargin) edges |= Qt::TopEdge;
    if (pos.y() >= height() - edgeMargin) edges |= Qt::BottomEdge;
    return edges;
}

void PinViewController::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        CtrlMouseListener::mousePressEvent(event);
        return;
    }
    // Kept in global coordinates, because the window moves under the pointer and local ones would
    // shift with it. A value here also marks a drag as under way; the frame and edges are those at
    // the press and stay fixed throughout.
    pressGlobal_ = event->globalPosition().toPoint();
    pressFrame_ = window_->geometry();
    pressEdges_ = edgesAt(event->position().toPoint());
    event->accept();
}

void PinViewController::mouseMoveEvent(QMouseEvent* event) {
    // With no drag under way the move only picks the cursor. The button is tested too, so a
    // leftover press position does not drag the window once the left button is up.
    if (!pressGlobal_ || !(event->buttons() & Qt::LeftButton)) {
        const Qt::Edges e = edgesAt(event->position().toPoint());
        // The top left and bottom right corners share one diagonal cursor, the other two corners
        // the opposite one.
        const bool diagonalA =
            (e & Qt::LeftEdge && e & Qt::TopEdge) || (e & Qt::RightEdge && e & Qt::BottomEdge);
        const bool diagonalB =
            (e & Qt::RightEdge && e & Qt::TopEdge) || (e & Qt::LeftEdge && e & Qt::BottomEdge);
        if (diagonalA)
            setCursor(Qt::SizeFDiagCursor);
        else if (diagonalB)
            setCursor(Qt::SizeBDiagCursor);
        else if (e & (Qt::LeftEdge | Qt::RightEdge))
            setCursor(Qt::SizeHorCursor);
        else if (e & (Qt::TopEdge | Qt::BottomEdge))
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
        CtrlMouseListener::mouseMoveEvent(event);
        return;
    }
    // Measured from the press rather than from the previous move, so rounding and snapping do not
    // add up along the drag.
    const QPoint d = event->globalPosition().toPoint() - *pressGlobal_;
    // A press away from the edges moves the whole window.
    if (!pressEdges_) {
        window_->move(pressFrame_.topLeft() + d);
        return;
    }
    const QSizeF natural = window_->naturalSize();
    // Both sides are divided by below.
    if (natural.width() <= 0 || natural.height() <= 0) return;
    double w = pressFrame_.width();
    // A left or right edge decides the width, at corners too, where vertical movement is ignored.
    // Dragging the left edge to the left gives a negative d.x(), hence the minus sign.
    if (pressEdges_ & (Qt::LeftEdge | Qt::RightEdge)) {
        w += pressEdges_ & Qt::RightEdge ? d.x() : -d.x();
    } else {
        // With only the top or bottom edge held, the height leads and the width follows: a frame
        // of 400 x 200 with the same natural size, pulled down by 50, becomes 250 high and so 500
        // wide.
        const double h = pressFrame_.height() + (pressEdges_ & Qt::BottomEdge ? d.y() : -d.y());
        w = h * natural.width() / natural.height();
    }
    // The window keeps the image's proportions; the opposite edges stay where they were.
    const QSizeF size = window_->userResize(QSizeF(w, w * natural.height() / natural.width()));
    const int nw = int(std::lround(size.width())), nh = int(std::lround(size.height()));
    // Worked out from the size handed back, not the one proposed, or the fixed edge would drift
    // whenever the two differ. With a frame at x 100 and 400 wide, a left drag to 500 puts x at 0
    // and the right edge stays at 500.
    const int x = pressEdges_ & Qt::LeftEdge ? pressFrame_.x() + pressFrame_.width() - nw : pressFrame_.x();
    const int y = pressEdges_ & Qt::TopEdge ? pressFrame_.y() + pressFrame_.height() - nh : pressFrame_.y();
    window_->setGeometry(x, y, nw, nh);
}

void PinViewController::mouseReleaseEvent(QMouseEvent* event) {
    // Later moves go back to picking the cursor until the next left press.
    pressGlobal_.reset();
    CtrlMouseListener::mouseReleaseEvent(event);
}
