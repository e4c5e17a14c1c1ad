#pragma once
// A plain view that reports a press of the primary button: the preview's curtain closes on it.
#include <QWidget>

#include <functional>

class ClickableView : public QWidget {
    Q_OBJECT
public:
    explicit ClickableView(QWidget* parent = nullptr) : QWidget(parent) {}

    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
