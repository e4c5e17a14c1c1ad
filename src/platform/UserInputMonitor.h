#pragma once
// Watches the user's own presses anywhere on the desktop while it lives: mouse buttons and keys, whatever
// window has the focus or grabs the keyboard (X11: XInput2 raw events on a connection of its own, so
// Qt's own XInput selection is left alone). Wheel "buttons" are not presses: the program's own synthetic
// scrolling must not count as the user's input. On a session without XInput2 it reports nothing.
// GUI thread.
#include <QObject>

#include <memory>

class UserInputMonitor : public QObject {
    Q_OBJECT
public:
    explicit UserInputMonitor(QObject* parent = nullptr);
    ~UserInputMonitor() override;

    // False when nothing can be watched (no X server, no XInput 2).
    bool watching() const;

Q_SIGNALS:
    // button: 1 left, 2 middle, 3 right (8 and up: side buttons).
    void buttonPressed(int button);
    // escape: the key was Escape.
    void keyPressed(bool escape);

private:
    void readEvents();

    struct X;
    std::unique_ptr<X> x_;
};
