#pragma once
// A field that records a global shortcut for one name: it shows the shortcut bound now; with focus, the
// next key with at least one modifier (or an F key alone) becomes the shortcut, Backspace or Delete alone
// removes it, Escape leaves it as it was. While it has the focus the program's global grabs are let go, so
// that a combination that is already a hotkey is recorded rather than run.
#include "platform/Hotkeys.h"

#include <QWidget>

class ShortcutRecorder : public QWidget {
    Q_OBJECT
public:
    ShortcutRecorder(Hotkeys& hotkeys, Hotkeys::Name name, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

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
    // This field holds the hotkeys' suspension while it has the focus.
    bool suspending_ = false;
};
