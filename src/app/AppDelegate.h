#pragma once
// The application's answers to its life-cycle: launch, deep links and opened files, reopen, activation
// and termination. It does little itself and hands every command to the command hub.
#include <QAction>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class App;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(App& app);

    // Set once a file opened through the system was loaded; the editor then skips its delayed hide.
    bool autohideForbidden() const { return forbidAutohide_; }

    void applicationWillFinishLaunching();
    // The start-up steps after the single-instance check, which main() runs before anything else.
    void applicationDidFinishLaunching();
    // Deep links and file paths from the command line or handed over by a later start.
    void handleArguments(const QStringList& arguments);
    void handleGetURLEvent(const QString& urlText);
    bool openFile(const QString& path);
    void reportActivation(bool active);
    void applicationWillTerminate();
    // The preferences window, on the pane whose label contains tab (lower case).
    void openPreferences();
    void openPreferences(const QString& tab);

private:
    App& app_;
    bool launched_ = false;
    bool forbidAutohide_ = false;
};
