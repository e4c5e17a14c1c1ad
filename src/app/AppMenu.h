#pragma once
// The application menu (File, Edit, Draw, Zoom, Help) with its actions, the rules that enable its items,
// the snapping radio pair and the preferences window. The editor window installs the menus in its menu
// bar; each item's object name is its action ("menuSave:").
#include "core/Provider.h"
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QMenuBar;

class AppMenu {
public:
    // What the rules look at, taken when a menu opens.
    struct State {
        bool cropped = false; // Framer's crop differs from the original in width or height
        bool clipboardHasImage = false;
        bool editorVisible = false;
        bool canUndo = false;
        bool canRedo = false;
    };
    static State currentState();
    // The item rules, in their order: action is the item's selector, parentTitle the title of its menu.
    static bool isEnabled(const QString& action, const QString& parentTitle, const QString& title,
                          const State& s);
    // Applies the rules to every item of the menu (connected to aboutToShow).
    static void validate(QMenu* menu);

    // The menus, built once per call; the caller owns them.
    static QList<QMenu*> buildMenus(QWidget* parent = nullptr);
    static void install(QMenuBar* bar);
    // The menus in a menu bar of their own at the top of the window's layout, as the editor has them.
    static QMenuBar* attach(QWidget* window);

    // The trigger text of an item's command: "shortcut:keyEquivalent" (tool items "hotkey:keyEquivalent")
    // when its key equivalent was pressed, else "menu".
    static QString triggerText(bool fromKey, bool toolItem = false);

    static void openPreferences();
    static void openPreferences(const QString& tab);
    // Where the preferences window comes from (the preferences build it); none leaves no window.
    static inline Provider<QWidget*()> makePreferencesWindow;

    static void menuSnap(QAction* snap, QAction* snapSimilar);
    static void menuSnapSimilar(QAction* snap, QAction* snapSimilar);
    static void selectTool(const QString& className, const QString& method);
    static void openHelpPage(const QString& topic, const QString& path);
    static void openImageFromDialog(const QString& path);
};
