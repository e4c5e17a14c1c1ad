#pragma once
// The dimmed screen behind the preview: a borderless window over the main screen, black at 20 %, that
// reports a click (the preview closes on it). Without a compositing manager a translucent window would
// show black, so there it shows the screen as it was, darkened, instead.
#include <QObject>
#include <QPointer>

#include <functional>

class ClickableView;
class QWidget;

class CurtainWindowController : public QObject {
    Q_OBJECT
public:
    explicit CurtainWindowController(QObject* parent = nullptr);
    ~CurtainWindowController() override;

    QWidget* window() const { return window_; }
    // Stretches the window (and its clickable view) over the main screen and shows it; nothing without a
    // screen.
    void showWindow();
    void hide();

    std::function<void()> onClick;

private:
    QPointer<QWidget> window_;
    ClickableView* view_ = nullptr;
};
