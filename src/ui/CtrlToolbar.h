#pragma once
// A horizontal strip of equal-size icon buttons: it shows as many as its width (and maxCapacity)
// allows and moves the rest into an overflow menu behind a "More tools" button. Selectable strips keep
// one tool on, like radio buttons, and the More button shows a selected tool that went into the menu.
#include <QIcon>
#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QAction;
class QMenu;

class CtrlToolbar : public QWidget {
    Q_OBJECT
public:
    struct Tool {
        QString identifier;
        QString title; // ends with the key in parentheses, e.g. "Add Capture (Ctrl+A)"
        QString image; // image resource; in hover style the highlighted one is image + "-hl"
    };

    explicit CtrlToolbar(QWidget* parent = nullptr);
    ~CtrlToolbar() override;

    double totalWidth = 0;
    QMenu* backupMenu = nullptr;
    bool selectable = true;
    double padding = 2;
    QAbstractButton* btnMore = nullptr;
    int maxCapacity = 999;
    double itemWidth = 30;
    double itemHeight = 26;
    bool isHoverStyle = false;
    std::function<void(QObject*, const QString&)> callback;
    std::function<void(const QString&, int)> tooltipCallback;
    std::function<void()> tooltipCallbackHide;

    // Makes the buttons, their overflow menu items and the More button; called once by the owner.
    void rebuildMoreMenu(const QList<Tool>& tools);
    void select(const QString& name);
    void flashSelected();
    void updateTint();
    void theClick(QAbstractButton* sender);
    void theMenu(QAction* sender);
    void layoutButtons();

    QList<QAbstractButton*> toolButtons() const { return tools_; }
    QAction* menuItem(int index) const;
    // The title without its key suffix.
    static QString plainTitle(const QString& title);
    // Where the overflow menu opens for the More button (global coordinates).
    QPoint moreMenuPosition() const;
    QColor tintColor() const { return tint_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QAbstractButton* makeButton(const QString& image, const QString& title);
    QIcon compositeMoreImage(QAbstractButton* selected) const;
    void setMoreImage(const QIcon& icon);
    void setMoreOn(bool on);
    // Reports the button under a pointer position in strip coordinates to tooltipCallback.
    void reportPointer(const QPointF& p);

    QList<QAbstractButton*> tools_;
    QColor tint_;
};
