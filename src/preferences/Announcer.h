#pragma once
// One announcement of the web service at a time: the "psa_" texts of each version reply configure it, and
// a red banner at the top of the editor window shows it on activation while it is due (inside its date
// window, past its event threshold, not dismissed). Closing the banner or following its link records
// "announcer:<code>" = 1 in the user defaults, so the same code never shows again. Main thread only.
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class CtrlButton;
class Defaults;
class QLabel;
class QWidget;
class Settings;
class Telemetry;
class TimerSource;

class Announcer : public QObject {
    Q_OBJECT
public:
    // The program's: shared settings, telemetry, user defaults and the event loop's timers.
    Announcer();
    Announcer(Settings& settings, Telemetry& telemetry, Defaults& defaults, TimerSource& timers);
    ~Announcer() override;
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    // The texts of one version reply.
    void configure(const QMap<QString, QString>& info);
    // Today (local time) lies from the first day through the whole of the last day.
    bool isInDateWindow() const;
    bool shouldShow() const;
    // Reveals the banner in host 0.4 s from now when due, else hides it; the banner stays in the first host.
    void show(QWidget* host);
    void doCTA();
    void doClose();

    QString code() const { return code_; }
    QString firstDate() const { return firstDate_; }
    QString lastDate() const { return lastDate_; }
    qint64 minLec() const { return minLec_; }
    QString message() const { return message_; }
    QString cta() const { return cta_; }
    QString link() const { return link_; }

    // The banner and its controls; the banner is null until first shown.
    QWidget* theView() const;
    CtrlButton* btnCTA() const;
    CtrlButton* btnClose() const;
    QLabel* labelMessage() const;

    static inline const QString noDate = QStringLiteral("2099-01-01");

private:
    // The banner in host with its three controls, hidden.
    QWidget* buildView(QWidget* host);
    void resetFields();
    void dismiss();
    QString recordKey() const { return QStringLiteral("announcer:") + code_; }

    Settings& settings_;
    Telemetry& telemetry_;
    Defaults& defaults_;
    TimerSource& timers_;

    QString code_;
    QString firstDate_ = noDate;
    QString lastDate_ = noDate;
    qint64 minLec_ = 0;
    QString message_;
    QString cta_;
    QString link_;

    QPointer<QWidget> theView_;
    QPointer<QLabel> labelMessage_;
    QPointer<CtrlButton> btnCTA_;
    QPointer<CtrlButton> btnClose_;
    quint64 revealTimer_ = 0;
    bool revealPending_ = false;
};
