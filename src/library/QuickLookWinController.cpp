/*
 * Shows one picture in a frameless panel and decodes it away from the GUI thread. loadImage()
 * collects the screen geometry and sends a worker to the file; loaded() then runs on the main
 * thread and fills the panel. showWindow() may come before or after that, so ready_ and
 * showWanted_ record which half has happened and reveal() runs once both have. A new load and
 * hide() both raise generation_, which makes results with an older number void. Clicks on the
 * picture or the curtain and failed loads all end in hide().
 */
#include "library/QuickLookWinController.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "library/ClickableImageView.h"
#include "library/CurtainWindowController.h"
#include "platform/Dispatch.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxWidth = 1200;
constexpr int kCornerRadius = 10;

// Width and height within the bounds, keeping the image's proportions and never enlarging it.
QSize fitted(QSize image, double maxWidth, double maxHeight) {
    // The height must not be 0, which panelFrame() checks beforehand. Example: 2400 x 1200 in a
    // room of 1000 x 400 has r = 2, so the width becomes 1000 and the height 500; that is too
    // tall, so the result is 800 x 400.
    const double r = double(image.width()) / image.height();
    double width = std::min({maxWidth, double(kMaxWidth), double(image.width())});
    double height = std::round(width / r);
    if (height > maxHeight) {
        height = maxHeight;
        width = std::round(r * maxHeight);
    }
    // A very flat image can round to height 0: 3000 x 1 at width 1200 gives 0.4. Callers therefore
    // test the result for emptiness.
    return QSize(int(width), int(height));
}

// The panel's outline: its corners cut round even where no compositing manager draws transparency.
QRegion roundedRegion(QSize size) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kCornerRadius, kCornerRadius);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

std::optional<QRect> QuickLookWinController::panelFrame(QSize imageSize, std::optional<QRect> sender,
                                                        const QRect& visible) {
    if (imageSize.isEmpty() || visible.isEmpty()) return std::nullopt;
    if (sender) {
        const QRect& s = *sender;
        // The 50 is the 30 by which the panel starts lower plus 20 free at the bottom; the 40
        // below is the gap of 16 plus 24 to the screen's edge. With a free area of 1920 x 1040 at
        // the origin and a sender at (1000, 100), 800 wide, the rooms are 890 high, 960 left and
        // 80 right. A 1600 x 900 image then becomes 960 x 540 at (24, 130).
        const double maxHeight = double(visible.y() + visible.height()) - s.y() - 50;
        const double leftRoom = double(s.x()) - visible.x() - 40;
        const double rightRoom = double(visible.x() + visible.width()) - (s.x() + s.width()) - 40;
        if (maxHeight > 0 && (leftRoom > 0 || rightRoom > 0)) {
            // Any room on the left wins, even when the right side has more.
            const bool left = leftRoom > 0;
            const QSize size = fitted(imageSize, left ? leftRoom : rightRoom, maxHeight);
            if (!size.isEmpty()) {
                const int x = left ? s.x() - size.width() - 16 : s.x() + s.width() + 16;
                return QRect(QPoint(x, s.y() + 30), size);
            }
        }
        // No room beside the sender: centred on the screen as without one.
    }
    const QSize size = fitted(imageSize, visible.width() - 40, visible.height() - 50);
    if (size.isEmpty()) return std::nullopt;
    return QRect(QPoint(visible.x() + (visible.width() - size.width()) / 2,
                        visible.y() + (visible.height() - size.height()) / 2),
                 size);
}

QuickLookWinController::QuickLookWinController(Settings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {
    // The panel has no parent widget, so the destructor has to delete it. The focus flag and
    // WA_ShowWithoutActivating together leave the keyboard with the window that had it.
    auto* panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                           Qt::WindowDoesNotAcceptFocus);
    panel->setObjectName(QStringLiteral("libQuickLook"));
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->resize(600, 400);
    panel_ = panel;

    curtainController_ = new CurtainWindowController(this);
    curtainController_->onClick = [this] { hide(); };

    imageView_ = new ClickableImageView(panel);
    imageView_->setGeometry(panel->rect());
    imageView_->onClick = [this] { hide(); };
}

QuickLookWinController::~QuickLookWinController() {
    delete panel_.data();
}

void QuickLookWinController::loadImage(const QString& path, QWidget* sender) {
    QScreen* screen = sender && sender->screen() ? sender->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // Widgets and screens may be touched only on the GUI thread, so the worker gets plain copies
    // of these values.
    const QRect visible = screen->availableGeometry();
    std::optional<QRect> senderFrame;
    // A hidden sender counts as none, and the panel is centred.
    if (sender && sender->isVisible()) senderFrame = sender->frameGeometry();
    const double dpr = screen->devicePixelRatio();

    // From here on, results of earlier loads are ignored, and showWindow() waits for this picture.
    const quint64 generation = ++generation_;
    ready_ = false;
    QPointer<QuickLookWinController> self(this);
    // A screenshot can be large: it is read, at the size the panel shows it, away from the GUI thread.
    Dispatch::background(
        [self, generation, path, visible, senderFrame, dpr] {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            // This is the size as stored in the file. A quarter turn swaps the sides, and without
            // the swap the frame would have the wrong proportions. An unreadable file gives an
            // invalid size, hence no frame and a null image, which loaded() treats as a failure.
            QSize size = reader.size();
            if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
            const std::optional<QRect> frame = panelFrame(size, senderFrame, visible);
            QImage image;
            if (frame) {
                // At a ratio of 2 a frame of 960 x 540 covers 1920 x 1080 pixels. The reader is
                // told to scale only when that is narrower than the picture, so a 1600-pixel-wide
                // one is read in full.
                const QSize pixels = (QSizeF(frame->size()) * dpr).toSize();
                if (pixels.width() < size.width()) reader.setScaledSize(pixels);
                image = reader.read();
                image.setDevicePixelRatio(dpr);
            }
            Dispatch::main([self, generation, image, frame = frame.value_or(QRect())] {
                // The controller may have been destroyed while the worker was reading; self is
                // then null.
                if (self) self->loaded(generation, image, frame);
            });
        },
        Dispatch::Priority::UserInitiated);
}

void QuickLookWinController::loaded(quint64 generation, const QImage& image, const QRect& frame) {
    if (generation != generation_) return; // a newer picture was asked for meanwhile
    if (image.isNull()) {
        Telemetry::shared().oops(QStringLiteral("loadImage(from:sender:)"),
                                 QStringLiteral("Can't load image from file"));
        // Never a panel without its picture, nor with the picture of another file.
        hide();
        return;
    }
    imageView_->setImage(image);
    panel_->setGeometry(frame);
    imageView_->setGeometry(panel_->rect());
    // The mask is a fixed shape and does not follow the panel's size, so it is made anew for each
    // picture.
    panel_->setMask(roundedRegion(frame.size()));
    ready_ = true;
    if (showWanted_) reveal();
}

void QuickLookWinController::showWindow() {
    showWanted_ = true;
    if (ready_) reveal();
}

void QuickLookWinController::reveal() {
    // The wish is used up here. A later load while the panel is up replaces the picture in place
    // without another reveal().
    showWanted_ = false;
    if (settings_.libQLCurtain()) {
        curtainController_->showWindow();
        // The library window stays above the curtain.
        if (caller) caller->raise();
    }
    // Shown and raised last, so that the panel ends above both the curtain and the library window.
    panel_->show();
    panel_->raise();
    isOn_ = true;
    Q_EMIT shown();
}

void QuickLookWinController::hide() {
    // Read before the flags are cleared. A hide() with nothing shown or asked for, such as a
    // second click, does not run onHidden.
    const bool wasUp = isOn_ || showWanted_;
    // A load still on its way must not bring the panel back.
    ++generation_;
    ready_ = false;
    showWanted_ = false;
    imageView_->setImage(QImage());
    curtainController_->hide();
    panel_->hide();
    isOn_ = false;
    // Runs last, so a callback that asks for a new preview does not have its request wiped by the
    // resets above.
    if (wasUp && onHidden) onHidden();
}
