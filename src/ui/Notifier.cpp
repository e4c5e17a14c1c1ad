/*
 * Shows notices in a reused window that slides in from the top of a screen, or as system
 * notifications with that window as fallback, and also a separate help popover. A notice is
 * measured first, then placed above the screen, animated down and, if it has a duration, scheduled
 * to fade. The state string goes from "shown" through "closing" to "hidden", and one timer id
 * serves both the wait and the fade. The stored action is shared by the notice's button and the
 * system notification's click.
 */
#include "ui/Notifier.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/Trace.h"
#include "platform/Appearance.h"
#include "platform/Dispatch.h"
#include "platform/Notifications.h"
#include "ui/CtrlButton.h"
#include "ui/CtrlMouseListener.h"
#include "ui/ImageResource.h"
#include "ui/NotificationView.h"
#include "ui/WinNotifier.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// Limits handed to DisplayText::safe for the in-app notice and the system notification alike.
constexpr int maxTitleLength = 200;
constexpr int maxMessageLength = 600;

} // namespace

// Made on first use and held by a plain pointer, so it is not destroyed with the other statics at
// exit, when QApplication may already be gone.
Notifier& Notifier::shared() {
    static auto* instance = new Notifier;
    return *instance;
}

Notifier::Notifier(QObject* parent) : QObject(parent) {}

Notifier::~Notifier() {
    // The timer callbacks hold a bare this, so the pending one is cancelled before anything is
    // deleted. The view goes with the window, its parent; the popover has no parent and needs its
    // own delete.
    cancelHideTimer();
    delete winNotifier_;
    delete popoverHelper.data();
}

CtrlButton* Notifier::customButton() const {
    return view_ ? view_->button() : nullptr;
}

// Centred on the whole screen, but placed below whatever is reserved at its top: with the screen's
// top at 0 and the available area starting at 25, y is 25.
QRect Notifier::finalFrame(const QRect& screen, const QRect& available, int height) {
    const int menuBar = std::max(0, available.top() - screen.top());
    const int left = screen.x() + screen.width() / 2 - windowWidth / 2;
    return QRect(left, screen.top() + menuBar, windowWidth, height);
}

// Uses the same x as finalFrame(), so the slide is purely vertical. With the screen's top at 0 and
// a height of 122, y is -59.
QRect Notifier::slideStartFrame(const QRect& screen, int height) {
    const int left = screen.x() + screen.width() / 2 - windowWidth / 2;
    // The bottom edge 63 points below the screen's top: the window starts mostly above the screen.
    return QRect(left, screen.top() + 63 - height, windowWidth, height);
}

void Notifier::setLastActive(QObject* owner, std::function<double()> time, std::function<QScreen*()> screen) {
    lastActiveTime_.set(owner, std::move(time));
    lastActiveScreen_.set(owner, std::move(screen));
}

// A screen reported active less than 2 ago on the timers_ clock wins, so the time callback must
// use that clock: with now at 12, a time of 10.5 counts and 10 does not. A null screen falls
// through to the notice's current screen, then the primary one, then the first in the list. The
// result is null only when there are no screens.
QScreen* Notifier::chooseScreen() const {
    if (lastActiveTime_ && lastActiveScreen_ && timers_->now() - lastActiveTime_() < 2)
        if (QScreen* s = lastActiveScreen_()) return s;
    if (winNotifier_ && winNotifier_->screen()) return winNotifier_->screen();
    if (QScreen* s = QGuiApplication::primaryScreen()) return s;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

void Notifier::makeWindow() {
    if (winNotifier_) return;
    auto* win = new WinNotifier;
    win->manager = this;
    win->resize(windowWidth, windowHeight);
    auto* view = new NotificationView(win);
    // The margins are 31 on each side, 24 above and 46 below. show() repeats these numbers when it
    // resizes the view, so both places must change together.
    view->setGeometry(31, 24, windowWidth - 62, windowHeight - 24 - 46);
    win->plateRect = QRectF(view->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5);
    view->listener()->mouseInside = [this](bool inside) { pointerInside(inside); };
    connect(view->button(), &QAbstractButton::clicked, this, &Notifier::buttonClicked);
    winNotifier_ = win;
    view_ = view;
}

// Clearing the id makes a second call harmless. The timer callbacks clear it too when they fire,
// so a spent id is not cancelled later.
void Notifier::cancelHideTimer() {
    if (timerHide_) timers_->cancel(timerHide_);
    timerHide_ = 0;
}

void Notifier::show(const QString& title, const QString& message, std::optional<QColor> image,
                    const QString& button, bool isError, std::optional<double> duration,
                    std::function<void()> action) {
    // The parameter is a copy, so showResult() and alertFallback() can pass action_ itself without
    // losing it in this move.
    action_ = std::move(action);
    keptOff_ = false;
    // A missing duration means the default. A duration of 0 or less schedules no hiding here, so
    // the notice stays until something else hides it, such as its button or the pointer leaving
    // it.
    const double d = duration.value_or(defaultDuration);
    cancelHideTimer();
    makeWindow();
    WinNotifier* win = winNotifier_;
    NotificationView* view = view_;

    view->header()->setText(DisplayText::safe(title, maxTitleLength));
    view->message()->setText(DisplayText::safe(message, maxMessageLength));
    CtrlButton* btn = view->button();
    // The button is settled before the height is measured, because a visible button narrows the
    // text and can add lines.
    if (!button.isEmpty()) {
        btn->setText(DisplayText::safe(button, 40));
        btn->setVisible(true);
    } else {
        btn->setVisible(false);
    }
    if (image && image->isValid()) {
        view->swatchColor = *image;
        view->box()->setVisible(true);
        view->image()->setVisible(false);
    } else {
        view->box()->setVisible(false);
        view->image()->setVisible(true);
    }
    const QString icon =
        isError ? QStringLiteral("24-notification-warning") : QStringLiteral("24-notification-logo");
    view->image()->setPixmap(ImageResource::named(icon));
    view->image()->setProperty("imageName", icon);
    // The notice grows downwards until title and message fit whole.
    const int viewHeight = view->preferredHeight();
    // The space around the view stays constant: a view 28 taller than its minimum makes the window
    // 28 taller too.
    const int height = viewHeight + windowHeight - NotificationView::viewHeight;
    view->setGeometry(31, 24, windowWidth - 62, viewHeight);
    // Called explicitly because setGeometry() sends no resize event when the size is unchanged,
    // though the texts or the button may differ. isCut() below relies on the new geometry.
    view->layoutContent();
    // A cut text can still be read in full under the pointer.
    for (QLabel* label : {view->header(), view->message()})
        label->setToolTip(NotificationView::isCut(label) ? label->text() : QString());

    QScreen* screen = chooseScreen();
    const QRect geo = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    const QRect avail = screen ? screen->availableGeometry() : geo;
    // A slide left over from the previous notice would keep moving the window against the new one.
    if (slide_) slide_->stop();
    // A fade still running from the last notice would turn the new one transparent.
    for (auto* anim : win->findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly))
        if (anim->propertyName() == "windowOpacity") anim->stop();
    if (screen && win->screen() != screen) win->setScreen(screen);
    win->setGeometry(slideStartFrame(geo, height));

    win->plateRect = QRectF(view->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5);
    applyAppearance();
    win->updateShape();
    win->setWindowOpacity(1);
    win->show();
    win->raise();

    auto* slide = new QPropertyAnimation(win, "pos", win);
    slide->setDuration(slideMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    // No start value is set, so the animation begins at the window's position when started. That
    // is the slide start frame given above, which therefore has to be applied first.
    slide->setEndValue(finalFrame(geo, avail, height).topLeft());
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    slide_ = slide;

    // Has to come before scheduleHide(), which returns at once while the state is still "hidden".
    state_ = QStringLiteral("shown");
    if (d > 0) scheduleHide(d);
}

void Notifier::showResult(const QString& title, const QString& message, std::optional<QColor> image,
                          const QString& button, std::function<void()> action) {
    // Custom shows the notice at once and System asks for permission first; in other modes nothing
    // appears. The permission answer may arrive after this object is gone, hence the guarded
    // pointer.
    const Choice::NotificationType mode = Settings::shared().notificationType();
    // Set in every mode: a system notification's click runs it too.
    action_ = std::move(action);
    if (mode == Choice::NotificationType::Custom) {
        show(title, message, image, button, false, std::nullopt, action_);
    } else if (mode == Choice::NotificationType::System) {
        QPointer<Notifier> self(this);
        notifications()->requestAuthorization([self, title, message, image, button](bool granted) {
            if (self) self->postSystemNotification(granted, title, message, image, button);
        });
    }
}

// Hiding takes two timers in turn. The first waits for the given delay and starts the fade; the
// second waits for the fade's length and closes the window. The state is "closing" from the start
// of the wait, not only during the fade, and the first callback gives up if it has changed since.
// Calling this again restarts the wait.
void Notifier::scheduleHide(double after) {
    if (state_ == QLatin1String("hidden")) return;
    state_ = QStringLiteral("closing");
    cancelHideTimer();
    timerHide_ = timers_->after(after, [this] {
        timerHide_ = 0;
        if (state_ != QLatin1String("closing") || !winNotifier_) return;
        auto* fade = new QPropertyAnimation(winNotifier_, "windowOpacity", winNotifier_);
        fade->setDuration(int(fadeDuration * 1000));
        fade->setEndValue(0.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
        // The animation deletes itself when it stops, possibly before this callback runs, so it is
        // held by a guarded pointer. If still running, it is stopped first, or it could lower the
        // opacity again after the reset to 1.
        timerHide_ = timers_->after(fadeDuration, [this, fade = QPointer<QPropertyAnimation>(fade)] {
            timerHide_ = 0;
            if (fade) fade->stop();
            if (winNotifier_) {
                winNotifier_->close();
                winNotifier_->setWindowOpacity(1);
            }
            state_ = QStringLiteral("hidden");
        });
    });
}

// Brings the last notice back without sliding and without scheduling a new hide. It then stays
// until the pointer leaves it or another call hides it.
void Notifier::reshow() {
    cancelHideTimer();
    if (winNotifier_) {
        // Brought back during its fade, the notice would stay up but invisible.
        for (auto* anim :
             winNotifier_->findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly))
            if (anim->propertyName() == "windowOpacity") anim->stop();
        winNotifier_->setWindowOpacity(1);
    }
    if (state_ == QLatin1String("hidden") && winNotifier_) {
        winNotifier_->updateShape();
        winNotifier_->setWindowOpacity(1);
        winNotifier_->show();
        winNotifier_->raise();
    }
    state_ = QStringLiteral("shown");
}

// Hides the window for a while but leaves the state and the hide timer alone, so the countdown
// goes on. Returns whether a visible notice was hidden.
bool Notifier::keepOffScreen() {
    if (!winNotifier_ || !winNotifier_->isVisible()) return false;
    keptOff_ = true;
    winNotifier_->hide();
    return true;
}

void Notifier::returnToScreen() {
    if (!keptOff_) return;
    keptOff_ = false;
    // The notice may have run out while it was kept off the screen; then it is not brought back.
    if (state_ == QLatin1String("hidden") || !winNotifier_) return;
    winNotifier_->show();
    winNotifier_->raise();
}

void Notifier::hideNow() {
    keptOff_ = false;
    state_ = QStringLiteral("hidden");
    cancelHideTimer();
    if (winNotifier_) {
        // Stops the slide and the fade alike. The opacity is put back to 1 afterwards, so the
        // reused window does not come up transparent next time.
        for (auto* anim : winNotifier_->findChildren<QPropertyAnimation*>())
            anim->stop();
        winNotifier_->close();
        winNotifier_->setWindowOpacity(1);
    }
}

// Leaving starts a fresh wait of pointerLeaveDelay whatever the notice's own duration was, so a
// notice shown with duration 0 also goes away once the pointer has left it.
void Notifier::pointerInside(bool inside) {
    if (inside)
        cancelHideTimer();
    else
        scheduleHide(pointerLeaveDelay);
}

void Notifier::buttonClicked() {
    if (CtrlButton* b = customButton()) b->setChecked(false);
    // Hiding comes before the action: if the action shows a new notice, a later hide would close
    // that one.
    hideNow();
    // A copy: the action may show the next notice, which replaces it.
    if (const auto action = action_) action();
}

// Only stores colours and the shadow radius for the current appearance, so the repaint requests at
// the end are needed. show() runs it for each notice, which picks up a change of appearance in
// between.
void Notifier::applyAppearance() {
    if (!winNotifier_ || !view_) return;
    const bool dark = Appearance::isDark(view_);
    view_->borderColor = dark ? QColor::fromRgbF(1, 1, 1, 0.15f) : QColor(255, 255, 255, 255);
    view_->darkMaterial = dark;
    winNotifier_->plateFill = QColor::fromRgbF(0, 0, 0, dark ? 0.9f : 0.1f);
    winNotifier_->plateShadowRadius = dark ? 14 : 20;
    view_->plateColor = dark ? QColor::fromRgbF(0.17f, 0.18f, 0.19f, 0.5f) : QColor::fromRgbF(1, 1, 1, 0.65f);
    if (CtrlButton* b = customButton()) {
        b->backgroundColor = dark ? QColor::fromRgbF(1, 1, 1, 0.05f) : QColor::fromRgbF(0, 0, 0, 0.06f);
        b->backgroundColorPressed = dark ? QColor::fromRgbF(1, 1, 1, 0.1f) : QColor::fromRgbF(0, 0, 0, 0.1f);
        b->updateLook();
    }
    view_->update();
    winNotifier_->update();
}

// --- System notifications ----------------------------------------------------------------------------

Notifications* Notifier::notifications() {
    // Goes through setNotifications() so that the default source gets its click connection as
    // well.
    if (!notifications_) setNotifications(&Notifications::shared());
    return notifications_;
}

void Notifier::setNotifications(Notifications* notifications) {
    // Drops the old source's connection, so a click there no longer runs the action. After setting
    // null, the next notifications() call goes back to the shared source.
    if (notifications_) disconnect(notifications_.data(), nullptr, this, nullptr);
    notifications_ = notifications;
    if (notifications_)
        connect(notifications_, &Notifications::actionInvoked, this,
                [this](uint, const QString&) { systemNotificationClicked(); });
}

void Notifier::postSystemNotification(bool granted, const QString& title, const QString& body,
                                      std::optional<QColor> color, const QString& button) {
    // The system notification gets only title and body; colour and button are carried along for
    // the fallback. Two cases lead there: permission denied, or an id of 0 from the post.
    if (granted) {
        QPointer<Notifier> self(this);
        notifications()->post(DisplayText::safe(title, maxTitleLength),
                              DisplayText::safe(body, maxMessageLength),
                              [self, title, body, color, button](uint id) {
                                  if (!self) return;
                                  self->lastSystemId_ = id;
                                  // A server that answered but refused the notification: show ours.
                                  if (!id) self->alertFallback(title, body, color, button);
                              });
        return;
    }
    QPointer<Notifier> self(this);
    Dispatch::main([self, title, body, color, button] {
        if (self) self->alertFallback(title, body, color, button);
    });
}

void Notifier::alertFallback(const QString& title, const QString& message, std::optional<QColor> color,
                             const QString& button) {
    // The stand-in keeps the action of the notification it stands in for.
    show(title, DisplayText::safe(message) + fallbackPostscript, color, button, false, std::nullopt, action_);
    Telemetry::shared().event(QStringLiteral("alert-fallback"), {{QStringLiteral("title"), title}});
}

void Notifier::systemNotificationClicked() {
    // Runs a copy for the same reason as buttonClicked(): the action may replace action_ while it
    // is running.
    if (const auto action = action_) action();
    qCDebug(lcTrace, "background notification");
}

// --- Help popover ------------------------------------------------------------------------------------

QWidget* Notifier::popoverWindow() const {
    return popoverHelper;
}

void Notifier::popover(QWidget* sender, const QString& image, const QString& text) {
    // The popup is built once and reused. Qt closes a Qt::Popup window on a click outside it,
    // which only hides it here, so later calls just replace its content.
    if (!popoverHelper) {
        auto* pop = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        pop->setObjectName(QStringLiteral("popoverHelper"));
        pop->resize(200, 150);
        auto* content = new QWidget(pop);
        content->setGeometry(0, 0, 200, 150);
        popoverHelper = pop;
        popoverControllerHelper = content;
    }
    QWidget* pop = popoverHelper;
    QWidget* content = popoverControllerHelper;
    // Deleted at once rather than later, so the old image or text is gone before the new one is
    // placed.
    for (QWidget* child : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    // With neither image nor text the last content size is kept, 200 x 150 at first. With both,
    // the text block below sets the final size.
    QSize size = content->size();

    if (!image.isEmpty()) {
        const QPixmap pm = ImageResource::named(image);
        // The size is in device-independent units: a 400 x 300 pixmap with pixel ratio 2 counts as
        // 200 x 150 and gives a popover of 220 x 170. A null pixmap takes 200 x 150 as well.
        const QSize s = pm.isNull() ? QSize(200, 150) : pm.deviceIndependentSize().toSize();
        auto* iv = new QLabel(content);
        iv->setObjectName(QStringLiteral("popoverImage"));
        iv->setPixmap(pm);
        iv->setGeometry(10, 10, s.width(), s.height());
        size = QSize(s.width() + 20, s.height() + 20);
    }
    if (!text.isEmpty()) {
        auto* tv = new QTextEdit(content);
        tv->setObjectName(QStringLiteral("popoverText"));
        tv->setReadOnly(true);
        tv->setFrameShape(QFrame::NoFrame);
        tv->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tv->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tv->viewport()->setAutoFillBackground(false);
        tv->setAttribute(Qt::WA_TranslucentBackground);
        tv->setStyleSheet(QStringLiteral("background: transparent;"));
        tv->document()->setDocumentMargin(0);
        tv->setPlainText(DisplayText::safe(text, 2000));
        QTextBlockFormat fmt;
        fmt.setAlignment(Qt::AlignHCenter);
        fmt.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
        QTextCursor cur(tv->document());
        cur.select(QTextCursor::Document);
        // Applied to the whole document after setPlainText(), so each paragraph gets the centring
        // and the line distance.
        cur.mergeBlockFormat(fmt);
        // The width is fixed before measuring, since wrapping decides the height. That height is
        // rounded up because there are no scroll bars to reach a cut line: 51.2 becomes 52, and
        // the popover 280 x 92.
        tv->document()->setTextWidth(240);
        const int h = int(std::ceil(tv->document()->size().height()));
        tv->setGeometry(20, 20, 240, h);
        size = QSize(280, h + 40);
    }
    content->setGeometry(0, 0, size.width(), size.height());
    pop->resize(size);

    // Below the sender, centred on it; above it when there is no room below.
    QPoint at(0, 0);
    if (sender) {
        const QRect r(sender->mapToGlobal(QPoint(0, 0)), sender->size());
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: a sender at y 100
        // with height 20 ends at 119 and the popover starts at 120.
        at = QPoint(r.center().x() - size.width() / 2, r.bottom() + 1);
        if (QScreen* s = sender->screen()) {
            const QRect avail = s->availableGeometry();
            if (at.y() + size.height() > avail.bottom()) at.setY(r.top() - size.height());
            // The inner max keeps the upper bound from falling below the lower one when the
            // popover is wider than the screen; std::clamp requires that. Such a popover starts at
            // the left edge.
            at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - size.width())));
        }
    }
    pop->move(at);
    pop->show();
    pop->raise();
    pop->activateWindow();
}
