#pragma once
// The application menu (File, Edit, Draw, Zoom, Help) with its actions, the rules that enable its items,
// the snapping radio pair and the preferences window. The editor window installs the menus in its menu
// bar; each item's object name is its action ("menuSave:").
#include "document/ObjectKind.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

class App;
class FrameHandlers;
class QAction;
class QMenuBar;

// Owned by App.
class AppMenu {
public:
    explicit AppMenu(App& app);

    // What the rules look at, taken when a menu opens.
    struct State {
        bool cropped = false; // Framer's crop differs from the original in width or height
        bool clipboardHasImage = false;
        bool editorVisible = false;
        bool canUndo = false;
        bool canRedo = false;
    };
    State currentState() const;
    // The item rules, in their order: action is the item's selector, parentTitle the title of its menu.
    static bool isEnabled(const QString& action, const QString& parentTitle, const QString& title,
                          const State& s);
    // Applies the rules to every item of the menu (connected to aboutToShow).
    void validate(QMenu* menu) const;

    // The menus, built once per call; the caller owns them.
    QList<QMenu*> buildMenus(QWidget* parent = nullptr);
    void install(QMenuBar* bar);
    // The menus in a menu bar of their own at the top of the window's layout, as the editor has them.
    QMenuBar* attach(QWidget* window);

    // The trigger text of an item's command: "shortcut:keyEquivalent" (tool items "hotkey:keyEquivalent")
    // when its key equivalent was pressed, else "menu".
    static QString triggerText(bool fromKey, bool toolItem = false);

    // The preferences window brought forward (made on first use), on the pane whose label contains tab
    // (lower case).
    void openPreferences();
    void openPreferences(const QString& tab);

    static void menuSnap(QAction* snap, QAction* snapSimilar);
    static void menuSnapSimilar(QAction* snap, QAction* snapSimilar);
    void selectTool(ObjectKind kind, const QString& method);
    static void openHelpPage(const QString& topic, const QString& path);
    void openImageFromDialog(const QString& path);

private:
    // The zoom commands act on the main editor when it exists.
    FrameHandlers* mainZoom() const;

    App& app_;
};
