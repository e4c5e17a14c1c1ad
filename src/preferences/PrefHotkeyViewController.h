#pragma once
// The Hotkeys pane: one shortcut recorder for each of eight global hotkeys, the note on shortcuts the
// desktop holds itself, and the visit mark that hides the welcome screen's set-up button. A recorder
// stores under its own name, and the hotkey that was registered under that name follows at once.
#include "platform/Hotkeys.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class ShortcutRecorder;

class PrefHotkeyViewController : public QWidget {
    Q_OBJECT
public:
    // names: the program's hotkeys with their defaults; the pane shows the eight it has rows for.
    PrefHotkeyViewController(Hotkeys& hotkeys, const QList<Hotkeys::Name>& names, QWidget* parent = nullptr);

    // Shows how to free the desktop's own screenshot shortcuts.
    void showReassignSteps();
    // The recorder of a hotkey name; none for a name without a row.
    ShortcutRecorder* recorder(const QString& name) const;

    QPushButton* btnReassignDefault = nullptr;
    QWidget* vSectionReassignButton = nullptr;
    QWidget* vSectionReassignSteps = nullptr;
    QWidget* vFullscreenHolder = nullptr;
    QWidget* vAreaHolder = nullptr;
    QWidget* vRepeatHolder = nullptr;
    QWidget* vWindowHolder = nullptr;
    QWidget* vScrollingHolder = nullptr;
    QWidget* vInstantOCRHolder = nullptr;
    QWidget* vAnyWindowHolder = nullptr;
    QWidget* vReopenHolder = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<ShortcutRecorder*> recorders_;
};
