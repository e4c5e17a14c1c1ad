#pragma once
// The floating panel of the editor and the thumbnail: a rounded translucent box (material, tinted
// curtain, hairline borders) that drops in with a short squash-and-spring and fades out. Its content
// widgets are the owner's. A transient panel hides itself when the user clicks elsewhere in its window.
#include "core/TimerSource.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class CtrlHelper : public QWidget {
    Q_OBJECT
public:
    explicit CtrlHelper(QWidget* parent = nullptr);
    ~CtrlHelper() override;

    bool monitor = false;
    QWidget* vEffect = nullptr;
    QWidget* vCurtain = nullptr;
    TimerSource::Id tmrShow = 0;
    double cornerRadius = 8;
    double opacity = 0.7;
    double showDelay = 0;
    double animation = 0.15;
    bool transient = true;
    double jump = 0.1;
    QString state = QStringLiteral("hidden");
    double targetOpacity = 1.0;
    QPointer<QTimer> muteTimer;

    // Builds the background and, for a transient panel, the outside-click monitor (the constructor
    // runs it with the defaults; a panel made non-transient afterwards calls removeMonitor()).
    void buildSubviews();
    void applyAppearance();
    void startMonitor();
    void removeMonitor();
    void show();
    void hide();
    void hideNow();
    void mute();
    void unmute();
    void animateIn();

    void setTimerSource(TimerSource* source) { timers_ = source; }
    // The layer's model opacity.
    double layerOpacity() const;

    // Looks in force after the last restyle.
    bool darkMaterial = false;
    QColor curtainColor;
    QColor curtainBorder;
    QColor panelBorder;

Q_SIGNALS:
    // The pointer came over the panel (true) or left it: the canvas keeps its cursor to itself meanwhile.
    void pointerInside(bool inside);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setLayerOpacity(double value);
    void cancelShowTimer();
    // A delayed step of a show or hide; cancelled when the panel goes away.
    void later(double seconds, std::function<void()> step);

    TimerSource* timers_ = TimerSource::system();
    bool built_ = false;
    std::vector<TimerSource::Id> steps_;
};
