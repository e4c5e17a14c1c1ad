#pragma once
// A plain view that reports the pointer entering (true) and leaving (false), also in windows that are
// not active (the notice window never is).
#include <QWidget>

#include <functional>

class CtrlMouseListener : public QWidget {
    Q_OBJECT
public:
    explicit CtrlMouseListener(QWidget* parent = nullptr);

    std::function<void(bool)> mouseInside;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
