#pragma once
// The status item in the desktop's tray: its icon (normal, progress frames, success), the menu of
// capture and load commands, and in library mode the library popover instead of the menu. The tray is
// QSystemTrayIcon: StatusNotifier where the desktop offers it, XEmbed otherwise.
#include <QAction>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <memory>

class App;
class LibViewController;
class LibraryShell;

class StatusMenu : public QObject {
    Q_OBJECT
public:
    explicit StatusMenu(App& app);
    ~StatusMenu() override;

    // The tray icon once set up; none before.
    QSystemTrayIcon* trayIcon() const { return statusBarIcon_; }
    // The library popover in library mode, and the library window it shows (made once, kept for the run).
    QWidget* popover() const { return libPopover_; }
    LibViewController* libController() const;
    // Ties the library window to a library made for a first screenshot folder.
    void connectLibrary();
    // The library window shows the library's newest records again.
    void reloadLibraryGallery();
    QAction* autostartItem() const { return itemAutostart_; }
    QAction* uploadsItem() const { return itemGoToUploads_; }
    QAction* scrollingManualItem() const { return itemScrollingManual_; }
    // The frame the busy animation shows next (1 to 5).
    int progressStep() const { return progressStep_; }
    // Shows or hides the manual scrolling item as its setting says.
    void setScrollingManualShown(bool shown);

    virtual void setupStatusItem();
    virtual void flashSuccess();
    virtual void animateProgress();
    // Ends the busy animation with the normal icon.
    void stopProgress();
    virtual void buildMenu();
    virtual QMenu* makeSecondaryMenu();
    virtual void setupLibraryMode();
    // Under the status item.
    virtual void showPopover();
    virtual void showPopover(const QString& method);
    virtual void togglePopover();
    virtual void scheduleDelayedCapture();
    virtual void launchAtStartup();
    // The burst of confetti over the icon's place in the tray; it goes by itself after a second.
    virtual void confetti();

    // The menu attached now (menu mode); none in library mode.
    QMenu* menu() const { return menu_; }
    // True in library mode.
    bool libraryMode() const { return libraryMode_; }
    // The name of the icon image shown now.
    QString iconName() const { return iconName_; }
    // The images of the status item, drawn here (its menu's come from ToolIcons::menuIcon).
    static QImage image(const QString& name);
    // The page of the bug report and suggestion items: path + version code + "-" + the event counter in
    // base 36.
    static QString versionedPage(const QString& path, qint64 versionCode, qint64 eventCounter);
    // The Report a Bug item is offered until this moment (local time).
    static QDateTime bugItemEnd();

public Q_SLOTS:
    void show();
    void quit();
    void grabFullscreen();
    void grabArea();
    void grabAreaRepeat();
    void grabWindow();
    void grabWindowInteractive();
    void grabScrolling();
    void grabScrollingUp();
    void grabScrollingManual();
    void grabDelayed();
    void instantOCR();
    void openFile();
    void openFromClipboard();
    void gotoNewVersion();
    void gotoUploads();
    void gotoTwitter();
    void gotoBug();
    // The "Update the app" item of the menu made last, when there is one.
    void setNewVersionVisible(bool visible);
    QAction* itemNewVersion() const { return itemNewVersion_; }
    void gotoSuggestion();
    void gotoCoffee();
    void showPreferences();

private:
    void addClosingItems(QMenu* m, bool withBugItem);
    void addNewVersionItem(QMenu* m);
    QAction* addItem(QMenu* menu, const QString& title, const QString& image, const QString& hotkey,
                     void (StatusMenu::*slot)());
    void refreshShortcutTexts(const QString& name);
    void setIcon(const QString& name);
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    App& app_;
    QPointer<QAction> itemAutostart_;
    QPointer<QAction> itemGoToUploads_;
    QPointer<QAction> itemNewVersion_;
    QPointer<QAction> itemScrollingManual_;
    QSystemTrayIcon* statusBarIcon_ = nullptr;
    QPointer<QWidget> libPopover_;
    QPointer<LibViewController> libController_;
    std::unique_ptr<LibraryShell> libShell_;
    QTimer* tmrStatus_ = nullptr;
    int progressStep_ = 1;
    QPointer<QWidget> lconfetti_;
    QMenu* menu_ = nullptr;
    bool libraryMode_ = false;
    QString iconName_;
    // Item → (title, hotkey name), to follow changed shortcuts.
    QHash<QAction*, QPair<QString, QString>> shortcutItems_;
};
