/*
 * Runs the thumbnail's life from a capture to its closing. show() works out the size and place,
 * fills the view, cuts the window's shape and brings it forward, at once or after the application
 * has been hidden. From then on button clicks arrive in onButton() and keys in keyDown(), and both
 * turn into a telemetry preset followed by commandRequested. Closing goes through hidePreview() or
 * closeQuietly(), which drop the picture before they close the window; in auto closing mode the
 * loss of activation leads there too.
 */
#include "export/PreviewWindowController.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "core/Trace.h"
#include "document/KeyEvt.h"
#include "export/ExportHost.h"
#include "platform/ActivationPolicy.h"
#include "platform/Compositor.h"
#include "platform/VirtualKeys.h"
#include "platform/WindowActivation.h"
#include "ui/CtrlHelper.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

// Virtual key codes of the keys the thumbnail takes.
enum Key : int {
    kS = 1,
    kC = 8,
    kQ = 12,
    kW = 13,
    kE = 14,
    kO = 31,
    kP = 35,
    kReturn = 36,
    kTab = 48,
    kEscape = 53,
    kNumEnter = 76,
    kF2 = 120,
};

// Rounds halves away from zero, 2.5 to 3 and -2.5 to -3; negative values occur on screens left of
// or above the first one.
int roundAway(double v) {
    return int(std::lround(v));
}

// Read afresh on each call, so a changed setting counts from the next show or deactivation.
bool isAutoClosing() {
    return Settings::shared().thumbnailClosing() == Choice::ThumbnailClosing::Auto;
}

} // namespace

PreviewWindowController::PreviewWindowController(ExportHost& host, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), host_(host) {
    setWindowTitle(QStringLiteral("Glimra Preview"));
    setObjectName(QStringLiteral("Preview"));
    // Translucent corners only where a compositor blends them; otherwise the window is cut to its shape.
    if (Compositor::running().value_or(true)) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    viewController = new PreviewViewController(this);
    connect(viewController, &PreviewViewController::clicked, this,
            [this](PreviewViewController::Button b) { onButton(b); });
    // Lets the window itself hold the keyboard focus, so that key presses reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
}

// Fits the picture to the box width first, caps the height, then derives the width back from that
// height to keep the proportions. In manual mode 1000 by 500 pixels give a box of 186 by 93 and a
// window 93 + 70 = 163 high; 500 by 1000 would need a height of 372, is capped at 190, and so gets
// a width of 95. An empty image counts as one pixel a side, which avoids a division by zero.
PreviewWindowController::Size PreviewWindowController::sizeFor(QSize imagePixels, bool autoClosing) {
    const double w = std::max(1, imagePixels.width()), h = std::max(1, imagePixels.height());
    const int boxH =
        std::min(roundAway(PreviewViewController::maxBoxWidth * h / w), PreviewViewController::maxBoxHeight);
    const int boxW = roundAway(w * boxH / h);
    // Below 20 the box no longer shrinks the window: a box 10 high in auto mode still gives 20 +
    // 54 = 74.
    const int height = std::max(boxH, 20) + (autoClosing ? 54 : 70);
    return {QSize(boxW, boxH), QSize(PreviewViewController::contentWidth, height)};
}

QPoint PreviewWindowController::placement(const QRectF& rect, QPointF pointer, QSize window,
                                          const QList<QRect>& screens) {
    // The window reaches from the pointer into the area: left of it when the pointer is nearer the
    // area's right edge, above it when nearer the bottom edge (ties: right of and above the pointer).
    const double px = pointer.x(), py = pointer.y();
    // With a capture from (100, 100) to (500, 400), the pointer at its bottom right corner and a
    // window of 204 by 147, the top left becomes (296, 253), inside the area.
    double x = std::abs(rect.right() - px) < std::abs(rect.left() - px) ? px - window.width() : px;
    double y = std::abs(rect.top() - py) < std::abs(rect.bottom() - py) ? py : py - window.height();
    // The full frame of the pointer's screen, so the thumbnail may cover a panel.
    for (const QRect& s : screens) {
        const QRectF f(s);
        // Right and bottom edges are exclusive, so a pointer on the border of two adjoining
        // screens belongs to one of them. A pointer on no screen leaves the position unclamped.
        if (px < f.left() || px >= f.right() || py < f.top() || py >= f.bottom()) continue;
        // The right and bottom limits are applied last and win when the window is larger than the
        // screen.
        x = std::min(std::max(x, f.left()), f.right() - window.width());
        y = std::min(std::max(y, f.top()), f.bottom() - window.height());
    }
    return {roundAway(x), roundAway(y)};
}

void PreviewWindowController::show(const QImage& image, const QRectF& rect) {
    const Size size = sizeFor(image.size(), isAutoClosing());
    viewController->applySettings();
    setFixedSize(size.window);
    viewController->setGeometry(QRect(QPoint(0, 0), size.window));
    viewController->setImage(image, size.box);
    QList<QRect> screens;
    for (QScreen* s : QGuiApplication::screens())
        screens << s->geometry();
    move(placement(rect, QCursor::pos(), size.window, screens));
    // Needs the final size, since the mask is built from the window's rectangle.
    updateShape();
    Telemetry::shared().event("preview", {{"width", size.box.width()}, {"height", size.box.height()}});

    if (ActivationPolicy::current() != ActivationPolicy::Policy::Regular) {
        activate();
    } else {
        // The editor made the application a regular one: hide it first, then come forward on our own.
        host_.hideApp();
        // The timer is tied to this window, so it is dropped if the window is destroyed within the
        // delay.
        QTimer::singleShot(100, this, [this] { activate(); });
    }
    viewController->resetButtons();
}

void PreviewWindowController::activate() {
    QWidget::show();
    raise();
    activateWindow();
    // The window manager may hold a new window back from the focus: ask it as a pager would.
    QTimer::singleShot(10, this, [self = QPointer<PreviewWindowController>(this)] {
        // By now the window may be closed or already active; both cases need no further request.
        if (self && self->isVisible() && !self->isActiveWindow()) WindowActivation::forceActivate(self);
    });
}

// Chooses between a mask and blended corners. The translucency attribute is set only in the
// constructor, so a window built without a compositor goes on painting an opaque background after
// one starts, though its mask is then cleared.
void PreviewWindowController::updateShape() {
    const bool shaped = !Compositor::running().value_or(true);
    viewController->opaque = shaped || !testAttribute(Qt::WA_TranslucentBackground);
    if (shaped) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), 12.5, 12.5);
        setMask(QRegion(outline.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
}

void PreviewWindowController::hidePreview() {
    viewController->clearImage();
    close();
    Telemetry::shared().event("hidePreview");
}

void PreviewWindowController::closeQuietly() {
    viewController->clearImage();
    close();
}

// Both ways of closing pass through here, so the hint panel cannot outlive the thumbnail on
// either.
void PreviewWindowController::closeEvent(QCloseEvent* event) {
    viewController->ctrlHelperTooltip->hideNow();
    QWidget::closeEvent(event);
}

void PreviewWindowController::preset(const QString& name, const QString& method) {
    Telemetry::shared().preset(name, {{"method", method}});
}

// Copy, Save and Upload leave the thumbnail open; Edit, Ocr and Pin close it, and only after the
// command has been emitted. The preset also precedes the command.
void PreviewWindowController::onButton(PreviewViewController::Button button) {
    using B = PreviewViewController::Button;
    const QString method = QStringLiteral("preview:Button");
    switch (button) {
    case B::Copy:
        preset("copyImage", method);
        Q_EMIT commandRequested(Command::Copy);
        break;
    case B::Save:
        preset("saveImage", method);
        Q_EMIT commandRequested(Command::Save);
        break;
    case B::Edit:
        preset("show", method);
        Q_EMIT commandRequested(Command::Edit);
        closeQuietly();
        break;
    case B::Ocr:
        preset("ocr_api", method);
        Q_EMIT commandRequested(Command::RecognizeText);
        closeQuietly();
        break;
    case B::Upload:
        preset("uploadImage", method);
        Q_EMIT commandRequested(Command::Upload);
        break;
    case B::Pin:
        preset("pin", method);
        Q_EMIT commandRequested(Command::Pin);
        closeQuietly();
        break;
    case B::Close:
        closeQuietly();
        break;
    }
}

// Most letters count only with the command modifier; F2, Return, Enter and Escape work without it.
// A false result hands the key back to the caller, as for a plain C or a key with no known code.
bool PreviewWindowController::keyDown(const QKeyEvent& event) {
    const std::optional<int> code = VirtualKeys::fromEvent(event);
    const VirtualKeys::Modifiers mods = VirtualKeys::modifiers(event.modifiers());
    if (tracing()) std::printf("preview: KeyEvt(code: %d, modifiers: %u, char: \"%s\")\n", code.value_or(-1),
                KeyEvt::pack(mods), event.text().toUtf8().constData());
    std::fflush(stdout);
    if (!code) return false;
    const QString method = "preview:" + keyName(*code, mods);
    const bool cmd = mods.command;
    switch (*code) {
    case kS:
        if (!cmd) return false;
        if (!mods.shift) {
            preset("saveImage", method);
            Q_EMIT commandRequested(Command::Save);
        } else {
            preset("saveImageAs", method);
            // The application is hidden before the command goes out, as it is for text recognition
            // below.
            host_.hideApp();
            Q_EMIT commandRequested(Command::SaveAs);
        }
        return true;
    case kC:
        if (!cmd) return false;
        preset("copyImage", method);
        Q_EMIT commandRequested(Command::Copy);
        return true;
    case kW:
    case kQ:
        if (!cmd) return false;
        host_.hideApp();
        return true;
    case kE:
        if (!cmd) return false;
        preset("uploadImage", method);
        Q_EMIT commandRequested(Command::Upload);
        return true;
    case kF2:
        preset("uploadImage", method);
        Q_EMIT commandRequested(Command::Upload);
        return true;
    case kP:
        if (!cmd) return false;
        preset("pin", method);
        Q_EMIT commandRequested(Command::Pin);
        hidePreview();
        return true;
    case kO:
        if (!cmd) return false;
        preset("ocr_api", method);
        host_.hideApp();
        Q_EMIT commandRequested(Command::RecognizeText);
        return true;
    case kReturn:
    case kNumEnter:
        preset("show", method);
        Q_EMIT commandRequested(Command::Edit);
        hidePreview();
        return true;
    case kEscape: {
        const QString name = keyName(*code, mods);
        Telemetry::shared().event("hidePreview", {{"method", "hotkey:" + name}});
        // The two settings are independent, so Escape may copy, save, do both or neither. The
        // commands go out before hidePreview() drops the picture.
        if (Settings::shared().copyOnEsc()) {
            preset("copyImage", method);
            Q_EMIT commandRequested(Command::Copy);
        }
        if (Settings::shared().saveOnEsc()) {
            preset("saveImage", method);
            Q_EMIT commandRequested(Command::SaveQuietly);
        }
        hidePreview();
        return true;
    }
    default:
        return false;
    }
}

void PreviewWindowController::keyPressEvent(QKeyEvent* event) {
    if (keyDown(*event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

bool PreviewWindowController::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Escape and Tab reach the key map whatever control would take them; Tab then moves no focus.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool taken =
            key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Escape;
        // While the window is inactive or a modal window is open, these keys take Qt's normal
        // route instead.
        if (taken && isActiveWindow() && !QGuiApplication::modalWindow()) {
            // The result is ignored: Tab has no case in keyDown(), yet it is swallowed here.
            keyDown(*key);
            return true;
        }
        break;
    }
    case QEvent::WindowDeactivate:
        // The visibility test ignores a deactivation that arrives once the window is hidden, so
        // such a closing is not reported again.
        if (isVisible() && isAutoClosing()) {
            preset("hidePreview", QStringLiteral("blur"));
            hidePreview();
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
