#pragma once
// The notification layer: the in-app notice (a small panel that slides down at the top centre of the
// screen), system notifications with their fall-back, and the help popover. Alerts are the free
// functions of core/Alerts.h, included here for callers.
//
// Notices that confirm a result go through showResult(), which follows the setting notificationType
// ("custom", "system" or anything else: nothing); error notices call show() directly and appear in
// every mode. Everything runs on the main thread.
#include "core/DisplayText.h"
#include "core/Provider.h"
#include "core/TimerSource.h"
#include "ui/Alerts.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantAnimation>

#include <functional>
#include <optional>

class CtrlButton;
class NotificationView;
class Notifications;
class QScreen;
class QWidget;
class WinNotifier;

class Notifier : public QObject {
    Q_OBJECT
public:
    static Notifier& shared();
    explicit Notifier(QObject* parent = nullptr);
    ~Notifier() override;

    // The command hub's moment (seconds since 1970) and screen of the last hide of its editor: a notice
    // within 2 seconds of it goes to that screen. Unset, or once owner is gone: the notice window's own
    // screen.
    void setLastActive(QObject* owner, std::function<double()> time, std::function<QScreen*()> screen);

    // The small popover that shows a helper under a control, once one has shown.
    QWidget* popoverWindow() const;

    // --- Notice ----------------------------------------------------------------------------------------
    // image: a colour swatch in place of the icon. duration: seconds, absent 3, 0 stays until hidden.
    // action: what the notice's button (and a click on the system notification standing in for it) runs;
    // every notice brings its own, none leaves nothing to run.
    void show(const QString& title, const QString& message, std::optional<QColor> image = std::nullopt,
              const QString& button = QString(), bool isError = false,
              std::optional<double> duration = std::nullopt, std::function<void()> action = {});
    // A result notice, as the setting notificationType says.
    void showResult(const QString& title, const QString& message, std::optional<QColor> image = std::nullopt,
                    const QString& button = QString(), std::function<void()> action = {});
    // Whether the last notice came with an action.
    bool hasAction() const { return bool(action_); }
    void reshow();
    void scheduleHide(double after);
    void hideNow();
    // While a capture reads the screen the notice leaves it without ending: its state and timers go on,
    // and returnToScreen() brings it back unless it ended meanwhile (a new notice shows as usual). True
    // when it was on screen.
    bool keepOffScreen();
    void returnToScreen();
    void buttonClicked();
    // The pointer entering (true) or leaving (false) the notice.
    void pointerInside(bool inside);
    QString state() const { return state_; }

    // --- System notifications --------------------------------------------------------------------------
    void postSystemNotification(bool granted, const QString& title, const QString& body,
                                std::optional<QColor> color = std::nullopt,
                                const QString& button = QString());
    void alertFallback(const QString& title, const QString& message, std::optional<QColor> color,
                       const QString& button);
    // A click on one of our system notifications.
    void systemNotificationClicked();
    // The notification server connection in use (the session's by default).
    void setNotifications(Notifications* notifications);
    Notifications* notifications();
    uint lastSystemNotificationId() const { return lastSystemId_; }

    // --- Help popover ----------------------------------------------------------------------------------
    void popover(QWidget* sender, const QString& image, const QString& text);

    // --- Geometry --------------------------------------------------------------------------------------
    static constexpr int windowWidth = 422;
    static constexpr int windowHeight = 122;
    static constexpr double defaultDuration = 3;
    static constexpr double pointerLeaveDelay = 0.8;
    static constexpr double fadeDuration = 0.2;
    static constexpr int slideMs = 200;
    static inline const QString fallbackPostscript =
        QStringLiteral("\n\nP.S. Glimra doesn't have permission to show System Notifications");
    // Final and start-of-slide frames on a screen (Qt coordinates: y down). The top panel's height plays
    // the menu bar's part.
    // The window's frames for a notice of that height (taller than windowHeight for a long text).
    static QRect finalFrame(const QRect& screen, const QRect& available, int height = windowHeight);
    static QRect slideStartFrame(const QRect& screen, int height = windowHeight);
    QScreen* chooseScreen() const;

    // --- For tests and the owner -----------------------------------------------------------------------
    void setTimerSource(TimerSource* source) { timers_ = source; }
    WinNotifier* window() const { return winNotifier_; }
    NotificationView* view() const { return view_; }
    CtrlButton* customButton() const;
    void applyAppearance();

private:
    QPointer<QWidget> popoverHelper;
    QPointer<QWidget> popoverControllerHelper;
    void makeWindow();
    void cancelHideTimer();

    std::function<void()> action_;
    Provider<double()> lastActiveTime_;
    Provider<QScreen*()> lastActiveScreen_;
    TimerSource* timers_ = TimerSource::system();
    WinNotifier* winNotifier_ = nullptr; // made on the first notice, kept for good
    bool keptOff_ = false;               // hidden for a capture, to come back
    NotificationView* view_ = nullptr;
    QPointer<QVariantAnimation> slide_;
    TimerSource::Id timerHide_ = 0;
    QString state_ = QStringLiteral("hidden");
    QPointer<Notifications> notifications_; // a connection that goes away falls back to the session's
    uint lastSystemId_ = 0;
};
