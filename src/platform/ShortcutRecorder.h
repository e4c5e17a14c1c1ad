#pragma once
// A field that records a global shortcut for one name: it shows the shortcut bound now; with focus, the
// next key with at least one modifier (or an F key alone) becomes the shortcut, Backspace or Delete alone
// removes it, Escape leaves it as it was.
#include "platform/Hotkeys.h"

#include <QWidget>

class ShortcutRecorder : public QWidget {
    Q_OBJECT
public:
    ShortcutRecorder(Hotkeys& hotkeys, Hotkeys::Name name, QWidget* parent = nullptr);

    QString text() const;
    bool isRecording() const { return hasFocus(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Hotkeys& hotkeys_;
    Hotkeys::Name name_;
};
