#pragma once
// The preferences window: a tab per pane (General, Hotkeys, Upload, Advanced). Made once by the
// application and kept for the run; a close only hides it, and the next opening shows the same panes with
// the stored values read again. The window's height follows the pane shown.
#include "platform/Hotkeys.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class PrefAdvancedViewController;
class PrefHost;
class PrefHotkeyViewController;
class PrefUploadViewController;
class PrefViewController;
class QStackedWidget;
class QTabBar;

class PrefWindowController : public QWidget {
    Q_OBJECT
public:
    struct Needs {
        PrefHost& host;
        Hotkeys& hotkeys;
        QList<Hotkeys::Name> hotkeyNames;
        QStringList installedOcrData; // the recogniser's installed language data
    };
    explicit PrefWindowController(const Needs& needs, QWidget* parent = nullptr);

    // Selects every tab whose label, in lower case, contains name (the last one stays selected).
    void selectTab(const QString& name);

    QTabBar* tabs() const { return tabs_; }
    QWidget* currentPane() const;
    PrefViewController* general() const { return general_; }
    PrefHotkeyViewController* hotkeysPane() const { return hotkeys_; }
    PrefUploadViewController* upload() const { return upload_; }
    PrefAdvancedViewController* advanced() const { return advanced_; }

    static constexpr int paneWidth = 620;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The window as tall as the pane shown, at once.
    void fitToCurrentPane();

    PrefHost& host_;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    PrefViewController* general_ = nullptr;
    PrefHotkeyViewController* hotkeys_ = nullptr;
    PrefUploadViewController* upload_ = nullptr;
    PrefAdvancedViewController* advanced_ = nullptr;
};
