#pragma once
// The content view of a popover with a fixed dark grey background: on its first appearance in a window
// it puts a PopoverBackgroundView under everything in its frame (its parent), sized with it.
#include <QPointer>
#include <QWidget>

class PopoverBackgroundView;

class CtrlColoredPopoverView : public QWidget {
    Q_OBJECT
public:
    explicit CtrlColoredPopoverView(QWidget* parent = nullptr);

    QPointer<PopoverBackgroundView> backgroundView;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installBackground();
};
